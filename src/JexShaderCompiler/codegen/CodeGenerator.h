#pragma once

#include "JexShaderCompiler/codegen/CodeGeneratorABS.h"
#include "JexShaderCompiler/codegen/DataBlockLayout.h"
#include "JexShaderCompiler/codegen/RegisterFile.h"
#include "JexShaderCompiler/support/MathRoutines.h"

namespace WGFShaderCompiler {

/// What the code shapes share: the function's frame, the walk over a block, the operands, and an emitter for every
/// operation on XMM lanes. A shape overrides an emitter, or `dispatchNode`, for the nodes that it treats in its own
/// way. Under OPT_SSE4_1 the emitters choose the SSE4.1 forms.
///
/// An emitter asks for its sources and for scratch registers, emits, and binds its result. The rules:
/// - What it was given stays locked until it returns.
/// - It may write only to registers that it allocated, reserved or claimed.
/// - It reserves particular registers before it asks for anything else.
/// - It asks for everything before its first branch, since any request may spill. Requests leave the flags alone.
class CodeGenerator : public CodeGeneratorABS {
public:
    void reset() override;
    void setGeometryShader(bool isGeometryShader) override { bGeometryShader_ = isGeometryShader; }
    void setFlowGraph(WGFFlowGraph& flowGraph) override { pFlowGraph_ = &flowGraph; }

    /// As the shapes with one component to a node need it.
    void optimizeBlock(WGFBasicBlock& block) override;
    void generateBlock(WGFBasicBlock& block) override;

    void defineLabel(x86::Label label) override { list_.defineLabel(label); }
    void emitEntry() override;
    void emitExit() override;
    void emitFrameReserve() override;
    void finishFrame() override;
    void emitPrologueEpilogue() override;

protected:
    using Node = ExpressionQuad;
    using Gpr = x86::Gpr;
    using Xmm = x86::Xmm;
    using Operand = x86::Operand;
    using Address = x86::Address;
    using Mnemonic = x86::Mnemonic;

    /// The results of a wide multiplication or a division.
    enum { kLowOrQuotient, kHighOrRemainder };

    CodeGenerator(CodeKind kind, x86::CInstructionList& list, const MathRoutineTable* pMathRoutines,
                  OptionFlags options);

    // What a shape may change.

    /// Emits one step. A node without an emitter fails the compile.
    virtual void dispatchNode(const Node& node);

    /// Code that comes before the block's first step.
    virtual void enterBlock() {}
    /// Code that comes after the block's last step.
    virtual void leaveBlock() {}

    /// The register outside the file that mirrors this place in the data block, if one does.
    virtual std::optional<Xmm> mirrorOf(int32_t /*displacement*/) const { return std::nullopt; }
    /// The general-purpose register outside the file that holds the pointer kept at this place in the data block.
    virtual std::optional<Gpr> pointerMirrorOf(int32_t /*displacement*/) const { return std::nullopt; }
    /// Puts what these registers mirror in its place before a call may destroy them.
    virtual void saveMirrors(x86::RegisterSet /*clobbered*/) {}
    /// Brings the mirrors back after a call that may have destroyed these registers.
    virtual void restoreMirrors(x86::RegisterSet /*clobbered*/) {}
    /// The mirror that the node's result may be computed in: the step right after it stores the result there, and
    /// nothing else reads it.
    virtual std::optional<Xmm> mirrorForResult(const Node& /*node*/) { return std::nullopt; }
    /// Keeps what a shape holds outside the register file from a call that may destroy these general-purpose
    /// registers, and brings it back after the call.
    virtual void saveAcrossCall(x86::RegisterSet /*clobbered*/) {}
    virtual void restoreAcrossCall(x86::RegisterSet /*clobbered*/) {}

    /// The lane of input i that the node means when it wants a single word: an index, an offset or a condition.
    virtual unsigned loadLaneIndex(const Node&, int) const { return 0; }

    /// The lanes worth computing where that is done one by one. If it is lane 0 alone, the result is broadcast.
    virtual LaneMask computedLanes(const Node&) const { return kAllLanes; }

    /// Where a value should go that must leave its memory before anything reads it.
    virtual RegisterKind chooseLoadRegister(const Node&) const { return RegisterKind::xmm; }

    /// Writes input i of the node to memory.
    virtual void storeSource(const Address& target, const Node& node, int i);

    bool hasOption(OptionFlags option) const { return (options_ & option) != 0; }
    bool hasSse41() const { return hasOption(OPT_SSE4_1); }

    void emit(Mnemonic mnemonic, const Operand& first = {}, const Operand& second = {}, const Operand& third = {}) {
        list_.emit(mnemonic, first, second, third);
    }

    // Registers and operands (Operands.cpp).

    Xmm allocateXmm() { return {xmmFile_.allocateRegister()}; }
    Gpr allocateGpr() { return {gprFile_.allocateRegister()}; }
    Xmm reserve(Xmm wanted);
    Gpr reserve(Gpr wanted);
    void unlock(Xmm reg) { xmmFile_.unlock(reg.number); }
    void unlock(Gpr reg) { gprFile_.unlock(reg.number); }
    void unlockRegisters();

    /// A new register with a copy of the operand.
    Xmm copyOf(const Operand& operand);

    /// A register that holds input i, to be read only.
    Xmm loadSourceToXmm(const Node& node, int i);
    /// The same, or its place in memory if that serves as well. Scalar code may get just one word of memory.
    Operand sourceOperandXmm(const Node& node, int i);
    /// A register that holds input i and may be overwritten: the value's own if this is its last use, else a copy.
    Xmm claimSourceXmm(const Node& node, int i);

    /// The same for one word of input i, or for all 64 bits of an address. The operand may be an immediate.
    Gpr loadSourceToGpr(const Node& node, int i);
    Operand sourceOperandGpr(const Node& node, int i);
    Gpr claimSourceGpr(const Node& node, int i);

    /// Puts input i in a register that the emitter owns.
    void copySource(Xmm target, const Node& node, int i);
    void copySource(Gpr target, const Node& node, int i);

    Xmm loadToXmm(BlockValue& value);
    Gpr loadToGpr(BlockValue& value, unsigned lane = 0);

    /// Null for a constant.
    BlockValue* sourceValue(const Node& node, int i);
    /// Whether claiming input i costs no copy.
    bool isLastUseInRegister(const Node& node, int i);

    /// A register that has the constant, or else its place in the constant area.
    Operand constantOperand(const x86::Constant& constant);
    Xmm loadConstant(const x86::Constant& constant);

    /// Makes an emitter's own register the node's result. An address goes in a 64-bit register.
    void bindResult(const Node& node, Xmm reg, unsigned result = 0);
    void bindResult(const Node& node, Gpr reg, unsigned result = 0);
    /// The result is in memory, in the data block or behind a pointer from it, and stays there for as long as it can.
    void bindResultInMemory(const Node& node, int32_t offset, BlockValue* pPointer = nullptr, unsigned result = 0);
    bool isResultRead(const Node& node, unsigned result) { return values_.resultOf(node, result).isNeeded(); }

    /// Ends the step's reading early, so that a call need not save what the step was the last to need.
    void releaseInputs();
    /// The node of the step after the one being generated, if there is one.
    const Node* nextStep() const;

    // Work on lanes (Lanes.cpp).

    /// A register for the mask of `blend`. It counts as reserving one.
    Xmm allocateBlendMask();
    /// Replaces the lanes of `target` in which `mask` is all ones.
    void blend(Xmm target, const Operand& source, Xmm mask);
    void extractLane(Gpr target, Xmm source, unsigned lane);
    /// Builds a vector from words, given in rising order for each of `lanes`. See `computedLanes`.
    void insertLane(Xmm target, const Operand& word, unsigned lane, LaneMask lanes);
    /// The low halves of four products.
    void multiplyLow(Xmm target, const Operand& factor);

    /// Whether every lane of input i is known to be all ones or all zeros.
    static bool isMaskInput(const Node& node, int i);

    // Memory (Addressing.cpp).

    /// The address of a load or store, which must be the same for every pixel.
    Address addressOperand(const Node& access);
    /// The number of elements in the buffer of a QOP_ELEMENT_ADDRESS: an immediate, or its place in the data block.
    Operand elementCount(const Node& address);
    void generateLoad(const Node& node);
    void generateLoadPointer(const Node& node);
    void generateLoadAddress(const Node& node);
    void generateIndexedAddress(const Node& node);

    // Floats (FloatEmitters.cpp, Conversions.cpp).

    /// The form that touches only lane 0, in Scalar code.
    Mnemonic vectorForm(Mnemonic packed) const;
    /// For a form that reads all 16 bytes of its operand in every shape.
    Operand wholeOperand(const Node& node, int i);
    void generateBinary(const Node& node, Mnemonic form, int first = 1, int second = 2);
    void generateSum(const Node& node);
    void generateUnary(const Node& node, Mnemonic form);
    void generateSignOp(const Node& node, Mnemonic form, uint32_t bits);
    void generateMinMax(const Node& node, Mnemonic form);
    void generateRsq(const Node& node);
    virtual void generateSelect(const Node& node);
    void generateFloatToInt(const Node& node);
    void generateFloatToUint(const Node& node);
    void generateUintToFloat(const Node& node);
    void generateRound(const Node& node);
    void generateFraction(const Node& node);
    Xmm emitRound(Xmm x, QuadOpcode rounding);

    // Integers (IntegerEmitters.cpp).

    void generateNotNegate(const Node& node);
    virtual void generateIntegerCompare(const Node& node);
    virtual void generateIntegerMinMax(const Node& node);
    void generateShift(const Node& node);
    /// Each lane by its own count, where `generateShift` takes one count for all.
    void generateShiftPerLane(const Node& node);
    virtual void generateIntegerMultiply(const Node& node);
    bool multiplyByShifts(const Node& node);
    void generateWideMultiply(const Node& node);
    virtual void generateIntegerDivide(const Node& node);
    /// An add, a bitwise operation or a shift, in general-purpose registers.
    void generateGprBinary(const Node& node);

    // Control flow and calls (Calls.cpp).

    void generateConditionalJump(const Node& node);
    void generateException();
    static std::optional<MathRoutine> mathRoutineOf(QuadOpcode opcode);
    /// The general-purpose registers that the node's maths call may destroy, if it is one.
    x86::RegisterSet gprsClobberedBy(const Node& node) const;
    void generateMathCall(const Node& node, MathRoutine routine);
    void generateResourceCall(const Node& node);
    /// Calls the row writer or reader with the cursor; `resultArea` is a second argument, if given.
    void generateRowCall(const Address& function, const Operand& resultArea = {});
    void bindSampleResults(const Node& node);
    static uint32_t resourceOf(const Node& samplingCall);
    void spillForCall();
    void emitCall(const Address& function);

    // Resource sizes (ResourceInfo.cpp).

    static constexpr uint32_t kLevelCountComponent = 3;

    /// For a node of one component, with a level for each computed lane.
    virtual void generateResourceAccess(const Node& node);
    /// One component of resinfo as an integer; 0 for an empty slot or a level that it does not have.
    void emitResourceWord(Gpr target, uint32_t resource, uint32_t component, Gpr level);
    /// Converts such words to the return type. `componentOfLane` says what each lane holds.
    void convertResourceWords(Xmm words, uint32_t resource, uint32_t returnType, const Lanes& componentOfLane);

    const CodeKind kind_;
    const DataBlockLayout layout_;
    x86::CInstructionList& list_;
    const MathRoutineTable* const pMathRoutines_;
    const OptionFlags options_;
    WGFFlowGraph* pFlowGraph_ = nullptr;
    WGFBasicBlock* pBlock_ = nullptr;

    BlockValues values_;
    CSpillArea spillArea_;
    CRegisterFile gprFile_;
    CRegisterFile xmmFile_;

private:
    Address homeOf(const BlockValue& value);
    std::optional<Gpr> pointerMirrorOf(const BlockValue& value) const;
    void copyValue(Xmm target, BlockValue& value);
    void copyValue(Gpr target, BlockValue& value, unsigned lane);
    void emitLoad(const Node& node, const Address& source, unsigned result = 0);
    bool prefersMemory(const BlockValue& value) const;
    void recordConstantBufferRead(const Node& load);

    const BlockValues::Step* pUnreleasedStep_ = nullptr;
    uint32_t mainFrameSize_ = 0;
    bool bGeometryShader_ = false;
};

}  // namespace WGFShaderCompiler
