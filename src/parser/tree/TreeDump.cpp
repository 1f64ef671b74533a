/*
 * Renders a syntax tree as indented text, with source position, operator label and, where one is
 * shown, the type. `TreeWriter` recurses from `write`: it prints a node's own lines and then its
 * children one level deeper, except that selections and loops print their parts under headings.
 * Labels come from a table searched by operator and node class. The text is built in memory before
 * it goes to a stream, and the entry points differ in whether diagnostics from the walk are kept
 * or dropped.
 */
#include "parser/tree/TreeDump.h"

#include <algorithm>
#include <ostream>

#include "common/NumberText.h"
#include "parser/tree/Traverser.h"

namespace Tarn::DazedIdarodar {

namespace {

// One bit each, so that a label can name several classes: `kAggregate | kBinary` is 5, which
// matches a search for 1 or 4 but not for 2.
enum Carrier { kAggregate = 1, kUnary = 2, kBinary = 4 };

struct Label {
    TOperator op;
    int carriers;  ///< The node classes that may carry the operator.
    const char* text;
};

// The entries must follow the order of the enumerators of `TOperator`, whatever grouping looks
// neater, as the lookup is a binary search. An operator has one entry even if several classes
// carry it: `EOpAtan` is found for a unary node and for an aggregate. Texts may repeat, so a label
// alone need not tell which operator was printed.
constexpr Label kLabels[] = {
    {EOpSequence, kAggregate, "Sequence"},
    {EOpFunctionCall, kAggregate, "Function Call: "},
    {EOpFunction, kAggregate, "Function Definition: "},
    {EOpKernelFunction, kAggregate, "Kernel Function Definition: "},
    {EOpNeededFunction, kAggregate, "Needed Function Definition: "},
    {EOpChangedFunction, kAggregate, "Changed Function Definition: "},
    {EOpGeneratedFunction, kAggregate, "Generated Function Definition: "},
    {EOpEvaluateDependentsFunction, kAggregate, "Evaluate Dependents Function Definition: "},
    {EOpParameters, kAggregate, "Function Parameters: "},
    {EOpNegative, kUnary, "Negate value"},
    {EOpLogicalNot, kUnary, "Negate conditional"},
    {EOpPostIncrement, kUnary, "Post-Increment"},
    {EOpPostDecrement, kUnary, "Post-Decrement"},
    {EOpPreIncrement, kUnary, "Pre-Increment"},
    {EOpPreDecrement, kUnary, "Pre-Decrement"},
    {EOpConvIntToBool, kUnary, "Convert int to bool"},
    {EOpConvFloatToBool, kUnary, "Convert float to bool"},
    {EOpConvBoolToFloat, kUnary, "Convert bool to float"},
    {EOpConvIntToFloat, kUnary, "Convert int to float"},
    {EOpConvFloatToInt, kUnary, "Convert float to int"},
    {EOpConvBoolToInt, kUnary, "Convert bool to int"},
    {EOpVectorLogicalNot, kUnary, "Negate conditional"},
    {EOpConvSamplerToImageRef, kUnary, "Convert image to imageRef"},
    {EOpConvFloatVToRegion, kUnary, "Convert float4 to region"},
    {EOpAdd, kBinary, "add"},
    {EOpSub, kBinary, "subtract"},
    {EOpMul, kAggregate | kBinary, "component-wise multiply"},
    {EOpDiv, kBinary, "divide"},
    {EOpMod, kAggregate, "mod"},
    {EOpEqual, kBinary, "Compare Equal"},
    {EOpNotEqual, kBinary, "Compare Not Equal"},
    {EOpVectorEqual, kAggregate, "Equal"},
    {EOpVectorNotEqual, kAggregate, "NotEqual"},
    {EOpLessThan, kAggregate | kBinary, "Compare Less Than"},
    {EOpGreaterThan, kAggregate | kBinary, "Compare Greater Than"},
    {EOpLessThanEqual, kAggregate | kBinary, "Compare Less Than or Equal"},
    {EOpGreaterThanEqual, kAggregate | kBinary, "Compare Greater Than or Equal"},
    {EOpExpressionTuple, kAggregate, "Expression tuple"},
    {EOpVectorTimesScalar, kBinary, "vector-scale"},
    {EOpVectorTimesMatrix, kBinary, "vector-times-matrix"},
    {EOpMatrixTimesVector, kBinary, "matrix-times-vector"},
    {EOpMatrixTimesScalar, kBinary, "matrix-scale"},
    {EOpLogicalOr, kBinary, "logical-or"},
    {EOpLogicalXor, kBinary, "logical-xor"},
    {EOpLogicalAnd, kBinary, "logical-and"},
    {EOpIndexDirect, kBinary, "direct index"},
    {EOpIndexIndirect, kBinary, "indirect index"},
    {EOpIndexDirectStruct, kBinary, "direct index for structure"},
    {EOpVectorSwizzle, kBinary, "vector swizzle"},
    {EOpRadians, kUnary, "radians"},
    {EOpDegrees, kUnary, "degrees"},
    {EOpSin, kUnary, "sine"},
    {EOpCos, kUnary, "cosine"},
    {EOpTan, kUnary, "tangent"},
    {EOpAsin, kUnary, "arc sine"},
    {EOpAcos, kUnary, "arc cosine"},
    {EOpAtan, kAggregate | kUnary, "arc tangent"},
    {EOpPow, kAggregate, "pow"},
    {EOpExp, kUnary, "exp"},
    {EOpLog, kUnary, "log"},
    {EOpExp2, kUnary, "exp2"},
    {EOpLog2, kUnary, "log2"},
    {EOpSqrt, kUnary, "sqrt"},
    {EOpInverseSqrt, kUnary, "inverse sqrt"},
    {EOpAbs, kUnary, "Absolute value"},
    {EOpSign, kUnary, "Sign"},
    {EOpFloor, kUnary, "Floor"},
    {EOpCeil, kUnary, "Ceiling"},
    {EOpFract, kUnary, "Fraction"},
    {EOpMin, kAggregate, "min"},
    {EOpMax, kAggregate, "max"},
    {EOpClamp, kAggregate, "clamp"},
    {EOpMix, kAggregate, "mix"},
    {EOpStep, kAggregate, "step"},
    {EOpSmoothStep, kAggregate, "smoothStep"},
    {EOpLength, kUnary, "length"},
    {EOpDistance, kAggregate, "distance"},
    {EOpDot, kAggregate, "dot-product"},
    {EOpCross, kAggregate, "cross-product"},
    {EOpNormalize, kUnary, "normalize"},
    {EOpMatrixTimesMatrix, kBinary, "matrix-multiply"},
    {EOpAny, kUnary, "any"},
    {EOpAll, kUnary, "all"},
    {EOpDOD, kUnary, "dod"},
    {EOpPixelExtent, kUnary, "pixelSize"},
    {EOpPixelAspectRatio, kUnary, "pixelAspectRatio"},
    {EOpOutCoord, kAggregate, "outCoord"},
    {EOpSampleLinear, kAggregate, "sampleLinear"},
    {EOpSampleNearest, kAggregate, "sampleNearest"},
    {EOpNowhere, kAggregate, "nowhere"},
    {EOpEverywhere, kAggregate, "everywhere"},
    {EOpTransform, kAggregate, "transform"},
    {EOpUnion, kAggregate, "union"},
    {EOpIntersect, kAggregate, "intersect"},
    {EOpInset, kAggregate, "inset"},
    {EOpOutset, kAggregate, "outset"},
    {EOpBounds, kUnary, "bounds"},
    {EOpIsEmpty, kUnary, "isEmpty"},
    {EOpConstructInt, kAggregate, "Construct int"},
    {EOpConstructBool, kAggregate, "Construct bool"},
    {EOpConstructFloat, kAggregate, "Construct float"},
    {EOpConstructFloat2, kAggregate, "Construct float2"},
    {EOpConstructFloat3, kAggregate, "Construct float3"},
    {EOpConstructFloat4, kAggregate, "Construct float4"},
    {EOpConstructBool2, kAggregate, "Construct bool2"},
    {EOpConstructBool3, kAggregate, "Construct bool3"},
    {EOpConstructBool4, kAggregate, "Construct bool4"},
    {EOpConstructInt2, kAggregate, "Construct int2"},
    {EOpConstructInt3, kAggregate, "Construct int3"},
    {EOpConstructInt4, kAggregate, "Construct int4"},
    {EOpConstructFloat2x2, kAggregate, "Construct float2x2"},
    {EOpConstructFloat3x3, kAggregate, "Construct float3x3"},
    {EOpConstructFloat4x4, kAggregate, "Construct float4x4"},
    {EOpConstructStruct, kAggregate, "Construct structure"},
    {EOpConstructRegion, kAggregate, "Construct region"},
    {EOpAssign, kBinary, "move second child to first child"},
    {EOpAddAssign, kBinary, "add second child into first child"},
    {EOpSubAssign, kBinary, "subtract second child into first child"},
    {EOpMulAssign, kBinary, "multiply second child into first child"},
    {EOpVectorTimesMatrixAssign, kBinary, "matrix mult second child into first child"},
    {EOpVectorTimesScalarAssign, kBinary, "vector scale second child into first child"},
    {EOpMatrixTimesScalarAssign, kBinary, "matrix scale second child into first child"},
    {EOpMatrixTimesMatrixAssign, kBinary, "matrix mult second child into first child"},
    {EOpDivAssign, kBinary, "divide second child into first child"},
};
// Stops the build if a new entry is out of place. Two neighbouring entries for one operator would
// pass, but the search would find only the first, so the classes belong together in `carriers`.
static_assert(std::ranges::is_sorted(kLabels, {}, &Label::op));

const char* findLabel(TOperator op, Carrier carrier) {
    const Label* pLabel = std::ranges::lower_bound(kLabels, op, {}, &Label::op);
    // The search lands on the first entry not below `op`, so an operator without an entry gives
    // the next one or the end; the end must be ruled out before `pLabel` is read. An entry for
    // other classes counts as no label too.
    return pLabel != std::end(kLabels) && pLabel->op == op && (pLabel->carriers & carrier) ? pLabel->text : nullptr;
}

// Appends to a text and reports to diagnostics that the caller owns; both must outlive the writer,
// which holds references.
class TreeWriter {
public:
    TreeWriter(TarnString& text, Diagnostics& diagnostics) : text_(text), diagnostics_(diagnostics) {}

    void write(const TIntermNode& node, int depth) {
        // Selections and loops go first because they print headings between their children, which
        // the general path below does not do.
        if (const auto* pSelection = node.as<TIntermSelection>()) return writeSelection(*pSelection, depth);
        if (const auto* pLoop = node.as<TIntermLoop>()) return writeLoop(*pLoop, depth);
        writeOwnLines(node, depth);
        forEachChild(node, [&](const TIntermNode& child) { write(child, depth + 1); });
    }

private:
    void writeOwnLines(const TIntermNode& node, int depth) {
        if (const auto* pSymbol = node.as<TIntermSymbol>()) {
            typedLine(*pSymbol, depth, "'" + pSymbol->getName() + "'");
        } else if (const auto* pConstant = node.as<TIntermConstantUnion>()) {
            // One line per component: a constant float3 takes three lines, with the same position
            // and indent.
            for (int i = 0; i < pConstant->getType().getObjectSize(); ++i) writeValue(node, depth, pConstant->value(i));
        } else if (const auto* pBinary = node.as<TIntermBinary>()) {
            // A binary operator without a label is marked in the text and not reported, unlike the
            // unary and aggregate cases.
            const char* label = findLabel(pBinary->getOp(), kBinary);
            typedLine(*pBinary, depth, label ? label : "<unknown op>");
        } else if (const auto* pUnary = node.as<TIntermUnary>()) {
            typedLine(*pUnary, depth, requiredLabel(*pUnary, kUnary, "Bad unary op"));
        } else if (const auto* pAggregate = node.as<TIntermAggregate>()) {
            writeAggregate(*pAggregate, depth);
        } else {
            // `write` has dealt with selections and loops, and the tests above with the other
            // classes, so a branch is what remains. The dereference relies on that: a new node
            // class needs its own case before this one.
            writeBranch(*node.as<TIntermBranch>(), depth);
        }
    }

    void writeValue(const TIntermNode& node, int depth, constUnion value) {
        // The tag of the single value decides, not the type of the node.
        switch (value.getType()) {
            case EbtFloat: return line(node, depth, toGeneralText(value.getFloat()) + " (const float)");
            case EbtInt: return line(node, depth, toText(value.getInt()) + " (const int)");
            case EbtBool: return line(node, depth, value.getBool() ? "true (const bool)" : "false (const bool)");
            default: prefix(node, depth); reportError(diagnostics_, node.sourceLoc(), "Unknown constant");
        }
    }

    void writeAggregate(const TIntermAggregate& node, int depth) {
        const TOperator op = node.getOp();
        // Leaving early keeps a list without operator from being reported as a bad one; `write`
        // still prints its children, one level deeper.
        if (op == EOpNull) return;
        TarnString label = requiredLabel(node, kAggregate, "Bad aggregation op");
        if (op == EOpSequence || op == EOpExpressionTuple || op == EOpParameters) return line(node, depth, label);
        // Labels of calls and definitions end in a colon and a space, so a call of `blur` reads
        // `Function Call: blur` before its type.
        if (op == EOpFunctionCall || node.isFunctionDefinition()) label += node.getName();
        typedLine(node, depth, label);
    }

    void writeBranch(const TIntermBranch& node, int depth) {
        const TOperator op = node.getFlowOp();
        const TarnString name = op == EOpReturn     ? "Return"
                                : op == EOpBreak    ? "Break"
                                : op == EOpContinue ? "Continue"
                                                    : "Unknown Branch";
        // Only the presence of the expression is noted here; `write` prints the expression itself
        // on the lines below.
        line(node, depth, "Branch: " + name + (node.getExpression() ? " with expression" : ""));
    }

    void writeSelection(const TIntermSelection& node, int depth) {
        typedLine(node, depth, "Test condition and select");
        // Headings and parts share one depth: a selection at depth 2 puts both at depth 3. An `if`
        // without `else` gets no line for the false case, while a missing true case is spelled
        // out.
        part(node, depth + 1, node.getCondition().get(), "Condition");
        part(node, depth + 1, node.getTrueBlock().get(), "true case", "true case is null");
        part(node, depth + 1, node.getFalseBlock().get(), "false case");
    }

    void writeLoop(const TIntermLoop& node, int depth) {
        line(node, depth,
             node.testFirst() ? "Loop with condition tested first" : "Loop with condition not tested first");
        // The order matches `forEachChild`, also for a loop that runs its body before the test;
        // the first line tells the two kinds apart.
        part(node, depth + 1, node.getCondition().get(), "Loop Condition", "No loop condition");
        part(node, depth + 1, node.getBody().get(), "Loop Body", "No loop body");
        part(node, depth + 1, node.getTerminalExpression().get(), "Loop Terminal Expression");
    }

    /// A child under a heading of the same depth; for an absent child, the other heading if there is one.
    void part(const TIntermNode& parent, int depth, const TIntermNode* pChild, const char* heading,
              const char* absentHeading = nullptr) {
        // The heading carries the parent's position, since the child may be absent.
        if (pChild || absentHeading) line(parent, depth, pChild ? heading : absentHeading);
        if (pChild) write(*pChild, depth);
    }

    const char* requiredLabel(const TIntermOperator& node, Carrier carrier, const char* complaint) {
        const char* label = findLabel(node.getOp(), carrier);
        if (!label) reportError(diagnostics_, node.sourceLoc(), complaint);
        // The result is never null: after a report the label is empty, and the dump goes on with
        // the type and the children.
        return label ? label : "";
    }

    void prefix(const TIntermNode& node, int depth) {
        constexpr size_t kLineWidth = 4;
        const TSourceLoc loc = node.sourceLoc();
        // The mark is four characters wide like a padded line number, so columns stay aligned for
        // nodes without a location.
        const TarnString number = loc.line != 0 ? toText(loc.line) : "?   ";
        text_.append(toText(loc.inputStringId)).append(":");
        text_.append(kLineWidth - std::min(kLineWidth, number.size()), ' ').append(number).append(2 * depth, ' ');
    }

    void line(const TIntermNode& node, int depth, std::string_view text) {
        prefix(node, depth);
        text_.append(text).append("\n");
    }

    void typedLine(const TIntermTyped& node, int depth, std::string_view label) {
        prefix(node, depth);
        text_.append(label).append(" (").append(node.getCompleteString()).append(")\n");
    }

    TarnString& text_;
    Diagnostics& diagnostics_;
};

TarnString dump(const TIntermNodePtr& pRoot, Diagnostics& diagnostics) {
    TarnString text;
    // A null root gives an empty text, not an error.
    if (pRoot) TreeWriter(text, diagnostics).write(*pRoot, 0);
    return text;
}

}  // namespace

TarnString syntaxTreeText(const TIntermNodePtr& pRoot) {
    // Reports made during the walk are dropped with this local object; only the text is returned.
    Diagnostics ignored;
    return dump(pRoot, ignored);
}

std::ostream& printSyntaxTree(std::ostream& out, const TIntermNodePtr& pRoot) {
    return out << syntaxTreeText(pRoot);
}

// Unlike the two functions above, this one hands problems found during the walk to the caller's
// diagnostics.
void writeSyntaxTree(const TIntermNodePtr& pRoot, std::ostream& out, Diagnostics& diagnostics) {
    out << dump(pRoot, diagnostics);
}

}  // namespace Tarn::DazedIdarodar
