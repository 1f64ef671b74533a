#include "concatenation/SampleTreatment.h"

#include <algorithm>

#include "concatenation/ConcatenateUtils.h"
#include "concatenation/PrependCode.h"
#include "parser/tree/Traverser.h"

namespace Tarn::DazedIdarodar {
namespace {

bool needsTreatment(const TIntermTyped& node) {
    return isSamplingCall(node) && node.getNominalSize() == PrependCode::kChannels;
}

/// What some code does besides giving a value.
class Effects {
public:
    Effects() = default;
    explicit Effects(TIntermNode& root) {
        forEachNode<TIntermNode>(root, [this](TIntermNode& node) { add(node); });
    }

    /// Adds what the node itself does, once its operands have been evaluated.
    void add(TIntermNode& node) {
        if (const auto* pSymbol = node.as<TIntermSymbol>()) used_.insert(keyOf(*pSymbol));
        const auto* pOperator = node.as<TIntermOperator>();
        if (!pOperator) return;

        const TOperator op = pOperator->getOp();
        if (pOperator->isAssignment()) addTarget(*node.as<TIntermBinary>()->getLeft());
        if (pOperator->isIncrementOrDecrement()) addTarget(node);
        if (op == EOpFunctionCall) addCall(*node.as<TIntermAggregate>());
        if (op == EOpDiv && pOperator->getBasicType() == EbtInt) bMayFail_ = true;
    }

    /// Whether the code may run where it would not have.
    bool isHarmless() const { return written_.empty() && !bMayFail_; }

    bool commutesWith(const Effects& other) const {
        const auto isIn = [](const Variables& variables) { return [&](int key) { return variables.contains(key); }; };
        return std::ranges::none_of(written_, isIn(other.used_)) && std::ranges::none_of(used_, isIn(other.written_));
    }

private:
    using Variables = TarnHashSet<int>;

    /// Stands for all the variables that a function can write without being passed them.
    static constexpr int kWritableGlobals = -1;

    static int keyOf(const TIntermSymbol& symbol) {
        const bool bGlobal = symbol.getQualifier() == EvqGlobal || symbol.getQualifier() == EvqGlobalOutput;
        return bGlobal ? kWritableGlobals : symbol.getId();
    }

    void addTarget(TIntermNode& target) {
        forEachNode<TIntermSymbol>(target, [this](const TIntermSymbol& symbol) { written_.insert(keyOf(symbol)); });
    }

    void addCall(const TIntermAggregate& call) {
        used_.insert(kWritableGlobals);
        written_.insert(kWritableGlobals);
        const TarnVector<TQualifier>& directions = call.getQualifierList();
        for (std::size_t i = 0; i < directions.size(); ++i) {
            if (directions[i] == EvqOut || directions[i] == EvqInOut) addTarget(*call.getSequence()[i]);
        }
    }

    Variables used_;  ///< Read or written.
    Variables written_;
    bool bMayFail_ = false;  ///< It divides integers, perhaps by zero.
};

/// How often an expression is evaluated when its statement runs.
enum class Frequency { once, atMostOnce, repeatedly };

/// Whether the operands after the first may be skipped.
bool shortCircuits(const TIntermTyped& node) {
    const auto* pBinary = node.as<TIntermBinary>();
    return pBinary ? pBinary->getOp() == EOpLogicalAnd || pBinary->getOp() == EOpLogicalOr
                   : node.kind() == NodeKind::selection;
}

/// Treats the samples of one expression, in the order of evaluation.
class ExpressionRewriter {
public:
    /// The samples that can be moved are appended to `above`.
    ExpressionRewriter(PrependCode& code, TIntermSequence& above) : code_(code), above_(above) {}

    TIntermTypedPtr rewrite(const TIntermTypedPtr& pNode, Frequency frequency = Frequency::once) {
        if (!pNode) return nullptr;
        const bool bSample = needsTreatment(*pNode);
        if (bSample && canHoist(*pNode, frequency)) {
            ExpressionRewriter(code_, above_).rewriteOperands(*pNode, Frequency::once);
            return code_.treatInVariable(pNode, above_);
        }
        rewriteOperands(*pNode, frequency);
        earlier_.add(*pNode);
        return bSample ? code_.treatInCall(pNode) : pNode;
    }

private:
    void rewriteOperands(TIntermTyped& node, Frequency frequency) {
        replaceChildren(node, [&](const TIntermTypedPtr& pOperand) {
            TIntermTypedPtr pRewritten = rewrite(pOperand, frequency);
            if (shortCircuits(node)) frequency = std::max(frequency, Frequency::atMostOnce);
            return pRewritten;
        });
    }

    bool canHoist(TIntermNode& sample, Frequency frequency) const {
        if (frequency == Frequency::repeatedly) return false;
        const Effects effects(sample);
        return effects.commutesWith(earlier_) && (frequency == Frequency::once || effects.isHarmless());
    }

    PrependCode& code_;
    TIntermSequence& above_;
    Effects earlier_;  ///< Of all that has been passed and left in place: what a hoisted sample would overtake.
};

TIntermNodePtr rewriteNested(const TIntermNodePtr& pStatement, PrependCode& code);

/// Appends the rewritten statement to the block, after whatever has been hoisted from it.
void appendRewritten(TIntermNodePtr pStatement, TIntermSequence& block, PrependCode& code) {
    ExpressionRewriter expressions(code, block);
    if (isAggregateWithOp(pStatement, EOpSequence)) {
        insertPrependCodeInSequence(pStatement->as<TIntermAggregate>()->getSequence(), code);
    } else if (auto* pLoop = pStatement->as<TIntermLoop>()) {
        pLoop->setCondition(expressions.rewrite(pLoop->getCondition(), Frequency::repeatedly));
        pLoop->setTerminalExpression(expressions.rewrite(pLoop->getTerminalExpression(), Frequency::repeatedly));
        pLoop->setBody(rewriteNested(pLoop->getBody(), code));
    } else if (auto* pIf = pStatement->as<TIntermSelection>(); pIf && pIf->getBasicType() == EbtVoid) {
        pIf->setCondition(expressions.rewrite(pIf->getCondition()));
        pIf->setTrueBlock(rewriteNested(pIf->getTrueBlock(), code));
        pIf->setFalseBlock(rewriteNested(pIf->getFalseBlock(), code));
    } else if (auto* pBranch = pStatement->as<TIntermBranch>()) {
        pBranch->setExpression(expressions.rewrite(pBranch->getExpression()));
    } else {
        pStatement = expressions.rewrite(castNodeToTyped(pStatement));
    }
    block.push_back(std::move(pStatement));
}

/// Rewrites the body of a loop or a branch of an `if`, which becomes a block if it grows.
TIntermNodePtr rewriteNested(const TIntermNodePtr& pStatement, PrependCode& code) {
    if (!pStatement) return nullptr;
    TIntermSequence block;
    appendRewritten(pStatement, block, code);
    if (block.size() == 1) return block.front();
    return makeAggregate(EOpSequence, std::move(block));
}

}  // namespace

void insertPrependCodeInSequence(TIntermSequence& statements, PrependCode& code) {
    for (const TIntermNodePtr& pStatement : std::exchange(statements, {}))
        appendRewritten(pStatement, statements, code);
}

}  // namespace Tarn::DazedIdarodar
