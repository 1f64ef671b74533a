/*
 * Estimates what a program costs per record as scalar, Packed and SOA code, and picks the
 * cheapest. One walk over the records adds opcode surcharges to the Packed and SOA sums and counts
 * how operands are addressed; the sums are then divided by the record count and the operand shares
 * added. The scalar and packed modes bypass the estimate.
 */
#include <algorithm>

#include "JexShaderCompiler/passes/Passes.h"
#include "JexShaderCompiler/passes/Records.h"
#include "JexShaderCompiler/support/Errors.h"

namespace WGFShaderCompiler {
namespace {

using enum SM4Opcode;

/// What an opcode costs beyond the base cost of a record. Scalar code handles them all alike.
struct Surcharge {
    SM4Opcode opcode;
    float packed;
    float soa;
    bool freeWithSSE41 = false;
};

constexpr Surcharge kSurcharges[] = {
    {imul, 0.8f, 0.9f, true}, {udiv, 0.8f, 0.9f},   {idiv, 0.8f, 0.9f},     {imad, 0.8f, 0.9f},   {ld, 0, 2.0f},
    {sample, 0, 5.0f},        {sample_c, 0, 5.0f},  {sample_c_lz, 0, 5.0f}, {sample_l, 0, 3.0f},  {sample_d, 0, 5.0f},
    {sample_b, 0, 5.0f},      {ishl, 0, 0.2f},      {ishr, 0, 0.2f},        {ushr, 0, 0.2f},      {dp2, 0.1f, 0},
    {dp3, 0.2f, 0},           {dp4, 0.3f, 0, true}, {if_, 0, 0.5f},         {else_, 0, 0.5f},     {loop, 0.5f, 0.5f},
    {breakc, 0, 0.5f},        {break_, 0, 0.5f},    {continuec, 0, 0.5f},   {continue_, 0, 0.5f}, {switch_, 0, 0.5f},
    {case_, 0, 0.5f},         {retc, 0, 0.5f},      {ret, 0, 0.5f},
};

/// How the operands address their components: Packed code pays for shuffles and merges, SOA code for indexing.
struct OperandStatistics {
    float total = 0;
    float relative = 0;
    float maskedOutputs = 0;
    float maskedOthers = 0;
    float swizzled = 0;
    std::array<float, 4> selected{};

    void add(const SM4Operand& operand) {
        ++total;
        const bool isOutput = operand.type == SM4OperandType::output;
        const bool hasElements =
            operand.type == SM4OperandType::indexableTemp || operand.type == SM4OperandType::constantBuffer;
        // Adds at most 1 for an operand, looking at dimension 0 of an output but dimension 1 of an
        // indexableTemp or constantBuffer.
        relative += (isOutput && operand.isRelative(0)) || (hasElements && operand.isRelative(1));
        switch (operand.selectionMode) {
            case SM4SelectionMode::mask:
                (isOutput ? maskedOutputs : maskedOthers) += operand.writeMask() != kAllComponents;
                break;
            case SM4SelectionMode::swizzle: swizzled += operand.swizzle != kIdentitySwizzle; break;
            case SM4SelectionMode::selectOne: ++selected[operand.selectedComponent % 4]; break;
        }
    }

    // Counts are weighed as shares of all operands, so program length does not matter. With four
    // operands, one swizzled and one selecting component 1, the cost is 0.25 * 0.1 + 0.25 * 0.2 =
    // 0.075.
    float packedCost() const {
        return maskedOutputs / total * 0.05f + swizzled / total * 0.1f + maskedOthers / total * 0.1f +
               selected[0] / total * 0.05f + selected[1] / total * 0.2f + selected[2] / total * 0.2f +
               selected[3] / total * 0.2f;
    }

    float soaCost() const { return relative / total; }
};

}  // namespace

CodeKind chooseCodeKind(RecordSpan records, CompileMode mode, SM4ProgramType shaderType, bool sse41) {
    if (mode == CompileMode::scalar) return CodeKind::scalar;
    if (mode == CompileMode::packed) return CodeKind::packed;
    if (mode < CompileMode::automaticOnePixel || mode > CompileMode::automatic) throwUnsupported();

    const auto n = static_cast<float>(records.size());
    // SOA starts with a fixed 0.35 but pays 0.06 less for each record. Before surcharges and
    // operand costs, five records give Packed 0.80 against 0.85, and six give 0.96 against 0.95,
    // so SOA overtakes at six.
    float packed = n * 0.16f;
    float soa = (n * 0.1f - 0.5f) + 0.85f;
    bool hasCalls = false;
    OperandStatistics operands;
    for (const SM4Instruction* record : records) {
        const Surcharge* row = std::ranges::find(kSurcharges, record->opcode, &Surcharge::opcode);
        // An opcode without a row adds nothing beyond the base cost.
        if (row != std::end(kSurcharges) && !(sse41 && row->freeWithSSE41)) {
            packed += row->packed;
            soa += row->soa;
        }
        hasCalls |= isCall(record->opcode);
        for (const SM4Operand& operand : record->usedOperands()) operands.add(operand);
    }

    const float scalar = (n * 0.31f + 0.3f) / n;
    packed = operands.packedCost() + packed / n;
    // Zero undercuts the other two costs, which are positive, unless the test below replaces it.
    soa = mode == CompileMode::preferSOA ? 0 : operands.soaCost() + soa / n;
    if (hasCalls || mode == CompileMode::automaticOnePixel || shaderType == SM4ProgramType::geometry) {
        // The sum exceeds both other costs, so SOA loses here whenever the program has operands,
        // even under preferSOA.
        soa = (packed + scalar) + 0.1f;
    }

    // Packed wins every tie. A program without operands has NaN costs, which equal nothing, and so gets SOA code.
    const float best = std::min(packed, std::min(scalar, soa));
    // The exact comparison works because best is a copy of one of the three. Scalar wins a tie
    // with SOA.
    return best == packed ? CodeKind::packed : best == scalar ? CodeKind::scalar : CodeKind::soa;
}

}  // namespace WGFShaderCompiler
