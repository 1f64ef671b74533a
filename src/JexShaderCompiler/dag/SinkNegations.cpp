// (-a) * (-b) becomes a * b, and (-a) * b becomes -(a * b) where the block computes that product anyway.

#include <algorithm>
#include <set>
#include <tuple>

#include "JexShaderCompiler/dag/DAGBuilderScalar.h"
#include "JexShaderCompiler/dag/DAGContainer.h"

namespace WGFShaderCompiler {
namespace {

// A single user that takes the high half rules out a wide integer product, because the rewrite
// changes the node for all its users.
bool passesNegationThrough(const ExpressionQuad& node) {
    if (node.opcode == QOP_MUL || node.opcode == QOP_DIV) return true;
    // The high half of a product does not simply change sign with a factor.
    return node.opcode == QOP_IMUL_WIDE &&
           std::ranges::none_of(node.users, [](const ExpressionQuad* user) { return user->opcode == QOP_IMUL_HIGH; });
}

// The kind of product decides which negation counts. The null test comes first, since an input
// need not have a source node.
bool isNegated(const ExpressionQuad& product, int i) {
    const QuadOpcode negation = product.opcode == QOP_IMUL_WIDE ? QOP_INEG : QOP_FNEG;
    return product.sources[i] && product.sources[i]->opcode == negation;
}

/// What two float products have in common if they differ only in sign.
auto magnitudeOf(const ExpressionQuad& product) {
    // Looks behind a negation, so that (-a) * b yields the same pair of factors as a * b.
    const auto factor = [&](int i) {
        const QuadOperand& operand = isNegated(product, i) ? product.sources[i]->operands[1] : product.operands[i];
        return std::pair(operand.location, operand.value());
    };
    // Sorting the factors lets a * b match b * a. Quotients keep their order, since a / b and b /
    // a are different values.
    if (product.opcode == QOP_MUL && factor(2) < factor(1)) return std::tuple(product.opcode, factor(2), factor(1));
    return std::tuple(product.opcode, factor(1), factor(2));
}

void dropNegation(ExpressionQuad& product, int i) {
    product.copyInput(i, *product.sources[i], 1);
}

}  // namespace

// The first pass cancels paired negations and collects the float products; the second needs that
// full collection, because a product's partner may come later in the block.
void CDAGBuilderScalar::sinkNegations(CDAGContainer& container) {
    const auto isNegation = [](const ExpressionQuad* node) {
        return node->opcode == QOP_FNEG || node->opcode == QOP_INEG;
    };
    if (std::ranges::none_of(container.nodes(), isNegation)) return;

    // A dead product must not count as a partner in the multiset below.
    container.removeDeadNodes();
    bool changed = false;
    std::vector<ExpressionQuad*> floatProducts;
    std::multiset<decltype(magnitudeOf(ExpressionQuad{}))> magnitudes;
    for (ExpressionQuad* node : container.nodes()) {
        if (!passesNegationThrough(*node)) continue;
        if (isNegated(*node, 1) && isNegated(*node, 2)) {
            dropNegation(*node, 1);
            dropNegation(*node, 2);
            changed = true;
        }
        // Integer products gain from paired negations only; they are never given a negated result.
        if (node->opcode == QOP_IMUL_WIDE) continue;
        floatProducts.push_back(node);
        magnitudes.insert(magnitudeOf(*node));
    }

    std::vector<bool> negatesResult(container.getNodeCount());
    for (ExpressionQuad* product : floatProducts) {
        const int negated = isNegated(*product, 1) ? 1 : isNegated(*product, 2) ? 2 : 0;
        // The product itself accounts for one match. Without a second one, the rewrite would only
        // trade a negated factor for a negated result.
        if (negated == 0 || magnitudes.count(magnitudeOf(*product)) < 2) continue;
        dropNegation(*product, negated);
        negatesResult[product->index] = true;
        changed = true;
    }
    if (!changed) return;

    // With a * b and (-a) * b in the block, both are now added as a * b, and only the second is
    // wrapped in a negation.
    rebuildWith(container, [&](uint32_t index, const Quad& quad) {
        const QuadOperand result = addQuad(quad);
        return negatesResult[index] ? buildNode(QOP_FNEG, DT_FLOAT, result) : result;
    });
}

}  // namespace WGFShaderCompiler
