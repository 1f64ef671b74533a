/*
 * Reads operation lines into instructions and phi functions, and binds their operands to values as
 * far as the text read so far allows. Results enter two tables, by name and by full identifier,
 * which later lines consult. Block references, phi edges and reads of arguments are also kept in
 * lists, because text further down can settle or change them. The three binding passes work
 * through those lists and must wait until all lines of the function are read. Callees are handed
 * to the caller through `callees_`.
 */
#include "tarnir/text/reader/OperationReader.h"

#include <algorithm>
#include <optional>

#include "tarnir/model/Model.h"
#include "tarnir/text/reader/LiteralReader.h"

namespace Tarn::DazedIdarodar::ir {
namespace {

using Words = VKIRConstants;

/// Whether a line may start with this word instead of with a result.
bool mayLackResult(std::string_view mnemonic) {
    using enum Instruction::Opcode;
    // An operation that can stand without a result must be listed here, or its mnemonic is read as
    // the name of a result and the line fails at the missing "=".
    constexpr Instruction::Opcode kResultless[] = {Branch, Jump,  Break, Continue,         InteriorReturn,
                                                   Return, Store, Call,  StoreArrayElement};
    return std::ranges::count(kResultless, mnemonic, Instruction::lookupMnemonic) != 0;
}

const BasicBlockPtr& blockNamed(const TarnString& name, const BlocksByName& blocks) {
    const auto found = blocks.find(name);
    TARN_CHECK(found != blocks.end(), "Dangling block reference");
    return found->second;
}

}  // namespace

// The tokenizer and `callees` are held by reference and must outlive the reader.
OperationReader::OperationReader(Tokenizer& tokens, const FunctionPtr& pFunction, TarnVector<PendingOperand>& callees)
    : tokens_(tokens), pFunction_(pFunction), pModule_(pFunction->parentModule()), callees_(callees) {}

ValuePtr OperationReader::deserializeInstruction() {
    // The definition test comes first, so a result that shares its name with a mnemonic is still
    // read as a result.
    const bool bHasResult = tokens_.atDefinition() || !mayLackResult(tokens_.peek());
    const Identifier id = bHasResult ? tokens_.deserializeIdentifier(pFunction_->name())
                                     : Identifier(pFunction_->name(), Words::anonVoidThrowawayId_);
    if (bHasResult) tokens_.expectToken("=");

    std::optional<Instruction::Opcode> opcode;
    // An empty opcode marks a phi function from here on.
    if (!tokens_.accept(Words::phiTag_)) opcode = Instruction::lookupOpcode(tokens_.getNextToken());
    Operands operands = deserializeOperands();
    const TypePtr pType = deserializeType(tokens_);
    skipUseCount(tokens_);

    const ValuePtr pOperation =
        opcode ? makeInstruction(*opcode, id, pType, std::move(operands)) : makePhi(id, pType, operands.values);
    // Defining comes last, so operands cannot see the result of their own line. If `x` is an
    // argument and the line assigns `x` from `x`, the operand binds to the argument, and
    // `unbindReassignedArguments` revisits it later. Operations without a result share one
    // throwaway name and must stay out of the tables.
    if (bHasResult) define(pOperation);
    return pOperation;
}

OperationReader::Operands OperationReader::deserializeOperands() {
    Operands operands;
    while (!tokens_.accept(":")) {
        TARN_CHECK(!tokens_.atEnd(), "s != TarnString()");
        if (tokens_.accept(",")) continue;
        if (tokens_.acceptForm(Words::functionTag_)) {
            // The index is taken before the push, so it is the position the placeholder is about
            // to get. A callee followed by two values gives index 0.
            operands.calleeIndices.push_back(operands.values.size());
            operands.values.push_back(UnresolvedValue::create(tokens_.name(), getVoidType(), pFunction_));
            tokens_.expectToken(")");
        } else {
            operands.values.push_back(deserializeOperand());
        }
    }
    return operands;
}

ValuePtr OperationReader::deserializeOperand() {
    if (tokens_.acceptForm(Words::constTag_)) return deserializeConstant(tokens_, pModule_);
    if (tokens_.acceptForm(Words::blockTag_)) return deserializeBlockRef();
    if (tokens_.acceptForm(Words::phiEdgeTag_)) return deserializePhiEdge();
    if (!tokens_.acceptForm(Words::typeTag_)) return resolveValue(tokens_.deserializeIdentifier(pFunction_->name()));
    const TypePtr pType = deserializeType(tokens_);
    tokens_.expectToken(")");
    return TypeValue::create(pType, pFunction_);
}

ValuePtr OperationReader::deserializeBlockRef() {
    // The target is null until `hookUpBlockRefs` fills it in. The operand and the list share one
    // object, so the instruction sees the block without being touched again.
    blockReferences_.push_back(BasicBlockValue::create(nullptr, tokens_.name(), pFunction_));
    tokens_.expectToken(")");
    return blockReferences_.back();
}

ValuePtr OperationReader::deserializePhiEdge() {
    const ValuePtr pSource = deserializePhiSource();
    tokens_.expectToken(",");
    // Only the name of the source block is known now; `resolvePhiEdges` sets the block itself.
    phiEdges_.push_back(PhiEdge::create(pSource, tokens_.name(), pFunction_));
    tokens_.expectToken(")");
    return phiEdges_.back();
}

ValuePtr OperationReader::deserializePhiSource() {
    if (tokens_.acceptForm(Words::constTag_)) return deserializeConstant(tokens_, pModule_);
    const Identifier id = tokens_.deserializeIdentifier(pFunction_->name());
    if (id.name() == Words::deadValueName_ && !id.isVersioned()) return DeadValue::create(getVoidType(), pFunction_);
    // Left unresolved even if the name is already defined, since a loop can feed a phi from a
    // definition below it.
    return UnresolvedValue::create(id, getVoidType(), pFunction_);
}

ValuePtr OperationReader::makePhi(const Identifier& id, const TypePtr& pType, const ValueVector& edges) const {
    const PhiFunctionPtr pPhi = PhiFunction::create(id, pType, pFunction_);
    for (const ValuePtr& pEdge : edges) {
        TARN_CHECK(isa<PhiEdge>(pEdge), "pEdge");
        pPhi->addEdge(asShared<PhiEdge>(pEdge));
    }
    return pPhi;
}

ValuePtr OperationReader::makeInstruction(Instruction::Opcode opcode, const Identifier& id, const TypePtr& pType,
                                          Operands operands) {
    const InstructionPtr pInstruction = Instruction::create(opcode, id, pType, std::move(operands.values), pFunction_);
    // Only `values` was moved from, so `calleeIndices` can still be read.
    for (const std::size_t i : operands.calleeIndices) callees_.push_back({pInstruction, i});
    for (std::size_t i = 0; i < pInstruction->arity(); ++i) {
        const ValuePtr& pOperand = pInstruction->operand(i);
        // A versioned read names one exact definition and can't be affected by later assignments,
        // so it is not recorded.
        if (isa<Argument>(pOperand) && !pOperand->id().isVersioned()) argumentReads_.push_back({pInstruction, i});
    }
    return pInstruction;
}

// All versions of a name must agree on one type: `x-1` and `x-2` share the type entry `x` but have
// separate entries in `results_`. If an identifier is defined twice, the first definition stays.
void OperationReader::define(const ValuePtr& pResult) {
    const TypePtr& pFirstType = resultTypes_.try_emplace(pResult->id().name(), pResult->type()).first->second;
    TARN_CHECK(*pResult->type() == *pFirstType, "*pInstructionType == *(i->second)");
    results_.try_emplace(pResult->id(), pResult);
}

// The global lookup ignores the version. Callers must check the result for null.
ValuePtr OperationReader::findDefinition(const Identifier& id) const {
    if (const auto result = results_.find(id); result != results_.end()) return result->second;
    const auto argument = std::ranges::find(pFunction_->arguments(), id, &Value::id);
    if (argument != pFunction_->endArguments()) return *argument;
    return pModule_->lookupGlobal(id.name());
}

// A versioned identifier must already be defined at this point in the text. For an unversioned
// one, results hide arguments and arguments hide globals.
ValuePtr OperationReader::resolveValue(const Identifier& id) const {
    if (id.isVersioned()) {
        const ValuePtr pDefinition = findDefinition(id);
        TARN_CHECK(pDefinition, "false");
        return pDefinition;
    }
    // Which of a name's definitions reaches an unversioned read is for SSA construction to say.
    if (const auto type = resultTypes_.find(id.name()); type != resultTypes_.end()) {
        // The placeholder carries the type recorded for the name, so the instruction has typed
        // operands before SSA construction.
        return UnresolvedValue::create(id, type->second, pFunction_);
    }
    for (const ArgumentPtr& pArgument : pFunction_->arguments()) {
        if (pArgument->id().name() == id.name()) return pArgument;
    }
    const ValuePtr pGlobal = pModule_->lookupGlobal(id.name());
    TARN_CHECK(pGlobal, "Unresolved identifier \"" + id.name() + '"');
    return pGlobal;
}

// `blocks` must hold every block that the function refers to, since an unknown name fails.
void OperationReader::hookUpBlockRefs(const BlocksByName& blocks) const {
    for (const auto& pReference : blockReferences_) {
        pReference->setTargetBlock(blockNamed(pReference->targetBlockName(), blocks));
    }
}

void OperationReader::resolvePhiEdges(const BlocksByName& blocks) const {
    for (const PhiEdgePtr& pEdge : phiEdges_) {
        // Constants and dead values were complete when read, so only their source block remains to
        // be set.
        if (isa<UnresolvedValue>(pEdge->sourceValue())) {
            const ValuePtr pSource = findDefinition(pEdge->sourceValue()->id());
            TARN_CHECK(pSource, "wasFound");
            pEdge->setSourceValue(pSource);
        }
        pEdge->setSourceBlock(blockNamed(pEdge->sourceBlockReference(), blocks));
    }
}

// In a loop, a definition further down can reach a read that came before it in the text.
void OperationReader::unbindReassignedArguments() const {
    for (const auto& [pInstruction, index] : argumentReads_) {
        const ValuePtr pArgument = pInstruction->operand(index);
        const auto type = resultTypes_.find(pArgument->id().name());
        // The read stays bound to the argument if no result took its name, or if the result of
        // that name has another type.
        if (type == resultTypes_.end() || *type->second != *pArgument->type()) continue;
        pInstruction->setOperand(index, UnresolvedValue::create(pArgument->id(), pArgument->type(), pFunction_));
    }
}

}  // namespace Tarn::DazedIdarodar::ir
