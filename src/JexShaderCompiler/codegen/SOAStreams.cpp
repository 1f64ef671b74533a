// What four-pixel code does itself when the options vouch for the images' format: writing the output row, reading the
// input row, and fetching nearest texels. Rows may start at any column, so every move but one takes any alignment.
// The exception is the write past the caches, movntps, which needs its address on a multiple of 16: the code takes
// it only when the row cursor says so, and the runtime says so only for pixels of four floats whose data and row
// stride are multiples of 16.

#include <bit>
#include <utility>

#include "JexShaderCompiler/codegen/CodeGeneratorSOA.h"
#include "JexShaderCompiler/flow/FlowGraph.h"
#include "JexShaderCompiler/support/Errors.h"

namespace WGFShaderCompiler {

using namespace x86;

namespace {

constexpr int32_t kVectorBytes = sizeof(JEXVector);

/// The last group of a row passes through here. No value is ever left in it.
constexpr uint32_t kStagingRegister = kJEXSampleArgumentRegister;

/// 0 when the stream is left to the row routines.
unsigned inlineChannels(OptionFlags options, OptionFlags four, OptionFlags three) {
    return options & four ? 4 : options & three ? 3 : 0;
}

/// Registers that calls into the runtime keep, and that the register file then never hands out.
constexpr Gpr kInputRegister = r12, kOutputRegister = r13, kRemainingRegister = r14d;
constexpr RegisterSet kCursorRegisters =
    1u << kInputRegister.number | 1u << kOutputRegister.number | 1u << kRemainingRegister.number;

/// What of the program moves pixels between rows and registers.
struct RowAccesses {
    unsigned emits = 0;
    bool bCut = false;
    bool bStreamRead = false;
};

RowAccesses rowAccessesOf(const WGFFlowGraph& flowGraph) {
    RowAccesses accesses;
    for (const WGFBasicBlock* pBlock : flowGraph.blocks()) {
        for (const SM4Instruction* pRecord : pBlock->records) {
            switch (pRecord->opcode) {
                case SM4Opcode::emit: ++accesses.emits; break;
                case SM4Opcode::emitthencut: ++accesses.emits; [[fallthrough]];
                case SM4Opcode::cut: accesses.bCut = true; break;
                case SM4Opcode::sample_c: accesses.bStreamRead = true; break;
                default: break;
            }
        }
    }
    return accesses;
}

}  // namespace

void CodeGeneratorSOA::emitEntry() {
    CodeGenerator::emitEntry();
    const RowAccesses accesses = rowAccessesOf(*pFlowGraph_);
    const bool bInlineOutput = inlineChannels(options_, OPT_INLINE_OUTPUT_FLOAT4, OPT_INLINE_OUTPUT_FLOAT3) != 0;
    const bool bInlineInput = inlineChannels(options_, OPT_INLINE_INPUT_FLOAT4, OPT_INLINE_INPUT_FLOAT3) != 0;
    bOutputInRegisters_ = bInlineOutput && accesses.emits == 1 && !accesses.bCut;
    // Code that moves both its rows itself is the only reader and writer of the cursor while it runs, so the fields
    // that move from group to group can stay in registers, and wait for no store of their own. A row routine would
    // need them in memory.
    cursor_.reset();
    if (bInlineOutput && accesses.emits > 0 && !accesses.bCut && (bInlineInput || !accesses.bStreamRead))
        cursor_ = {kInputRegister, kOutputRegister, kRemainingRegister};
    gprFile_.withhold(cursorRegisters());
    // A row that the code reads and writes itself moves at the speed of memory, and then not reading each output
    // line before writing it pays. Code that computes its pixels from samples writes too slowly for that to show,
    // and measured slower with it.
    aroundCaches_.reset();
    if (cursor_ && bInlineInput && accesses.bStreamRead) {
        if (const std::optional<uint32_t> copy = allocateScratchRegister()) aroundCaches_ = layout_.registerAt(*copy);
    }
    if (cursor_) loadCursor();
    choosePixelOrder();
    emitPixelOrderCopies();
}

RegisterSet CodeGeneratorSOA::cursorRegisters() const {
    return cursor_ ? kCursorRegisters : 0;
}

void CodeGeneratorSOA::emitExit() {
    if (cursor_) storeCursor();
    CodeGenerator::emitExit();
}

/// Whether a store to the output register can be left out: the row's only emit ends this block and takes the value
/// from its register, and nothing else reads the output register.
bool CodeGeneratorSOA::isTakenByTheEmit(const Node& store) const {
    const unsigned channelCount = inlineChannels(options_, OPT_INLINE_OUTPUT_FLOAT4, OPT_INLINE_OUTPUT_FLOAT3);
    const bool bEndsInEmit = !pBlock_->records.empty() && pBlock_->lastRecord().opcode == SM4Opcode::emit;
    return bOutputInRegisters_ && bEndsInEmit && !runsUnderMask() && store.accessComponent() < channelCount &&
           values_.outputStore(store.accessComponent()) == &store;
}

/// Without a cursor the registers say that the row is empty, so that no pixel is read or written.
void CodeGeneratorSOA::loadCursor() {
    const auto& [input, output, remaining] = *cursor_;
    const Label none = list_.newLabel();
    emit(xor_, input.r32(), input.r32());
    emit(xor_, output.r32(), output.r32());
    emit(xor_, remaining, remaining);
    emit(mov, rax, layout_.rowCursor());
    emit(test, rax, rax);
    emit(jz, none);
    emit(mov, input, ptr(rax, offsetof(JEXRowCursor, m_pIn)));
    emit(mov, output, ptr(rax, offsetof(JEXRowCursor, m_pOut)));
    emit(mov, remaining, ptr(rax, offsetof(JEXRowCursor, m_xEnd)));
    emit(sub, remaining, ptr(rax, offsetof(JEXRowCursor, m_x)));
    // Without a cursor no group is written, so the copy may keep what it had.
    if (aroundCaches_) {
        emit(mov, eax, ptr(rax, offsetof(JEXRowCursor, m_bWriteAroundCaches)));
        emit(mov, *aroundCaches_, eax);
    }
    defineLabel(none);
}

/// Leaves the cursor as the routines would have left it. Overwrites rax and rcx.
void CodeGeneratorSOA::storeCursor() {
    const auto& [input, output, remaining] = *cursor_;
    const Label none = list_.newLabel();
    emit(mov, rax, layout_.rowCursor());
    emit(test, rax, rax);
    emit(jz, none);
    emit(mov, ptr(rax, offsetof(JEXRowCursor, m_pIn)), input);
    emit(mov, ptr(rax, offsetof(JEXRowCursor, m_pOut)), output);
    emit(mov, ecx, ptr(rax, offsetof(JEXRowCursor, m_xEnd)));
    emit(sub, ecx, remaining);
    emit(mov, ptr(rax, offsetof(JEXRowCursor, m_x)), ecx);
    defineLabel(none);
}

void CodeGeneratorSOA::saveAcrossCall(RegisterSet clobbered) {
    if (!cursor_ || !(clobbered & kCursorRegisters)) return;
    JIT_ASSERT(clobbered & (1u << rax.number) && clobbered & (1u << rcx.number));
    storeCursor();
}

void CodeGeneratorSOA::restoreAcrossCall(RegisterSet clobbered) {
    if (cursor_ && clobbered & kCursorRegisters) loadCursor();
    // The pointers' registers are chosen among those that the loop's calls keep.
    for (const PointerMirror& mirror : pointerMirrors_) JIT_ASSERT(!(clobbered & (1u << mirror.reg.number)));
}

void CodeGeneratorSOA::generateEmit() {
    const unsigned channelCount = inlineChannels(options_, OPT_INLINE_OUTPUT_FLOAT4, OPT_INLINE_OUTPUT_FLOAT3);
    if (channelCount == 0) return generateRowCall(layout_.rowWriter());

    const Gpr cursor = allocateGpr().r64();
    const Gpr pointer = allocateGpr().r64();
    const Gpr count = allocateGpr();
    const Vectors memory = interleave(claimOutput(channelCount, pointer), channelCount);
    const auto storeTo = [&](const Address& target, Mnemonic move = movups) {
        for (unsigned i = 0; i < channelCount; ++i) emit(move, target + i * kVectorBytes, memory[i]);
    };

    // The last group of a row goes through the staging register, and only its own pixels reach the row. A whole
    // group of four floats a pixel goes past the caches where the cursor allows it.
    const auto storeGroup = [&](Gpr remaining, Gpr target, const std::optional<Address>& aroundCaches) {
        const Label wholeGroup = list_.newLabel();
        const Label done = list_.newLabel();
        emit(cmp, remaining, kJEXPixelsPerGroup);
        emit(jge, wholeGroup);
        storeTo(layout_.registerAt(kStagingRegister));
        if (remaining != count) emit(mov, count, remaining);
        copyPixels(ptr(target), layout_.registerAt(kStagingRegister), count, channelCount, cursor.r32());
        emit(jmp, done);
        defineLabel(wholeGroup);
        if (channelCount == 4 && aroundCaches) {
            const Label cached = list_.newLabel();
            emit(cmp, *aroundCaches, 0);
            emit(je, cached);
            storeTo(ptr(target), movntps);
            emit(jmp, done);
            defineLabel(cached);
        }
        storeTo(ptr(target));
        defineLabel(done);
    };
    // A planar row is made of whole groups.
    const bool bPlanar = hasOption(OPT_STREAMS_PLANAR);

    if (cursor_) {
        bPlanar ? storeTo(ptr(cursor_->output)) : storeGroup(cursor_->remaining, cursor_->output, aroundCaches_);
        emit(add, cursor_->output, channelCount * kVectorBytes);
        emit(sub, cursor_->remaining, kJEXPixelsPerGroup);
        return;
    }
    emit(mov, cursor, layout_.rowCursor());
    emit(mov, pointer, ptr(cursor, offsetof(JEXRowCursor, m_pOut)));
    emit(mov, count, ptr(cursor, offsetof(JEXRowCursor, m_xEnd)));
    emit(sub, count, ptr(cursor, offsetof(JEXRowCursor, m_x)));
    emit(add, qword(ptr(cursor, offsetof(JEXRowCursor, m_pOut))), channelCount * kVectorBytes);
    emit(add, ptr(cursor, offsetof(JEXRowCursor, m_x)), kJEXPixelsPerGroup);
    bPlanar ? storeTo(ptr(pointer)) : storeGroup(count, pointer, std::nullopt);
}

/// The channels of output register 0, in registers that may be overwritten.
CodeGeneratorSOA::Vectors CodeGeneratorSOA::claimOutput(unsigned channelCount, Gpr scratch) {
    Vectors channels;
    bool bPointerLoaded = false;
    if (channelCount == 3) channels[3] = allocateXmm();
    for (unsigned c = 0; c < channelCount; ++c) {
        if (const Node* pStore = values_.outputStore(c); pStore && !runsUnderMask()) {
            channels[c] = claimSourceXmm(*pStore, 0);
            continue;
        }
        if (!std::exchange(bPointerLoaded, true)) emit(mov, scratch, layout_.outputPointer());
        channels[c] = copyOf(ptr(scratch, c * kVectorBytes));
    }
    return channels;
}

void CodeGeneratorSOA::generateStreamRead(const Node& node) {
    const unsigned channelCount = inlineChannels(options_, OPT_INLINE_INPUT_FLOAT4, OPT_INLINE_INPUT_FLOAT3);
    if (channelCount == 0) {
        generateRowCall(layout_.rowReader(), layout_.registerAt(kJEXSampleResultRegister));
        return bindSampleResults(node);
    }

    const Gpr cursor = allocateGpr().r64();
    const Gpr pointer = allocateGpr().r64();
    const Gpr count = allocateGpr();
    const Vectors memory = allocateVectors();
    const Address staging = layout_.registerAt(kStagingRegister);
    const auto loadFrom = [&](const Address& source) {
        for (unsigned i = 0; i < channelCount; ++i) emit(movups, memory[i], source + i * kVectorBytes);
    };
    // The last group of a row comes from the staging register, where the pixels beyond the row's end are zero.
    const auto stage = [&](const Address& source) {
        emit(xorps, memory[0], memory[0]);
        for (unsigned i = 0; i < channelCount; ++i) emit(movaps, staging + i * kVectorBytes, memory[0]);
        copyPixels(staging, source, count, channelCount, cursor.r32());
    };

    if (cursor_) {
        const Label wholeGroup = list_.newLabel();
        const Label loaded = list_.newLabel();
        if (!hasOption(OPT_STREAMS_PLANAR)) {
            emit(cmp, cursor_->remaining, kJEXPixelsPerGroup);
            emit(jge, wholeGroup);
            emit(mov, count, cursor_->remaining);
            stage(ptr(cursor_->input));
            loadFrom(staging);
            emit(jmp, loaded);
        }
        defineLabel(wholeGroup);
        loadFrom(ptr(cursor_->input));
        defineLabel(loaded);
        emit(add, cursor_->input, channelCount * kVectorBytes);
    } else {
        emit(mov, cursor, layout_.rowCursor());
        emit(mov, pointer, ptr(cursor, offsetof(JEXRowCursor, m_pIn)));
        emit(add, qword(ptr(cursor, offsetof(JEXRowCursor, m_pIn))), channelCount * kVectorBytes);
        if (!hasOption(OPT_STREAMS_PLANAR)) {
            const Label wholeGroup = list_.newLabel();
            emit(mov, count, ptr(cursor, offsetof(JEXRowCursor, m_xEnd)));
            emit(sub, count, ptr(cursor, offsetof(JEXRowCursor, m_x)));
            emit(cmp, count, kJEXPixelsPerGroup);
            emit(jge, wholeGroup);
            stage(ptr(pointer));
            emit(lea, pointer, staging);
            defineLabel(wholeGroup);
        }
        loadFrom(ptr(pointer));
    }

    const Vectors channels = separate(memory, channelCount);
    if (channelCount == 3 && isResultRead(node, 3)) emit(xorps, channels[3], channels[3]);
    for (unsigned c = 0; c < channels.size(); ++c) bindResult(node, channels[c], c);
}

/// Copies `count` pixels, which may be none or fewer. Both `count` and `word` are overwritten.
void CodeGeneratorSOA::copyPixels(const Address& to, const Address& from, Gpr count, unsigned channelCount, Gpr word) {
    const Label next = list_.newLabel();
    const Label done = list_.newLabel();
    emit(imul, count, count, channelCount);
    defineLabel(next);
    emit(dec, count);
    emit(js, done);
    emit(mov, word, ptr(Gpr{from.base}, count, sizeof(float), from.displacement));
    emit(mov, ptr(Gpr{to.base}, count, sizeof(float), to.displacement), word);
    emit(jmp, next);
    defineLabel(done);
}

void CodeGeneratorSOA::generateTexelFetch(const Node& node) {
    const Gpr image = allocateGpr().r64();
    const std::array<const HoistedAxis*, 2> hoisted = {hoistedAxis(node, 0), hoistedAxis(node, 1)};
    const auto isFixed = [&](unsigned axis) { return hoisted[axis] && hoisted[axis]->coordinates; };
    std::array<Xmm, 2> position, inside;
    values_.forEachArgument(node, [&](const Node& argument) {
        const unsigned axis = constantValue(argument, 2);
        if (!isFixed(axis)) position.at(axis) = claimSourceXmm(argument, 1);
    });

    emit(mov, image, layout_.resource(resourceOf(node)));
    std::vector<Xmm> finished;
    std::optional<Xmm> size;
    for (unsigned axis = 0; axis < position.size(); ++axis) {
        if (isFixed(axis)) continue;
        inside[axis] = allocateXmm();
        if (hoisted[axis]) {
            emit(movaps, inside[axis], ptr(kDataBlock, hoisted[axis]->results));
        } else {
            if (!size) {
                size = allocateXmm();
                // The width and the height are the first two fields, of 64 bits each.
                emit(cvtdq2ps, *size, ptr(image, offsetof(JEXResourceDesc, m_width)));
                finished.push_back(*size);
            }
            emit(pshufd, inside[axis], *size, shuffle(2 * axis, 2 * axis, 2 * axis, 2 * axis));
        }
        locateOnAxis(image, inside[axis], position[axis], axis);
        finished.insert(finished.end(), {position[axis], inside[axis]});
    }

    // One axis collects the other's test and offsets; an axis that the loop does not change has them in memory.
    const unsigned kept = isFixed(0) && !isFixed(1) ? 1 : 0;
    const unsigned other = 1 - kept;
    if (isFixed(kept)) {
        inside[kept] = copyOf(ptr(kDataBlock, hoisted[kept]->results));
        position[kept] = copyOf(ptr(kDataBlock, hoisted[kept]->results + kVectorBytes));
        finished.insert(finished.end(), {position[kept], inside[kept]});
    }
    if (isFixed(other)) {
        emit(andps, inside[kept], ptr(kDataBlock, hoisted[other]->results));
        emit(paddd, position[kept], ptr(kDataBlock, hoisted[other]->results + kVectorBytes));
    } else {
        emit(andps, inside[kept], inside[other]);
        emit(paddd, position[kept], position[other]);
    }
    const Addresses addresses = locateTexels(image, position[kept], inside[kept]);
    for (const Xmm reg : finished) unlock(reg);

    const Vectors channels = transpose(loadTexels(image, addresses));
    for (unsigned c = 0; c < channels.size(); ++c) bindResult(node, channels[c], c);
}

/// Tests four positions on one axis against the image's extent along it, which `inside` holds in every lane and
/// then holds the test, and makes the positions byte offsets in place.
void CodeGeneratorSOA::locateOnAxis(Gpr image, Xmm inside, Xmm position, unsigned axis) {
    const Xmm scratch = allocateXmm();
    emit(cmpnleps, inside, position);
    emit(xorps, scratch, scratch);
    emit(cmpleps, scratch, position);
    emit(andps, inside, scratch);
    unlock(scratch);
    // Inside the image, truncating is flooring.
    emit(cvttps2dq, position, position);
    if (axis == 1) {
        multiplyLow(position, ptr(image, offsetof(JEXResourceDesc, m_rowStride)));
    } else if (hasOption(OPT_INLINE_INPUT_FLOAT4)) {
        emit(pslld, position, std::countr_zero(sizeof(JEXVector)));
    } else {
        multiplyLow(position, ptr(image, offsetof(JEXResourceDesc, m_pixelSize)));
    }
}

/// A pixel outside the image is sent to the zero registers. That is rare, so the loads do not wait for the test.
CodeGeneratorSOA::Addresses CodeGeneratorSOA::locateTexels(Gpr image, Xmm offsets, Xmm inside) {
    const Gpr data = allocateGpr().r64();
    const Gpr offsetOfZeros = allocateGpr().r64();
    const Gpr mask = allocateGpr();
    // Four loads take the offsets apart for less than four extractions would cost.
    Addresses addresses;
    const int32_t slot = spillArea_.allocateSlot();
    emit(movaps, ptr(rsp, slot), offsets);
    forEachLane(kAllLanes, [&](unsigned pixel) {
        const Gpr offset = allocateGpr();
        emit(mov, offset, ptr(rsp, slot + static_cast<int32_t>(pixel * kComponentBytes)));
        addresses[pixel] = ptr(data, offset);
    });
    spillArea_.freeSlot(slot);

    const Label done = list_.newLabel();
    emit(mov, data, ptr(image, offsetof(JEXResourceDesc, m_pData)));
    emit(movmskps, mask, inside);
    emit(cmp, mask, kAllLanes);
    emit(je, done);
    emit(mov, offsetOfZeros, layout_.zeroPointer());
    emit(sub, offsetOfZeros, data);
    forEachLane(kAllLanes, [&](unsigned pixel) {
        emit(test, mask, 1 << pixel);
        emit(cmove, Gpr{addresses[pixel].index}.r64(), offsetOfZeros);
    });
    defineLabel(done);
    return addresses;
}

/// Texels have four floats, or three if the image says so and the options leave it open.
CodeGeneratorSOA::Vectors CodeGeneratorSOA::loadTexels(Gpr image, const Addresses& addresses) {
    const Vectors texels = allocateVectors();
    const Xmm third = allocateXmm();
    const Label fourChannels = list_.newLabel();
    const Label done = list_.newLabel();
    if (!hasOption(OPT_INLINE_INPUT_FLOAT4)) {
        emit(cmp, ptr(image, offsetof(JEXResourceDesc, m_nChannels)), 3);
        emit(jne, fourChannels);
        forEachLane(kAllLanes, [&](unsigned pixel) {
            emit(movsd, texels[pixel], addresses[pixel]);
            emit(movss, third, addresses[pixel] + 2 * sizeof(float));
            emit(movlhps, texels[pixel], third);
        });
        emit(jmp, done);
    }
    defineLabel(fourChannels);
    forEachLane(kAllLanes, [&](unsigned pixel) { emit(movups, texels[pixel], addresses[pixel]); });
    defineLabel(done);
    unlock(third);
    return texels;
}

CodeGeneratorSOA::Vectors CodeGeneratorSOA::allocateVectors() {
    return {allocateXmm(), allocateXmm(), allocateXmm(), allocateXmm()};
}

// The rearrangements below overwrite their arguments, and return four different registers.

CodeGeneratorSOA::Vectors CodeGeneratorSOA::transpose(const Vectors& rows) {
    return transpose(rows, allocateXmm());
}

CodeGeneratorSOA::Vectors CodeGeneratorSOA::transpose(const Vectors& rows, Xmm t) {
    const auto& [a, b, c, d] = rows;
    emit(movaps, t, a);
    emit(unpcklps, t, c);  // a0 c0 a1 c1
    emit(unpckhps, a, c);  // a2 c2 a3 c3
    emit(movaps, c, b);
    emit(unpcklps, c, d);  // b0 d0 b1 d1
    emit(unpckhps, b, d);  // b2 d2 b3 d3
    emit(movaps, d, t);
    emit(unpcklps, d, c);
    emit(unpckhps, t, c);
    emit(movaps, c, a);
    emit(unpcklps, c, b);
    emit(unpckhps, a, b);
    return {d, t, c, a};
}

/// Two lanes of a, then two of b, in a new register.
Xmm CodeGeneratorSOA::pick(Xmm a, Xmm b, uint8_t lanes) {
    const Xmm result = copyOf(a);
    emit(shufps, result, b, lanes);
    return result;
}

/// Three channels lie in memory as (x0 y0 z0 x1), (y1 z1 x2 y2), (z2 x3 y3 z3).
CodeGeneratorSOA::Vectors CodeGeneratorSOA::interleave(const Vectors& channels, unsigned channelCount) {
    if (hasOption(OPT_STREAMS_PLANAR) || bPixelOrder_) return channels;
    if (channelCount == 4) return transpose(channels);

    const auto& [x, y, z, w] = channels;
    const Xmm xy = pick(x, y, shuffle(0, 2, 0, 2));  // x0 x2 y0 y2
    emit(shufps, y, z, shuffle(1, 3, 1, 3));         // y1 y3 z1 z3
    emit(shufps, z, x, shuffle(0, 2, 1, 3));         // z0 z2 x1 x3
    const Xmm first = pick(xy, z, shuffle(0, 2, 0, 2));
    emit(shufps, z, y, shuffle(1, 3, 1, 3));
    emit(shufps, y, xy, shuffle(0, 2, 1, 3));
    return {first, y, z, w};
}

CodeGeneratorSOA::Vectors CodeGeneratorSOA::separate(const Vectors& memory, unsigned channelCount) {
    if (hasOption(OPT_STREAMS_PLANAR) || bPixelOrder_) return memory;
    if (channelCount == 4) return transpose(memory);

    const auto& [a, b, c, unused] = memory;
    const Xmm yz = pick(a, b, shuffle(1, 2, 0, 1));  // y0 z0 y1 z1
    emit(shufps, b, c, shuffle(2, 3, 1, 2));         // x2 y2 x3 y3
    emit(shufps, a, b, shuffle(0, 3, 0, 2));
    const Xmm y = pick(yz, b, shuffle(0, 2, 1, 3));
    emit(shufps, yz, c, shuffle(1, 3, 0, 3));
    return {a, y, yz, unused};
}

}  // namespace WGFShaderCompiler
