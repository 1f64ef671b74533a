#include "backend_glsl/IntegerDivision.h"

#include "backend_glsl/GLSLCodeBuffer.h"
#include "backend_glsl/GLSLTypes.h"
#include "parser/tree/Nodes.h"
#include "parser/tree/Traverser.h"

namespace Tarn::DazedIdarodar {

bool dividesIntegers(const TIntermNode& root) {
    return anyNode(root, [](const TIntermNode& node) {
        const auto* pBinary = node.as<TIntermBinary>();
        return pBinary && (pBinary->getOp() == EOpDiv || pBinary->getOp() == EOpDivAssign) &&
               pBinary->getBasicType() == EbtInt;
    });
}

// A quotient by -1 is the negation, which wraps at the smallest int as the CPU's does. The divisor that the driver
// sees is never -1, not even in the arm of the choice that is not taken, since a driver may fold both.
void emitIntegerDivisionFunctions(GLSLCodeBuffer& out) {
    out.writeLine("int ", kDivideFunction, "(int a, int b)");
    out.writeLine("{");
    out.writeLine("    return (b == -1) ? -a : a / ((b == -1) ? 1 : b);");
    out.writeLine("}");
    emitComponentwiseOverloads(out, kDivideFunction, EbtInt, {"a", "b"});
    for (int nComponents = 1; nComponents <= 4; ++nComponents) {
        const char* type = glslTypeName(TType(EbtInt, EvqTemporary, nComponents));
        out.writeLine(type, ' ', kDivideAssignFunction, "(inout ", type, " a, ", type, " b)");
        out.writeLine("{");
        out.writeLine("    a = ", kDivideFunction, "(a, b);");
        out.writeLine("    return a;");
        out.writeLine("}");
    }
}

}  // namespace Tarn::DazedIdarodar
