// The shape of the program: functions, blocks, calls and the loop along a row.

#include "backend_jex/translate/Coalescing.h"
#include "backend_jex/translate/IRtoSM4Instruction.h"
#include "backend_jex/translate/RegisterTypes.h"
#include "common/Constants.h"
#include "common/DebugStream.h"

namespace Tarn::DazedIdarodar {
namespace {

using namespace SM4;
using Op = SM4Opcode;

/// Whether the block holds a `continue` of the loop around it.
bool holdsContinue(const ir::BlockPtr& pBlock) {
    // A nested loop ends the search, since its continue belongs to it, and a missing block counts
    // as holding none.
    if (!pBlock || ir::isa<ir::LoopBlock>(pBlock)) return false;
    if (const auto* pBasic = ir::as<ir::BasicBlock>(pBlock)) {
        return std::ranges::any_of(pBasic->operations(), [](const ir::ValuePtr& pOperation) {
            return hasOpcode(pOperation, ir::Instruction::Continue);
        });
    }
    return std::ranges::any_of(pBlock->children(), holdsContinue);
}

}  // namespace

bool isSpecialFunctionName(std::string_view name) {
    return name == Constants::evaluatePixelFunctionName_ || name == Constants::evaluateDependentsFunctionName_ ||
           name == Constants::generatedFunctionName_ || name == Constants::neededFunctionName_ ||
           name == Constants::changedFunctionName_;
}

// The entry function comes first. Its calls fill m_functionsByLabel, whose functions follow as
// subroutines, and the pixel loop is put around the body last. Sections let records be emitted in
// this order and stand in another.
SharedPtr<JEXFunction> IRtoSM4Instruction::translateModule(const ir::Function& entry) {
    setupKernelRegisters();
    if (isSpecialFunctionName(entry.name())) {
        for (const auto& pArgument : entry.arguments())
            m_published[pArgument.get()] = &addConstantParameter(pArgument->id().name(), *pArgument->type(), EvqIn);
    }
    if (m_role == EntryRole::pointwisePixel) m_streamedPixel = newTemp(4);

    translateFunction(entry);
    emitOutputStores();

    // Each call of a function not met before lengthens the list.
    select(Section::subroutines);
    // translateFunction can append to the list through functionInfoOf, so the loop goes by index
    // and reads the size anew. If the entry calls f and f calls g, f has label 0, and g is
    // appended as label 1 while f is translated.
    for (uint32_t label = 0; label < m_functionsByLabel.size(); ++label) {
        emitLabel(label);
        translateFunction(*m_functionsByLabel[label]);
        emit(Op::ret);
    }

    if (isPerPixel()) emitPixelLoop();
    // With a pixel loop, loopTail already holds its endloop, so this ret ends the program after
    // the loop.
    select(Section::loopTail);
    emit(Op::ret);

    auto pFunction = makeShared<JEXFunction>();
    finish(*pFunction);
    pFunction->spSM4RegMap = m_pParamRegMap;
    pFunction->spImageNameToIndexMap_ = m_pImageNameToIndexMap;
    return pFunction;
}

void IRtoSM4Instruction::emitOutputStores() {
    // translateReturn has merely noted these pairs, so the stores stand at the end of the entry
    // function, where the results are complete.
    for (const auto& [output, variable] : m_outputRegMap) emitMov(output, variable);
    if (isPerPixel()) emit(Op::emit);
}

void IRtoSM4Instruction::emitPixelLoop() {
    const Operand rectangle = read(inDestIntRectRegisterName());
    const Operand x = newTemp(1), bInRow = newTemp(1);

    select(Section::loopHead);
    emitMov(x, rectangle[X]);
    emit(Op::loop);
    // The test precedes the body, so an empty row does nothing. rectangle[Z] is the exclusive end:
    // with 4 pixels per iteration and a row from 0 to 10, x takes 0, 4 and 8.
    emit(Op::ilt, bInRow, x, rectangle[Z]);
    emitBreakIfZero(bInRow);
    // A group's pixels owe nothing to the last group's: what a kernel leaves unwritten is zero.
    for (const Operand& variable : m_writableGlobals) emitMov(variable, 0);
    // Each read of the stream advances it, so there is exactly one for each group, however often the body samples.
    if (m_role == EntryRole::pointwisePixel) emitPointwiseSample(m_streamedPixel);
    // This has to come before the endloop below is emitted: it adds the step of the position to
    // loopTail, and that step must lie inside the loop.
    if (m_outCoord) emitOutCoordSetup();

    select(Section::loopTail);
    emit(Op::iadd, x, x, m_pixelsPerIteration);
    emit(Op::endloop);
}

/// Multiplies each group's position by the pixel size, so that every coordinate is rounded once. The position is a
/// whole number plus a half, which a float holds exactly below 2^23, and moves on by whole pixels; a coordinate moved
/// on by the pixel size instead would gather one rounding for each group along the row.
void IRtoSM4Instruction::emitOutCoordSetup() {
    const TarnString output = outputImageName(m_outputName);
    const Operand coordinate = *m_outCoord, pixelSize = read(pixelSizeRegisterName(output)), position = newTemp(2);

    // select returns the section it leaves, which leads back there afterwards. The row does not
    // change within the loop, so y is computed once in the prologue, but x again for each group.
    const Section current = select(Section::prologue);
    emit(Op::add, position, read(inTexCoordRegisterName()), read(offsetRegisterName(output)));
    emit(Op::mul, coordinate[Y], position[Y], pixelSize[Y]);

    select(current);
    emit(Op::mul, coordinate[X], position[X], pixelSize[X]);

    select(Section::loopTail);
    emit(Op::add, position[X], position[X], static_cast<float>(m_pixelsPerIteration));
}

void IRtoSM4Instruction::translateFunction(const ir::Function& function) {
    m_pFunction = &function;
    ir::BasicBlockVector blocks;
    function.calculateBasicBlockVector(blocks);
    for (const auto& pBlock : blocks) m_reachableBlocks.insert(pBlock.get());
    // Sharing has to be settled before translateBlock: operandOf gives the first member its
    // register, and the others are mapped to it before an instruction asks for theirs.
    for (const auto& group : coalesceCopies(blocks)) {
        const Operand shared = operandOf(*group.front());
        for (const ir::Value* pMember : group) registerMap[pMember] = shared;
    }
    translateBlock(*function.body());
}

// test says what the Branch closing this block stands for: the opening of an if, the exit of a
// loop, or none where no Branch may occur.
void IRtoSM4Instruction::translateBlock(ir::Block& block, Test test) {
    // Code that control never reaches was not put into SSA form, and its operands name nothing.
    if (!m_reachableBlocks.contains(block.firstBasicBlock().get())) return;

    // The if record is not emitted here: the Branch closing the test block does that, and this
    // lambda supplies the matching else and endif.
    const auto emitIfElse = [this](const auto& conditional) {
        translateBlock(*conditional.testBlock(), Test::ofIf);
        translateBlock(*conditional.trueBlock());
        if (conditional.falseBlock()) {
            emit(Op::else_);
            translateBlock(*conditional.falseBlock());
        }
        emit(Op::endif);
    };

    if (const auto* pBasic = ir::as<ir::BasicBlock>(&block)) {
        for (const auto& pOperation : pBasic->operations())
            if (const auto* pInstruction = ir::as<Instruction>(pOperation)) translateInstruction(*pInstruction, test);
    } else if (const auto* pMulti = ir::as<ir::MultiBlock>(&block)) {
        // The last child alone inherits the test, since the deciding Branch stands at the end. It
        // is recognized by its address, so the loop has to bind references, not copies.
        for (const auto& pChild : pMulti->blocks())
            translateBlock(*pChild, &pChild == &pMulti->blocks().back() ? test : Test::none);
    } else if (const auto* pIf = ir::as<ir::IfBlock>(&block)) {
        emitIfElse(*pIf);
    } else if (const auto* pSelection = ir::as<ir::SelectionBlock>(&block)) {
        emitIfElse(*pSelection);
        translateBlock(*pSelection->finalBlock(), test);
    } else {
        translateLoop(*ir::as<ir::LoopBlock>(&block));
    }
}

void IRtoSM4Instruction::translateLoop(const ir::LoopBlock& loop) {
    const bool bTestFirst = loop.loopOrganization() == ir::LoopBlock::TestFirst;
    // The step is what runs between two passes of the body: the iteration block if the test comes
    // first, otherwise the test itself, which may then leave the loop.
    const ir::BlockPtr& pStep = bTestFirst ? loop.iterationBlock() : loop.testBlock();
    const auto translateStep = [&] { translateBlock(*pStep, bTestFirst ? Test::none : Test::ofLoop); };

    // SM4's `continue` goes to the top of the loop. If there is one, the step must stand there, and skip the first
    // pass.
    const bool bStepAtTop = pStep && holdsContinue(loop.bodyBlock());
    if (bStepAtTop)
        emitLoopWithStepAtTop(translateStep);
    else
        emit(Op::loop);

    // With the step at the top, a pass of a TestFirst loop runs step, test, body, so a continue
    // still reaches the step and then the test.
    if (bTestFirst) translateBlock(*loop.testBlock(), Test::ofLoop);
    if (loop.bodyBlock()) translateBlock(*loop.bodyBlock());
    if (pStep && !bStepAtTop) translateStep();
    emit(Op::endloop);
}

void IRtoSM4Instruction::emitLoopWithStepAtTop(const std::function<void()>& translateStep) {
    const Operand bRepeating = newTemp(1);
    // The flag is cleared outside the loop and set inside it, after the endif, so the first pass
    // skips the step and later ones run it. It is set before the body starts, so a continue there
    // cannot miss it.
    emitMov(bRepeating, 0);
    emit(Op::loop);
    emitIf(bRepeating);
    translateStep();
    emit(Op::endif);
    emitMov(bRepeating, 1);
}

void IRtoSM4Instruction::translateInstruction(const Instruction& instruction, Test test) {
    switch (instruction.opcode()) {
        case Instruction::Alloc:
        case Instruction::Jump:
        case Instruction::InteriorReturn: return;
        case Instruction::Break: return emit(Op::break_);
        case Instruction::Continue: return emit(Op::continue_);
        case Instruction::Call: return translateCall(instruction);
        case Instruction::Return: return translateReturn(instruction);
        case Instruction::Branch: {
            TARN_CHECK(test != Test::none, "false");
            const Operand condition = operandOf(*instruction.operand(0));
            // An if opened here is closed by emitIfElse; a loop is left when the condition is
            // zero.
            return test == Test::ofIf ? emitIf(condition) : emitBreakIfZero(condition);
        }
        default: break;
    }

    Operands operands;
    if (!instruction.type()->isVoid()) operands.d = operandOf(instruction);
    Operand* const sources[] = {&operands.a, &operands.b, &operands.c, &operands.e};
    TARN_CHECK(instruction.arity() <= std::size(sources), "false");
    for (size_t i = 0; i < instruction.arity(); ++i) *sources[i] = operandOf(*instruction.operand(i));
    translateOpcode(instruction, operands);
}

void IRtoSM4Instruction::translateOpcode(const Instruction& instruction, const Operands& operands) {
    // The first translator to return true ends the search, so one that returns false must not have
    // emitted anything.
    if (translateDataMove(instruction, operands) || translateArithmetic(instruction, operands) ||
        translateLogic(instruction, operands) || translateMathFunction(instruction, operands) ||
        translatePixelAccess(instruction, operands) || translateRegionOperation(instruction, operands))
        return;
    DebugStream(true) << "Unhandled opcode " << instruction.mnemonic() << '\n';
    TARN_FAIL("false && \"Unhandled opcode\"");
}

// The first request for a function gives it a label, which is its index in m_functionsByLabel, and
// a register for its result; later requests find the same entry. The label is taken before
// push_back, so the first function gets 0.
const IRtoSM4Instruction::FunctionInfo& IRtoSM4Instruction::functionInfoOf(const ir::Function& function) {
    const auto [entry, bNew] = m_functionInfos.try_emplace(&function);
    if (bNew) {
        entry->second.label = static_cast<uint32_t>(m_functionsByLabel.size());
        if (!function.returnType()->isVoid()) entry->second.result = newTempFor(*function.returnType());
        m_functionsByLabel.push_back(&function);
    }
    return entry->second;
}

// A function has one set of parameter registers and one result, shared by its calls. Arguments are
// copied in before the call, and the result is copied out right after it, before another call can
// replace it.
void IRtoSM4Instruction::translateCall(const Instruction& call) {
    const auto* pPointer = ir::as<ir::FunctionPointerValue>(call.operand(0));
    TARN_CHECK(pPointer && pPointer->targetFunction(), "pFunc");
    const ir::Function& callee = *pPointer->targetFunction();
    const FunctionInfo& info = functionInfoOf(callee);
    const auto& parameters = callee.arguments();

    for (size_t i = 0; i < parameters.size(); ++i) {
        if (ttypeOf(*parameters[i]->type(), EvqTemporary).isArray()) throw ArrayArgumentException(callee.name(), i);
        const Operand parameter = operandOf(*parameters[i]);
        emitMov(parameter, operandOf(*call.operand(i + 1)));
    }
    emitCall(info.label);
    if (!call.type()->isVoid()) emitMov(operandOf(call), info.result);
    // A pointer parameter is copied in and back out, so what the callee stored there reaches the
    // caller after the call. If one variable is passed twice, the value of the later parameter
    // remains.
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i]->type()->isPointer()) emitMov(operandOf(*call.operand(i + 1)), operandOf(*parameters[i]));
}

// No record leaves the function here: control falls through to its end.
void IRtoSM4Instruction::translateReturn(const Instruction& ret) {
    if (ret.arity() == 0) return;
    TARN_CHECK(ret.arity() == 1, "false && \"Invalid arguments to ret\"");
    const ir::Value& value = *ret.operand(0);
    const Operand result = operandOf(value);

    // A called function puts its value in the register that translateCall reads. A special entry
    // function registers an output instead, which emitOutputStores fills later.
    if (const auto info = m_functionInfos.find(m_pFunction); info != m_functionInfos.end()) {
        emitMov(info->second.result, result);
    } else if (isSpecialFunctionName(m_pFunction->name())) {
        const ir::Type& type = *value.type();
        TARN_CHECK(!type.isMatrix() && !type.isArray() && !type.isVoid(),
                   "!pRetVal->type()->isMatrix() && !pRetVal->type()->isArray() && !pRetVal->type()->isVoid()");
        m_outputRegMap.emplace_back(registerOf(addOutput(value.id().fullName() + returnValueSuffix, type)), result);
    }
}

}  // namespace Tarn::DazedIdarodar
