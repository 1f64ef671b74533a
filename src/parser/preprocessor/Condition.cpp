/*
 * Computes the value of a preprocessor condition by recursive precedence climbing over tokens from
 * the macro expander. evaluate takes one operand and folds in the infix operators that bind
 * tighter than its minimum; evaluateOperand deals with constants, parentheses, unary operators,
 * macro names and defined. Both share token_, a reference to the caller's token that serves as the
 * lookahead. An empty optional means that the problem has been reported, and it is passed up
 * without a second report.
 */
#include "parser/preprocessor/Condition.h"

#include <algorithm>
#include <cstdint>

namespace Tarn::DazedIdarodar {
namespace {

/// Operators work in 64 bits, where none can overflow or trap; narrowing the result wraps it around.
using Wide = int64_t;

// Keeps shift counts within 0 to 31: 1 << 33 shifts by 1 and gives 2, and a count of -1 shifts by
// 31.
constexpr Wide kShiftCountMask = 31;
// Higher than every infix precedence, so an operand read at this level takes in no infix operator:
// in -2 + 3 the minus applies to 2 alone, and the result is 1.
constexpr int kUnaryPrecedence = 12;

struct ConditionOperator {
    int code;
    int precedence;
    Wide (*apply)(Wide, Wide);
};

// A higher precedence binds tighter. The division and remainder entries rely on
// ConditionEvaluator::apply to keep a zero divisor away from them.
constexpr ConditionOperator kInfixOperators[] = {
    {PpOr, 2, [](Wide a, Wide b) -> Wide { return a || b; }},
    {PpAnd, 3, [](Wide a, Wide b) -> Wide { return a && b; }},
    {'|', 4, [](Wide a, Wide b) { return a | b; }},
    {'^', 5, [](Wide a, Wide b) { return a ^ b; }},
    {'&', 6, [](Wide a, Wide b) { return a & b; }},
    {PpEqual, 7, [](Wide a, Wide b) -> Wide { return a == b; }},
    {PpNotEqual, 7, [](Wide a, Wide b) -> Wide { return a != b; }},
    {'>', 8, [](Wide a, Wide b) -> Wide { return a > b; }},
    {PpGreaterEqual, 8, [](Wide a, Wide b) -> Wide { return a >= b; }},
    {'<', 8, [](Wide a, Wide b) -> Wide { return a < b; }},
    {PpLessEqual, 8, [](Wide a, Wide b) -> Wide { return a <= b; }},
    {PpShiftLeft, 9, [](Wide a, Wide b) { return a << (b & kShiftCountMask); }},
    {PpShiftRight, 9, [](Wide a, Wide b) { return a >> (b & kShiftCountMask); }},
    {'+', 10, [](Wide a, Wide b) { return a + b; }},
    {'-', 10, [](Wide a, Wide b) { return a - b; }},
    {'*', 11, [](Wide a, Wide b) { return a * b; }},
    {'/', 11, [](Wide a, Wide b) { return a / b; }},
    {'%', 11, [](Wide a, Wide b) { return a % b; }},
};

struct UnaryOperator {
    int code;
    Wide (*apply)(Wide);
};

// Plus and minus are in both tables. Position tells them apart: this one is searched where an
// operand is due, the infix one behind an operand.
constexpr UnaryOperator kUnaryOperators[] = {
    {'+', [](Wide a) { return a; }},
    {'-', [](Wide a) { return -a; }},
    {'~', [](Wide a) { return ~a; }},
    {'!', [](Wide a) -> Wide { return !a; }},
};

template <class Operator, size_t N>
const Operator* findOperator(const Operator (&table)[N], int code) {
    const Operator* pFound = std::ranges::find(table, code, &Operator::code);
    return pFound == std::end(table) ? nullptr : pFound;
}

/// A precedence-climbing evaluator. Both operands of || and && are always evaluated.
class ConditionEvaluator {
public:
    ConditionEvaluator(PreprocessorContext& context, MacroExpander& input, PreprocessorToken& token)
        : context_(context), input_(input), token_(token) {}

    std::optional<int> evaluate(int minimumPrecedence, int depth) {
        // Bounds the recursion through parentheses, unary operators and right operands. A chain
        // such as 1 + 1 + 1 is folded by the loop below and gets no deeper with its length.
        if (depth > kMaxPreprocessorDepth) return fail("#if expression nested too deeply");

        std::optional<int> left = evaluateOperand(depth);
        while (left) {
            const ConditionOperator* pOperator = findOperator(kInfixOperators, token_.code);
            // Stopping at equal precedence makes operators group to the left: in 10 - 4 - 3 the
            // right operand of the first minus ends at the second, so the result is 6 - 3 = 3.
            if (!pOperator || pOperator->precedence <= minimumPrecedence) break;
            advance();
            const std::optional<int> right = evaluate(pOperator->precedence, depth + 1);
            if (!right) return std::nullopt;
            left = apply(*pOperator, *left, *right);
        }
        return left;
    }

private:
    void advance() { token_ = input_.scan(); }

    bool accept(int code) {
        if (token_.code != code) return false;
        advance();
        return true;
    }

    // A problem is the directive's line's, though it may show only once its newline has been read.
    std::nullopt_t fail(std::string_view reason = "incorrect preprocessor directive") {
        context_.reportSyntaxError(context_.locOfLine(token_), reason);
        return std::nullopt;
    }

    int apply(const ConditionOperator& infix, int left, int right) {
        // Tested before the table is used, as the division itself would trap. The result 0 lets
        // evaluation go on after the report.
        if (right == 0 && (infix.code == '/' || infix.code == '%')) {
            context_.reportSyntaxError(context_.locOfLine(token_), "attempted division by zero");
            return 0;
        }
        // The lowest int divided by -1 is 2147483648 in 64 bits and becomes the lowest int again
        // here.
        return static_cast<int>(infix.apply(left, right));
    }

    std::optional<int> evaluateOperand(int depth) {
        // A loop, because the first token of an expansion may be another macro name. The test for
        // defined comes before expansion, so that word is not treated as a macro.
        for (; token_.code == PpIdentifier; advance()) {
            if (token_.atom == AtomDefined) return evaluateDefined();
            if (!input_.macroExpand(token_.atom, /*bUndefinedAsZero=*/true)) return fail();
        }

        // A copy, since accept overwrites token_ when it matches.
        const PreprocessorToken first = token_;
        if (accept(PpIntConstant)) return first.intValue;
        if (accept('(')) {
            const std::optional<int> value = evaluate(0, depth + 1);
            if (value && !accept(')')) return fail();
            return value;
        }

        const UnaryOperator* pOperator = findOperator(kUnaryOperators, first.code);
        if (!pOperator) return fail();
        advance();
        const std::optional<int> operand = evaluate(kUnaryPrecedence, depth + 1);
        if (!operand) return std::nullopt;
        return static_cast<int>(pOperator->apply(*operand));
    }

    std::optional<int> evaluateDefined() {
        advance();
        const bool bParenthesized = accept('(');
        // Saved before accept moves on. The name is looked up and not expanded, so a macro with an
        // empty body still counts as defined.
        const Atom name = token_.atom;
        if (!accept(PpIdentifier) || (bParenthesized && !accept(')'))) return fail();
        return input_.lookUp(name) != nullptr;
    }

    PreprocessorContext& context_;
    MacroExpander& input_;
    PreprocessorToken& token_;
};

}  // namespace

std::optional<int> evaluateCondition(PreprocessorContext& context, MacroExpander& input, PreprocessorToken& token) {
    return ConditionEvaluator(context, input, token).evaluate(0, 0);
}

}  // namespace Tarn::DazedIdarodar
