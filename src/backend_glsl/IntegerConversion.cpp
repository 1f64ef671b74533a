#include "backend_glsl/IntegerConversion.h"

#include "backend_glsl/GLSLCodeBuffer.h"
#include "backend_glsl/GLSLTypes.h"
#include "parser/tree/Nodes.h"
#include "parser/tree/Traverser.h"

namespace Tarn::DazedIdarodar {

bool convertsFloatsToInts(const TIntermNode& root) {
    return anyNode(root, [](const TIntermNode& node) {
        const auto* pOperator = node.as<TIntermOperator>();
        return pOperator && pOperator->getOp() == EOpConvFloatToInt;
    });
}

// Only a float from -2^31 up to below 2^31 reaches the driver's conversion, whose result is then exact, as is the
// truncation that a driver puts in its place. Each test holds for numbers only, so NaN fails all three and gives 0.
void emitIntegerConversionFunctions(GLSLCodeBuffer& out) {
    out.writeLine("int ", kIntFunction, "(float x)");
    out.writeLine("{");
    out.writeLine("    return (x >= 2147483648.0) ? 2147483647");
    out.writeLine("        : (x >= -2147483648.0) ? int(x)");
    out.writeLine("        : (x < 0.0) ? (-2147483647-1) : 0;");
    out.writeLine("}");
    for (int nComponents = 2; nComponents <= 4; ++nComponents) {
        const char* type = glslTypeName(TType(EbtInt, EvqTemporary, nComponents));
        out.writeLine(type, ' ', kIntFunction, '(', glslTypeName(TType(EbtFloat, EvqTemporary, nComponents)), " x)");
        out.writeLine("{");
        out.beginLine("    return ", type, '(');
        for (int i = 0; i < nComponents; ++i) out.append(i == 0 ? "" : ", ", kIntFunction, "(x[", i, "])");
        out.append(");\n");
        out.writeLine("}");
    }
}

}  // namespace Tarn::DazedIdarodar
