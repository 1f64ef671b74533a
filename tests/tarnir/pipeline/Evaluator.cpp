/*
 * Runs a function of an IR module by interpretation, so that tests can compare numbers instead of
 * listings. Every value is a flat list of numbers held through a shared pointer, and sharing that
 * pointer is how memory is modelled. evaluate gives each global its storage, and an Activation
 * then walks from block to block, recording the result of each instruction. Calls create a nested
 * Activation over the same globals. When the outermost function is done, the contents of the
 * storage are copied back for the caller.
 */
#include "Evaluator.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>

#include "tarnir/model/Model.h"

namespace Tarn::Test {
namespace {

using namespace DazedIdarodar::ir;
using enum Instruction::Opcode;

/// Pointers and arrays share their components; every other value has its own.
using Datum = std::shared_ptr<Components>;

Datum datum(Components components) {
    return std::make_shared<Components>(std::move(components));
}

// Counts the numbers in a value, so [2 x float-3] has 6. A pointer counts as its target, which
// lets Alloc size its storage from its own result type. Scalars, images and regions count as 1.
std::size_t sizeOf(const TypePtr& pType) {
    if (const auto* pVector = as<VectorType>(pType)) return pVector->vectorDim();
    if (const auto* pMatrix = as<MatrixType>(pType)) return pMatrix->columnDim() * pMatrix->rowDim();
    if (const auto* pArray = as<ArrayType>(pType)) return pArray->arrayDim() * sizeOf(pArray->elementType());
    if (const auto* pPointer = as<PointerType>(pType)) return sizeOf(pPointer->targetType());
    return 1;
}

double numberOf(const AtomicValuePtr& pValue) {
    if (pValue->type()->isAtomicFloat()) return pValue->getFloat();
    return pValue->type()->isAtomicInt() ? pValue->getInt() : pValue->getBool();
}

// Matrices are flattened column by column: ((1, 2), (3, 4)) becomes 1, 2, 3, 4. The extraction and
// insertion of columns rely on this layout.
Components componentsOf(const ConstantValue* pConstant) {
    Components result;
    if (const auto* pAtomic = as<ConstantAtomicValue>(pConstant)) {
        result.push_back(numberOf(pAtomic->value()));
    } else if (const auto* pVector = as<ConstantVectorValue>(pConstant)) {
        for (const AtomicValuePtr& pElement : pVector->value()->elements()) result.push_back(numberOf(pElement));
    } else {
        for (const auto& column : as<ConstantMatrixValue>(pConstant)->value()->elements())
            result.insert(result.end(), column.begin(), column.end());
    }
    return result;
}

// Works on one component at a time. For an operation with one operand, a and b are the same
// number. Bools are 0 or 1, so their conversion to float changes nothing.
double arithmetic(const Instruction& instruction, double a, double b) {
    switch (instruction.opcode()) {
        case Assign:
        case Load:
        case IntToFloat:
        case BoolToFloat: return a;
        case FloatToInt: return std::trunc(a);
        case Increment: return a + 1;
        case Decrement: return a - 1;
        case Add: return a + b;
        case Subtract: return a - b;
        case Multiply: return a * b;
        case Max: return std::max(a, b);
        case LessThan: return a < b;
        case GreaterThan: return a > b;
        case Equals: return a == b;
        case NotEquals: return a != b;
        case And: return a != 0 && b != 0;
        case Or: return a != 0 || b != 0;
        case Divide:
            if (!instruction.type()->isAtomicInt()) return a / b;
            // The numbers are floating point, so a zero divisor would quietly give infinity or NaN
            // if it were not caught here. Otherwise the quotient is cut towards zero: -7 / 2 gives
            // -3.5 and then -3.
            if (b == 0) throw std::runtime_error("integer division by zero");
            return std::trunc(a / b);
        default: throw std::runtime_error("cannot evaluate " + std::string(instruction.mnemonic()));
    }
}

/// One activation of a function.
class Activation {
public:
    explicit Activation(const std::map<const Value*, Datum>& globals) : globals_(globals) {}

    Datum run(const Function& function, const std::vector<Datum>& arguments) {
        // An argument is bound and not copied, so a store through a pointer parameter reaches the
        // caller's variable.
        for (std::size_t i = 0; i < arguments.size(); ++i) define(*function.arguments()[i], arguments[i]);

        BasicBlockPtr pFrom;
        // Counts blocks entered, not instructions, and turns a loop that never ends into a
        // failure.
        int nStepsLeft = 100000;
        for (pNext_ = function.body()->firstBasicBlock(); pNext_;) {
            if (--nStepsLeft == 0) throw std::runtime_error("endless loop");
            // Clearing pNext_ first means that a block without a jump or branch ends the run.
            const BasicBlockPtr pBlock = std::exchange(pNext_, nullptr);
            enterPhiFunctions(*pBlock, pFrom);
            for (const ValuePtr& pOperation : pBlock->operations()) {
                if (const auto* pInstruction = as<Instruction>(pOperation))
                    define(*pInstruction, execute(*pInstruction));
            }
            pFrom = pBlock;
        }
        return result_;
    }

private:
    void define(const Value& value, const Datum& result) {
        // A result is filed under its object and its name, with the same storage behind both. A
        // name assigned again, as _LD_x is in a loop, then stands for the latest value. Void
        // instructions are not recorded, so their null result is never read.
        if (!value.type()->isVoid()) byObject_[&value] = byName_[value.id().name()] = result;
    }

    Datum read(const ValuePtr& pValue) const {
        if (const auto* pConstant = as<ConstantValue>(pValue)) return datum(componentsOf(pConstant));
        // An unresolved value refers to a variable by name, so it gets whatever was last defined
        // under that name.
        if (isa<UnresolvedValue>(pValue)) return byName_.at(pValue->id().name());
        if (isa<DeadValue>(pValue)) return datum({});
        return isa<VariableValue>(pValue) ? globals_.at(pValue.get()) : byObject_.at(pValue.get());
    }

    // All at once: one may be another's source.
    void enterPhiFunctions(const BasicBlock& block, const BasicBlockPtr& pFrom) {
        // The sources are all read before any phi function is defined. If x takes y and y takes x,
        // with x = 1 and y = 2, the result is x = 2 and y = 1; defining them one by one would give
        // 2 for both.
        std::vector<std::pair<const Value*, Datum>> arrivals;
        for (const ValuePtr& pOperation : block.operations()) {
            const auto* pPhi = as<PhiFunction>(pOperation);
            if (!pPhi) continue;
            const auto edge = std::ranges::find(pPhi->edges(), pFrom, &PhiEdge::sourceBlock);
            if (edge == pPhi->endEdges()) throw std::runtime_error("a phi function lacks an edge");
            arrivals.emplace_back(pPhi, read((*edge)->sourceValue()));
        }
        for (const auto& [pPhi, value] : arrivals) define(*pPhi, value);
    }

    Datum execute(const Instruction& instruction) {
        const auto in = [&](std::size_t i) { return read(instruction.operand(i)); };
        const auto target = [&](std::size_t i) { return as<BasicBlockValue>(instruction.operand(i))->targetBlock(); };

        switch (instruction.opcode()) {
            // These need no action of their own, because the jump that follows them in the block
            // decides where to go.
            case Break:
            case Continue:
            case InteriorReturn: break;
            case Jump: pNext_ = target(0); break;
            case Branch: pNext_ = target(in(0)->front() != 0 ? 1 : 2); break;
            case Return: result_ = instruction.arity() == 0 ? nullptr : in(0); break;
            // Copies the numbers into the existing storage. Replacing the pointer instead would
            // cut off everyone else who shares that storage.
            case Store: *in(1) = *in(0); break;
            case StoreArrayElement: overwrite(*in(1), *in(2), *in(0)); break;
            case Call: {
                std::vector<Datum> arguments;
                // Operand 0 is the function itself, so the arguments start at 1.
                for (std::size_t i = 1; i < instruction.arity(); ++i) arguments.push_back(in(i));
                return Activation(globals_).run(*as<FunctionPointerValue>(instruction.operand(0))->targetFunction(),
                                                arguments);
            }
            default: return datum(compute(instruction));
        }
        return nullptr;
    }

    // The index counts parts, not numbers: a part of 2 written at index 1 fills places 2 and 3.
    // Writing past the end throws.
    static void overwrite(Components& whole, const Components& index, const Components& part) {
        for (std::size_t i = 0; i < part.size(); ++i) whole.at(std::size_t(index.front()) * part.size() + i) = part[i];
    }

    Components compute(const Instruction& instruction) const {
        // Returns a copy, so the insertions below can change their result without touching the
        // operand.
        const auto in = [&](std::size_t i) { return *read(instruction.operand(i)); };
        Components result(sizeOf(instruction.type()));
        const auto each = [&](const std::function<double(std::size_t)>& component) {
            for (std::size_t i = 0; i < result.size(); ++i) result[i] = component(i);
            return result;
        };

        switch (instruction.opcode()) {
            case Alloc:
            // The result is still all zeros here, which makes fresh variables start at zero.
            case OutCoord: return result;
            case SampleLinear:
            // An image stands for one colour that is the same everywhere, so the coordinates are
            // ignored.
            case SampleNearest: return in(0);
            case Select: return in(in(0).front() != 0 ? 1 : 2);
            case SwizzleRHS: return each([&](std::size_t i) { return in(0).at(std::size_t(in(1)[i])); });
            case ExtractVectorElement:
            case ExtractMatrixColumn:
            case LoadArrayElement:
                // The result's own size is the stride: column 1 of a float-2-2 is places 2 and 3.
                return each([&](std::size_t i) { return in(0).at(std::size_t(in(1).front()) * result.size() + i); });
            case MakeFloatVector:
            case MakeIntVector:
            case MakeFloatMatrix:
                for (std::size_t i = 0; i < instruction.arity(); ++i) overwrite(result, {double(i)}, in(i));
                return result;
            case InsertVectorElement:
            case InsertMatrixColumn: overwrite(result = in(1), in(2), in(0)); return result;
            case SwizzleLHS:
                result = in(0);
                // With indices (2, 0) and new values (5, 6), component 2 becomes 5 and component 0
                // becomes 6, and the others keep their old values.
                for (std::size_t i = 0; i < in(1).size(); ++i) overwrite(result, {in(1)[i]}, {in(2)[i]});
                return result;
            default: {
                const Components a = in(0);
                const Components b = in(instruction.arity() - 1);
                // The remainder spreads a scalar over a vector: its size is 1, so i % 1 is 0 for
                // every component.
                return each([&](std::size_t i) { return arithmetic(instruction, a[i % a.size()], b[i % b.size()]); });
            }
        }
    }

    // Held by reference and shared with nested activations, so the map must outlive them all.
    const std::map<const Value*, Datum>& globals_;
    std::map<const Value*, Datum> byObject_;
    std::map<TarnString, Datum> byName_;
    BasicBlockPtr pNext_;
    Datum result_;
};

}  // namespace

Globals evaluate(const ModulePtr& pModule, const char* functionName, Globals globals) {
    std::map<const Value*, Datum> storage;
    for (const VariableValuePtr& pGlobal : pModule->globals()) {
        // Numbers supplied by the caller are kept, and a global that was not supplied starts as
        // zeros of its type's size. An image gets a single zero, so one with more channels has to
        // be supplied.
        const auto entry = globals.try_emplace(pGlobal->id().name().c_str(), sizeOf(pGlobal->type())).first;
        storage[pGlobal.get()] = datum(entry->second);
    }
    // The function must exist in the module and take no arguments.
    Activation(storage).run(*pModule->findFunction(functionName), {});
    // Entries that match no global of the module are returned unchanged.
    for (const auto& [pGlobal, value] : storage) globals[pGlobal->id().name().c_str()] = *value;
    return globals;
}

}  // namespace Tarn::Test
