#include "tarnir/passes/SSAConstruction.h"

#include <algorithm>
#include <ranges>
#include <string_view>

#include "tarnir/model/Model.h"
#include "tarnir/passes/DominatorTree.h"

namespace Tarn::DazedIdarodar::ir {
namespace {

bool isTrackedValue(const ValuePtr& pValue) {
    return !pValue->type()->isVoid() &&
           (isa<Instruction>(pValue) || isa<UnresolvedValue>(pValue) || isa<VariableValue>(pValue));
}

/// Cytron's construction, pruned: a name gets a phi function only where it is live. Semi-pruned placement would give
/// each value of a nested selection a phi function at every enclosing join, a number that grows with the square of
/// the depth.
class SSABuilder {
public:
    explicit SSABuilder(const FunctionPtr& pFunction)
        : pFunction_(pFunction),
          pModule_(pFunction->parentModule()),
          tree_(computeDominatorTree(*pFunction)),
          blocks_(tree_.size()) {}

    void run() {
        if (tree_.empty()) return;
        collectGlobalNames();
        placePhiFunctions();
        resolveReads();
        insertPhiFunctions();
        versionValues();
    }

private:
    struct Variable {
        /// Set once some block reads the variable before defining it.
        TypePtr pType;
        /// Ascending.
        TarnVector<std::size_t> definingBlocks;
        /// Those that read the variable before they define it, if they do.
        TarnVector<std::size_t> readingBlocks;
        /// The definition that reaches the point that `resolveReads` has come to.
        ValuePtr pCurrent;

        bool wasLastDefinedIn(std::size_t block) const {
            return !definingBlocks.empty() && definingBlocks.back() == block;
        }
    };

    struct Phi {
        Variable* pVariable;
        PhiFunctionPtr pFunction;
        /// One for each predecessor; null where the variable has no definition.
        ValueVector sources;
    };

    /// An edge into a block with phi functions.
    struct Inlet {
        std::size_t block;
        std::size_t position;
    };

    struct BlockState {
        TarnVector<Phi> phis;
        TarnVector<Inlet> feeds;
    };

    Variable& variableOf(const Value& value) { return variables_[value.id().name()]; }

    void collectGlobalNames() {
        for (std::size_t block = 0; block < tree_.size(); ++block) {
            for (const ValuePtr& pOperation : tree_[block].pBlock->operations()) {
                const auto* pInstruction = as<Instruction>(pOperation);
                TARN_CHECK(pInstruction, "pOp");
                for (const ValuePtr& pOperand : pInstruction->operands()) {
                    if (isTrackedValue(pOperand)) noteRead(*pOperand, block);
                }
                if (!isTrackedValue(pOperation)) continue;
                Variable& variable = variableOf(*pOperation);
                if (!variable.wasLastDefinedIn(block)) variable.definingBlocks.push_back(block);
            }
        }
    }

    void noteRead(const Value& operand, std::size_t block) {
        Variable& variable = variableOf(operand);
        if (variable.wasLastDefinedIn(block)) return;
        if (variable.readingBlocks.empty() || variable.readingBlocks.back() != block)
            variable.readingBlocks.push_back(block);
        if (!variable.pType) {
            variable.pType = operand.type();
            globalNames_.push_back(operand.id().name());
        }
        TARN_CHECK(*variable.pType == *operand.type(), "*(variableTypes[y]) == *(pOperand->type())");
    }

    /// At the iterated dominance frontier of each name's definitions, where the name is live.
    void placePhiFunctions() {
        std::ranges::sort(globalNames_);
        // Each block is marked with the variable that was last found live in it or that last reached it.
        TarnVector<const Variable*> liveIn(tree_.size()), reached(tree_.size());
        for (const std::string_view name : globalNames_) {
            Variable& variable = variables_[name];
            markLiveBlocks(variable, liveIn);
            TarnVector<std::size_t> pending = std::move(variable.definingBlocks);
            while (!pending.empty()) {
                const DominatorNode& definer = tree_[pending.back()];
                pending.pop_back();
                for (const std::size_t join : definer.frontier) {
                    if (reached[join] == &variable) continue;
                    reached[join] = &variable;
                    if (liveIn[join] == &variable) addPhi(join, name, variable);
                    pending.push_back(join);
                }
            }
        }
    }

    /// A variable is live on entry to a block that reads it first, and to each block that leads to one of those
    /// without defining it.
    void markLiveBlocks(const Variable& variable, TarnVector<const Variable*>& liveIn) const {
        TarnVector<std::size_t> pending = variable.readingBlocks;
        for (const std::size_t block : pending) liveIn[block] = &variable;
        while (!pending.empty()) {
            const std::size_t block = pending.back();
            pending.pop_back();
            for (const std::size_t predecessor : tree_[block].predecessors) {
                if (liveIn[predecessor] == &variable ||
                    std::ranges::binary_search(variable.definingBlocks, predecessor))
                    continue;
                liveIn[predecessor] = &variable;
                pending.push_back(predecessor);
            }
        }
    }

    void addPhi(std::size_t block, std::string_view name, Variable& variable) {
        const DominatorNode& node = tree_[block];
        TarnVector<Phi>& phis = blocks_[block].phis;
        if (phis.empty()) {
            for (std::size_t i = 0; i < node.predecessors.size(); ++i)
                blocks_[node.predecessors[i]].feeds.push_back({block, i});
        }
        phis.push_back({&variable, PhiFunction::create(TarnString(name), variable.pType, node.pBlock),
                        ValueVector(node.predecessors.size())});
    }

    /// Walks down the dominator tree, so that exactly the definitions of a block's dominators are current in it.
    void resolveReads() {
        for (const ArgumentPtr& pArgument : pFunction_->arguments() | std::views::reverse) define(pArgument);

        struct Visit {
            std::size_t block;
            std::size_t nInheritedDefinitions;
        };
        for (TarnVector<Visit> pending{{0, hidden_.size()}}; !pending.empty();) {
            const Visit visit = pending.back();
            pending.pop_back();
            for (; hidden_.size() > visit.nInheritedDefinitions; hidden_.pop_back())
                hidden_.back().first->pCurrent = std::move(hidden_.back().second);

            resolveBlock(visit.block);
            for (const std::size_t child : tree_[visit.block].children) pending.push_back({child, hidden_.size()});
        }
    }

    void resolveBlock(std::size_t block) {
        for (const Phi& phi : blocks_[block].phis) define(phi.pFunction);
        for (const ValuePtr& pOperation : tree_[block].pBlock->operations()) {
            resolveOperands(*as<Instruction>(pOperation));
            if (isTrackedValue(pOperation)) define(pOperation);
        }
        for (const Inlet& inlet : blocks_[block].feeds) {
            for (Phi& phi : blocks_[inlet.block].phis)
                phi.sources[inlet.position] = findReachingDefinition(*phi.pVariable, phi.pFunction->id().name());
        }
    }

    void resolveOperands(Instruction& instruction) {
        for (std::size_t i = 0; i < instruction.arity(); ++i) {
            const auto* pRead = as<UnresolvedValue>(instruction.operand(i));
            if (!pRead) continue;
            ValuePtr pDefinition = findReachingDefinition(variableOf(*pRead), pRead->id().name());
            TARN_CHECK(pDefinition, "pResolvedOperand");
            instruction.setOperand(i, std::move(pDefinition));
        }
    }

    void define(const ValuePtr& pDefinition) {
        Variable& variable = variableOf(*pDefinition);
        hidden_.emplace_back(&variable, std::exchange(variable.pCurrent, pDefinition));
    }

    ValuePtr findReachingDefinition(const Variable& variable, const TarnString& name) const {
        return variable.pCurrent ? variable.pCurrent : pModule_->lookupGlobal(name);
    }

    /// At the front of their blocks, last name first.
    void insertPhiFunctions() {
        for (std::size_t block = 0; block < tree_.size(); ++block) {
            if (blocks_[block].phis.empty()) continue;
            const DominatorNode& node = tree_[block];
            ValueVector operations;
            for (const Phi& phi : blocks_[block].phis | std::views::reverse) {
                addPhiEdges(phi, node);
                operations.push_back(phi.pFunction);
            }
            operations.insert(operations.end(), node.pBlock->beginOperations(), node.pBlock->endOperations());
            node.pBlock->setOperations(std::move(operations));
        }
    }

    void addPhiEdges(const Phi& phi, const DominatorNode& node) const {
        for (std::size_t i = 0; i < phi.sources.size(); ++i) {
            const ValuePtr pSource =
                phi.sources[i] ? phi.sources[i] : DeadValue::create(phi.pFunction->type(), pFunction_);
            phi.pFunction->addEdge(PhiEdge::create(pSource, tree_[node.predecessors[i]].pBlock, pFunction_));
        }
    }

    void versionValues() const {
        const auto version = [this](Value& value) {
            value.setId(pFunction_->generateIdentifier(value.id().name(), /*versioned=*/true, /*unique=*/false));
        };
        for (const ArgumentPtr& pArgument : pFunction_->arguments()) version(*pArgument);
        for (const DominatorNode& node : tree_) {
            for (const ValuePtr& pOperation : node.pBlock->operations()) {
                if (!pOperation->type()->isVoid()) version(*pOperation);
            }
        }
    }

    FunctionPtr pFunction_;
    ModulePtr pModule_;
    DominatorTree tree_;
    TarnVector<BlockState> blocks_;
    // The names are views of the values' identifiers, which stay as they are until `versionValues`.
    TarnHashMap<std::string_view, Variable> variables_;
    TarnVector<std::string_view> globalNames_;
    /// For each definition in force, its variable and the definition that it hides.
    TarnVector<std::pair<Variable*, ValuePtr>> hidden_;
};

}  // namespace

void convertFunctionToSSA(const FunctionPtr& pFunction) {
    SSABuilder(pFunction).run();
}

void Function::convertToSSAForm() {
    convertFunctionToSSA(shared_from_this());
}

void Module::convertToSSAForm() {
    for (const VariableValuePtr& pGlobal : globals_)
        pGlobal->setId(scope_.generateIdentifier(pGlobal->id().name(), /*versioned=*/true, /*unique=*/false));
    for (const FunctionPtr& pFunction : functions_) convertFunctionToSSA(pFunction);
    calculateUses();
    addTransformationToProfile(VKIRConstants::ssaReduction_);
}

}  // namespace Tarn::DazedIdarodar::ir
