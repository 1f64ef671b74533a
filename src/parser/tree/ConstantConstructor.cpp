/*
 * Evaluates a constructor whose arguments are constants into a flat array of components. A walk
 * over the argument tree writes the constants one behind the other, going down into nested
 * constructors, and reports nodes of other kinds. For example, vec4(vec2(1.0), 2.0, 3.0) yields 1,
 * 1, 2, 3. All writes go through put(), which keeps them within the size of the result type.
 */
#include "parser/tree/SyntaxTreeBuilder.h"

namespace Tarn::DazedIdarodar {

namespace {

/// Copies the constant arguments of a constructor into the components of its result, and reports all other nodes.
class ConstructorEvaluator {
public:
    ConstructorEvaluator(ConstUnionArray& values, const TType& type, Diagnostics& diagnostics)
        : values_(values), type_(type), diagnostics_(diagnostics) {}

    bool failed() const { return bFailed_; }

    void evaluate(const TIntermNode& node) {
        switch (node.kind()) {
            case NodeKind::aggregate: return evaluateArguments(*node.as<TIntermAggregate>());
            case NodeKind::constantUnion: return copy(*node.as<TIntermConstantUnion>());
            // report() leaves bFailed_ alone, so this case and the constant binary below give an
            // error message without making failed() true.
            case NodeKind::symbol: return report(node, "Symbol Node found in constant constructor");
            case NodeKind::binary:
                if (node.as<TIntermBinary>()->getQualifier() == EvqConst) {
                    return report(node, "Binary Node found in constant constructor");
                }
                return fail(node, nonConstantMessage(""));
            case NodeKind::unary: return fail(node, nonConstantMessage("'"));
            case NodeKind::selection: return fail(node, "Selection Node found in constant constructor");
            case NodeKind::loop: return fail(node, "Loop Node found in constant constructor");
            case NodeKind::branch: return fail(node, "Branch Node found in constant constructor");
        }
    }

private:
    void evaluateArguments(const TIntermAggregate& call) {
        const bool bTuple = call.getOp() == EOpExpressionTuple;
        if (!call.isConstructor() && !bTuple) return fail(call, nonConstantMessage("'"));

        const TIntermSequence& arguments = call.getSequence();
        // An empty argument list counts as a failure but gives no message here.
        if (arguments.empty()) bFailed_ = true;
        if (arguments.size() == 1) {
            const auto* pConstant = arguments.front()->as<TIntermConstantUnion>();
            // The shape is that of this call and not of the whole result, so a nested vec2(1.0)
            // fills two components.
            if (pConstant && pConstant->getType().getObjectSize() == 1) {
                return spread(pConstant->value(), call.getType());
            }
        }
        for (const TIntermNodePtr& pArgument : arguments) {
            // The last operand of a comma expression counts: each one starts again at component 0,
            // so (1.0, 2.0) leaves 2.0.
            if (bTuple) next_ = 0;
            evaluate(*pArgument);
        }
    }

    /// A lone scalar fills a vector, or the diagonal of a matrix.
    void spread(constUnion scalar, const TType& shape) {
        // The diagonal elements of a matrix lie size + 1 apart: for size 3 the stride is 4, and of
        // the 9 components 0, 4 and 8 get the scalar. A vector's stride of 1 fills them all.
        const int stride = shape.isMatrix() ? shape.getNominalSize() + 1 : 1;
        for (int i = 0; i < shape.getObjectSize(); ++i) put(i % stride == 0 ? scalar : constUnion(0.0f));
    }

    void copy(const TIntermConstantUnion& constant) {
        for (int i = 0; i < constant.getType().getObjectSize(); ++i) put(constant.value(i));
    }

    void put(constUnion value) {
        // Surplus components are dropped, so a constant of three components given to a result of
        // two supplies its first two.
        if (next_ < type_.getObjectSize()) values_[next_++] = value;
    }

    TarnString nonConstantMessage(const TarnString& quote) const {
        return "'constructor' : assigning non-constant to " + quote + type_.getCompleteString() + quote;
    }

    void report(const TIntermNode& node, TarnString message) {
        reportError(diagnostics_, node.sourceLoc(), std::move(message));
    }

    void fail(const TIntermNode& node, TarnString message) {
        report(node, std::move(message));
        bFailed_ = true;
    }

    ConstUnionArray& values_;
    const TType& type_;
    Diagnostics& diagnostics_;
    // The next component to write; it runs on across nested constructors.
    int next_ = 0;
    bool bFailed_ = false;
};

}  // namespace

// Returns true on failure, and false for a null constructor, which leaves the values untouched.
// pValues must not be null and needs room for type.getObjectSize() components, because put()
// checks against the type and not the array.
bool evaluateConstantConstructor(SyntaxTreeBuilder& builder, const TIntermNodePtr& pConstructor,
                                 const ConstUnionArrayPtr& pValues, const TType& type) {
    if (!pConstructor) return false;
    ConstructorEvaluator evaluator(*pValues, type, builder.diagnostics());
    evaluator.evaluate(*pConstructor);
    return evaluator.failed();
}

}  // namespace Tarn::DazedIdarodar
