// resinfo: the sizes and the level count of a resource.

#include "JexShaderCompiler/codegen/CodeGenerator.h"
#include "JexShaderCompiler/flow/FlowGraph.h"
#include "JexShaderCompiler/support/Errors.h"

namespace WGFShaderCompiler {

using namespace x86;

namespace {

/// The components that resinfo reports: first the sizes, which depend on the level, then any array size.
struct Shape {
    uint32_t sizeCount;
    bool bArray;
};

Shape shapeOf(const WGFFlowGraph& flowGraph, uint32_t resource) {
    if (resource >= kJEXNumResources) throwUnsupported();
    using enum SM4ResourceDimension;
    switch (static_cast<SM4ResourceDimension>(flowGraph.declarations().resourceDimensions[resource])) {
        case texture1DArray: return {1, true};
        case texture2D:
        case texture2DMS:
        case textureCube: return {2, false};
        case texture2DArray:
        case texture2DArrayMS: return {2, true};
        case texture3D: return {3, false};
        default: return {1, false};
    }
}

}  // namespace

void CodeGenerator::generateResourceAccess(const Node& node) {
    const uint32_t resource = constantValue(node, 2);
    const uint32_t component = constantValue(node, 3) & 0xFFFF;
    const Xmm levels = loadSourceToXmm(node, 1);
    const Xmm result = allocateXmm();
    const Gpr level = allocateGpr();
    const Gpr word = allocateGpr();
    const LaneMask lanes = computedLanes(node);
    forEachLane(lanes, [&](unsigned lane) {
        extractLane(level, levels, lane);
        emitResourceWord(word, resource, component, level);
        insertLane(result, word, lane, lanes);
    });
    convertResourceWords(result, resource, constantValue(node, 3) >> 16, {component, component, component, component});
    bindResult(node, result);
}

void CodeGenerator::emitResourceWord(Gpr target, uint32_t resource, uint32_t component, Gpr level) {
    const Shape shape = shapeOf(*pFlowGraph_, resource);
    const bool bArraySize = shape.bArray && component == shape.sizeCount;
    const Gpr pointer = allocateGpr().r64();
    const Label done = list_.newLabel();

    emit(xor_, target, target);
    emit(mov, pointer, layout_.resource(resource));
    emit(test, pointer, pointer);
    emit(jz, done);
    const Address levelCount = ptr(pointer, offsetof(JEXResourceDesc, m_nLevels));
    if (component < shape.sizeCount) {
        emit(cmp, level, levelCount);
        emit(jae, done);
        emit(imul, pointer, level.r64(), sizeof(JEXResourceLevel));
        emit(add, pointer, layout_.resourceLevels(resource));
        emit(mov, target, ptr(pointer, component * sizeof(JEXResourceLevel::m_width)));
    } else if (bArraySize || component == kLevelCountComponent) {
        emit(mov, target, bArraySize ? ptr(pointer, offsetof(JEXResourceDesc, m_bitsPerPixel)) : levelCount);
    }
    defineLabel(done);
    unlock(pointer);
}

void CodeGenerator::convertResourceWords(Xmm words, uint32_t resource, uint32_t returnType,
                                         const Lanes& componentOfLane) {
    const auto type = static_cast<SM4ResinfoReturnType>(returnType);
    if (type == SM4ResinfoReturnType::uint) return;
    emit(cvtdq2ps, words, words);
    if (type != SM4ResinfoReturnType::rcpFloat) return;

    // Only sizes have reciprocals, and the zero that stands for "none" stays zero.
    Constant isSize;
    for (unsigned lane = 0; lane < 4; ++lane) {
        isSize.words[lane] = componentOfLane[lane] < shapeOf(*pFlowGraph_, resource).sizeCount ? ~0u : 0u;
    }
    const Xmm reciprocals = copyOf(constantOperand(splat(1.0f)));
    emit(divps, reciprocals, words);
    emit(xorps, reciprocals, words);
    const Xmm mask = copyOf(words);
    emit(cmpneqps, mask, constantOperand({}));
    emit(andps, mask, constantOperand(isSize));
    emit(andps, reciprocals, mask);
    emit(xorps, words, reciprocals);
}

}  // namespace WGFShaderCompiler
