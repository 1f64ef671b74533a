/*
 * Spells the parser's types and channel counts in GLSL, through one range-checked lookup by size,
 * and builds on those names to write vector overloads of scalar helper functions.
 */
#include "backend_glsl/GLSLTypes.h"

#include <utility>

#include "backend_glsl/GLSLCodeBuffer.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {
namespace {

// The table is a temporary of the call, but the pointer returned is to a string literal and stays
// valid.
const char* bySize(int size, const char* const (&texts)[4]) {
    TARN_CHECK(1 <= size && size <= 4, "false");
    return texts[size - 1];
}

}  // namespace

const char* glslTypeName(const TType& type) {
    TARN_CHECK(!type.isSampler(), "!type.isSampler()");
    const int size = type.getNominalSize();
    // Matrices go first, since the switch sees only the basic type and would name a float matrix
    // of size 3 "vec3".
    if (type.isMatrix()) return bySize(size, {"float", "mat2", "mat3", "mat4"});
    switch (type.getBasicType()) {
        case EbtVoid: return "void";
        case EbtFloat: return bySize(size, {"float", "vec2", "vec3", "vec4"});
        case EbtInt: return bySize(size, {"int", "ivec2", "ivec3", "ivec4"});
        case EbtBool: return bySize(size, {"bool", "bvec2", "bvec3", "bvec4"});
        default: TARN_FAIL("GLSL has no region or imageRef values");
    }
}

const char* channelSwizzle(int nChannels) {
    return bySize(nChannels, {".r", ".rg", ".rgb", ""});
}

// GLSL wants a function declared before its call, so the scalar version must already be in `out`.
// For `f` with parameters y and x, the first float overload returns `vec2(f(y[0], x[0]), f(y[1],
// x[1]))`.
void emitComponentwiseOverloads(GLSLCodeBuffer& out, const char* name, TBasicType basicType,
                                std::initializer_list<const char*> parameters) {
    for (int nComponents = 2; nComponents <= 4; ++nComponents) {
        const char* type = glslTypeName(TType(basicType, EvqTemporary, nComponents));
        out.beginLine(type, ' ', name, '(');
        const char* separator = "";
        for (const char* parameter : parameters) out.append(std::exchange(separator, ", "), type, ' ', parameter);
        out.append(")\n");
        out.writeLine("{");
        out.beginLine("    return ", type, '(');
        for (int i = 0; i < nComponents; ++i) {
            out.append(i == 0 ? "" : ", ", name, '(');
            // Each component's call starts its own argument list, so the first argument again gets
            // no comma.
            separator = "";
            for (const char* parameter : parameters) out.append(std::exchange(separator, ", "), parameter, '[', i, ']');
            out.append(')');
        }
        out.append(");\n");
        out.writeLine("}");
    }
}

}  // namespace Tarn::DazedIdarodar
