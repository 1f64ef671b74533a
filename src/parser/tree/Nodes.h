#pragma once

#include <cstdint>
#include <utility>

#include "common/ConstUnion.h"
#include "common/ErrorWarningInfo.h"
#include "common/TOperator.h"
#include "common/TType.h"
#include "parser/tree/NodesFwd.h"

namespace Tarn::DazedIdarodar {

/// The concrete node classes: operators first, then the other typed nodes, then the untyped ones.
enum class NodeKind : std::uint8_t { aggregate, binary, unary, constantUnion, selection, symbol, loop, branch };

/// Base of the typed syntax tree. Nodes come from their class's `create`; a parent owns its children and a child
/// knows no parent, so one node may stand in several trees.
class TIntermNode : public EnableSharedFromThis<TIntermNode> {
public:
    static constexpr bool includes(NodeKind) { return true; }

    virtual ~TIntermNode() = default;

    NodeKind kind() const { return kind_; }

    /// This node as a `Node`, or null when it is of another class.
    template <class Node>
    Node* as() {
        return Node::includes(kind_) ? static_cast<Node*>(this) : nullptr;
    }
    template <class Node>
    const Node* as() const {
        return Node::includes(kind_) ? static_cast<const Node*>(this) : nullptr;
    }

    TSourceLoc sourceLoc() const { return loc_; }
    void setSourceLoc(TSourceLoc loc) { loc_ = loc; }

    TIntermNodePtr pThis() { return shared_from_this(); }

    /// Offers this node and everything below it to the traverser's callbacks.
    void traverse(TIntermTraverser* pTraverser);

    /// A deep copy without source locations. Constants keep sharing their values.
    TIntermNodePtr clone() const;

    /// The skeleton of binary operators at the top of this subtree; empty for every other node.
    TarnString asDebugString() const;

protected:
    explicit TIntermNode(NodeKind kind) : kind_(kind) {}

private:
    friend class SyntaxTreeBuilder;

    TSourceLoc loc_{};
    int height_ = 1;  ///< Levels of this subtree. Only the builder maintains it, to enforce its depth limit.
    NodeKind kind_;
};

/// A node that has a value.
class TIntermTyped : public TIntermNode {
public:
    static constexpr bool includes(NodeKind kind) { return kind <= NodeKind::symbol; }

    const TType& getType() const { return type_; }
    TType* getTypePointer() { return &type_; }
    void setType(const TType& type) { type_ = type; }

    TBasicType getBasicType() const { return type_.getBasicType(); }
    TQualifier getQualifier() const { return type_.getQualifier(); }
    int getNominalSize() const { return type_.getNominalSize(); }
    int getSize() const { return type_.getInstanceSize(); }
    bool isMatrix() const { return type_.isMatrix(); }
    bool isArray() const { return type_.isArray(); }
    bool isVector() const { return type_.isVector(); }
    bool isSampler() const { return type_.isSampler(); }

    const char* getBasicString() const { return type_.getBasicString(); }
    const char* getQualifierString() const { return type_.getQualifierString(); }
    TarnString getCompleteString() const { return type_.getCompleteString(); }

    TIntermTypedPtr clone() const;

protected:
    TIntermTyped(NodeKind kind, const TType& type) : TIntermNode(kind), type_(type) {}

private:
    TType type_;
};

/// A typed node that applies an operator to its children.
class TIntermOperator : public TIntermTyped {
public:
    static constexpr bool includes(NodeKind kind) { return kind <= NodeKind::unary; }

    TOperator getOp() const { return op_; }
    TOperator getOperator() const { return op_; }
    void setOperator(TOperator op) { op_ = op; }

    bool isConstructor() const { return op_ >= EOpConstructInt && op_ <= EOpConstructRegion; }
    bool isAssignment() const { return op_ >= EOpAssign && op_ <= EOpDivAssign; }
    bool isIncrementOrDecrement() const { return op_ >= EOpPostIncrement && op_ <= EOpPreDecrement; }
    bool isIndex() const { return op_ >= EOpIndexDirect && op_ <= EOpIndexDirectStruct; }
    bool isFunctionDefinition() const { return op_ >= EOpFunction && op_ <= EOpEvaluateDependentsFunction; }

protected:
    TIntermOperator(NodeKind kind, TOperator op, const TType& type) : TIntermTyped(kind, type), op_(op) {}

private:
    TOperator op_;
};

/// An operator over a list of children: statement lists, function definitions and calls, constructors, and built-in
/// functions that do not take exactly one argument.
class TIntermAggregate final : public TIntermOperator {
public:
    static constexpr bool includes(NodeKind kind) { return kind == NodeKind::aggregate; }
    static TIntermAggregatePtr create(TOperator op = EOpNull);

    TIntermSequence& getSequence() { return sequence_; }
    const TIntermSequence& getSequence() const { return sequence_; }

    /// For a call: the qualifiers of the callee's parameters.
    TarnVector<TQualifier>& getQualifierList() { return qualifierList_; }
    const TarnVector<TQualifier>& getQualifierList() const { return qualifierList_; }

    /// For a call or definition: the function's mangled name.
    const TarnString& getName() const { return name_; }
    void setName(TarnString name) { name_ = std::move(name); }

    /// For a call: whether the source holds it. A call that a rewrite makes, such as the one by which a fused kernel
    /// runs its first kernel's per-pixel code, does not.
    bool isUserDefined() const { return bUserDefined_; }
    void setUserDefined() { bUserDefined_ = true; }

    /// For a definition: the states of the `optimize` and `debug` pragmas at its end.
    bool getOptimize() const { return bOptimize_; }
    void setOptimize(bool bOptimize) { bOptimize_ = bOptimize; }
    bool getDebug() const { return bDebug_; }
    void setDebug(bool bDebug) { bDebug_ = bDebug; }

    TIntermAggregatePtr clone() const;

private:
    friend struct Tarn::Construct;
    explicit TIntermAggregate(TOperator op) : TIntermOperator(NodeKind::aggregate, op, TType(EbtFloat)) {}

    TIntermSequence sequence_;
    TarnVector<TQualifier> qualifierList_;
    TarnString name_;
    bool bUserDefined_ = false;
    bool bOptimize_ = false;
    bool bDebug_ = false;
};

/// Arithmetic, comparison, logic, indexing, swizzles and assignments.
class TIntermBinary final : public TIntermOperator {
public:
    static constexpr bool includes(NodeKind kind) { return kind == NodeKind::binary; }
    static TIntermBinaryPtr create(TOperator op, const TType& type = TType(EbtFloat), TIntermTypedPtr pLeft = {},
                                   TIntermTypedPtr pRight = {});

    const TIntermTypedPtr& getLeft() const { return pLeft_; }
    const TIntermTypedPtr& getRight() const { return pRight_; }
    void setLeft(TIntermTypedPtr pLeft) { pLeft_ = std::move(pLeft); }
    void setRight(TIntermTypedPtr pRight) { pRight_ = std::move(pRight); }

    /// Types the node from its operands and refines a product's operator by their shapes. False when they don't fit.
    bool promote();

    TIntermBinaryPtr clone() const;

private:
    friend struct Tarn::Construct;
    TIntermBinary(TOperator op, const TType& type, TIntermTypedPtr pLeft, TIntermTypedPtr pRight)
        : TIntermOperator(NodeKind::binary, op, type), pLeft_(std::move(pLeft)), pRight_(std::move(pRight)) {}

    TIntermTypedPtr pLeft_;
    TIntermTypedPtr pRight_;
};

/// Negation, increments, conversions and built-in functions of one argument.
class TIntermUnary final : public TIntermOperator {
public:
    static constexpr bool includes(NodeKind kind) { return kind == NodeKind::unary; }
    static TIntermUnaryPtr create(TOperator op, const TType& type = TType(EbtFloat), TIntermTypedPtr pOperand = {});

    const TIntermTypedPtr& getOperand() const { return pOperand_; }
    void setOperand(TIntermTypedPtr pOperand) { pOperand_ = std::move(pOperand); }

    /// Types the node from its operand. False when the operator does not accept it.
    bool promote();

    TIntermUnaryPtr clone() const;

private:
    friend struct Tarn::Construct;
    TIntermUnary(TOperator op, const TType& type, TIntermTypedPtr pOperand)
        : TIntermOperator(NodeKind::unary, op, type), pOperand_(std::move(pOperand)) {}

    TIntermTypedPtr pOperand_;
};

/// A constant: one value per component, matrices by column. The values are shared, never copied.
class TIntermConstantUnion final : public TIntermTyped {
public:
    static constexpr bool includes(NodeKind kind) { return kind == NodeKind::constantUnion; }
    static TIntermConstantUnionPtr create(ConstUnionArrayPtr pValues, const TType& type);

    const ConstUnionArrayPtr& getUnionArrayPointer() const { return pValues_; }
    void setUnionArrayPointer(ConstUnionArrayPtr pValues) { pValues_ = std::move(pValues); }

    const constUnion& value(int component = 0) const { return (*pValues_)[static_cast<std::size_t>(component)]; }

    /// This constant under `op`, with `pRight` null for a unary operator; null when that cannot be folded.
    TIntermTypedPtr fold(TOperator op, const TIntermConstantUnion* pRight, Diagnostics& diagnostics) const;

    TIntermConstantUnionPtr clone() const;

private:
    friend struct Tarn::Construct;
    TIntermConstantUnion(ConstUnionArrayPtr pValues, const TType& type)
        : TIntermTyped(NodeKind::constantUnion, type), pValues_(std::move(pValues)) {}

    ConstUnionArrayPtr pValues_;
};

/// An `if` statement (of type void; either part may be null) or a `?:` expression.
class TIntermSelection final : public TIntermTyped {
public:
    static constexpr bool includes(NodeKind kind) { return kind == NodeKind::selection; }
    static TIntermSelectionPtr create(TIntermTypedPtr pCondition, TIntermNodePtr pTrueBlock, TIntermNodePtr pFalseBlock,
                                      const TType& type = TType(EbtVoid));

    const TIntermTypedPtr& getCondition() const { return pCondition_; }
    const TIntermNodePtr& getTrueBlock() const { return pTrueBlock_; }
    const TIntermNodePtr& getFalseBlock() const { return pFalseBlock_; }
    void setCondition(TIntermTypedPtr pCondition) { pCondition_ = std::move(pCondition); }
    void setTrueBlock(TIntermNodePtr pBlock) { pTrueBlock_ = std::move(pBlock); }
    void setFalseBlock(TIntermNodePtr pBlock) { pFalseBlock_ = std::move(pBlock); }

    TIntermSelectionPtr clone() const;

private:
    friend struct Tarn::Construct;
    TIntermSelection(TIntermTypedPtr pCondition, TIntermNodePtr pTrueBlock, TIntermNodePtr pFalseBlock,
                     const TType& type)
        : TIntermTyped(NodeKind::selection, type),
          pCondition_(std::move(pCondition)),
          pTrueBlock_(std::move(pTrueBlock)),
          pFalseBlock_(std::move(pFalseBlock)) {}

    TIntermTypedPtr pCondition_;
    TIntermNodePtr pTrueBlock_;
    TIntermNodePtr pFalseBlock_;
};

/// A use of a variable. Ids are unique within one source only: those of an imported library overlap the kernel's.
class TIntermSymbol final : public TIntermTyped {
public:
    static constexpr bool includes(NodeKind kind) { return kind == NodeKind::symbol; }
    static TIntermSymbolPtr create(int id, const TarnString& name, const TType& type);

    int getId() const { return id_; }
    void setId(int id) { id_ = id; }

    const TarnString& getName() const { return name_; }
    void setName(TarnString name) { name_ = std::move(name); }
    void appendToName(const TarnString& suffix) { name_ += suffix; }

    TIntermSymbolPtr clone() const;

private:
    friend struct Tarn::Construct;
    TIntermSymbol(int id, const TarnString& name, const TType& type)
        : TIntermTyped(NodeKind::symbol, type), id_(id), name_(name) {}

    int id_;
    TarnString name_;
};

/// A `for`, `while` or `do` loop. Any of its three children may be null.
class TIntermLoop final : public TIntermNode {
public:
    static constexpr bool includes(NodeKind kind) { return kind == NodeKind::loop; }
    static TIntermLoopPtr create(TIntermNodePtr pBody, TIntermTypedPtr pCondition, TIntermTypedPtr pTerminalExpression,
                                 bool bTestFirst);

    const TIntermNodePtr& getBody() const { return pBody_; }
    const TIntermTypedPtr& getCondition() const { return pCondition_; }
    const TIntermTypedPtr& getTerminalExpression() const { return pTerminalExpression_; }
    void setBody(TIntermNodePtr pBody) { pBody_ = std::move(pBody); }
    void setCondition(TIntermTypedPtr pCondition) { pCondition_ = std::move(pCondition); }
    void setTerminalExpression(TIntermTypedPtr pExpression) { pTerminalExpression_ = std::move(pExpression); }

    /// False for a `do` loop.
    bool testFirst() const { return bTestFirst_; }

    TIntermLoopPtr clone() const;

private:
    friend struct Tarn::Construct;
    TIntermLoop(TIntermNodePtr pBody, TIntermTypedPtr pCondition, TIntermTypedPtr pTerminalExpression, bool bTestFirst)
        : TIntermNode(NodeKind::loop),
          pBody_(std::move(pBody)),
          pCondition_(std::move(pCondition)),
          pTerminalExpression_(std::move(pTerminalExpression)),
          bTestFirst_(bTestFirst) {}

    TIntermNodePtr pBody_;
    TIntermTypedPtr pCondition_;
    TIntermTypedPtr pTerminalExpression_;
    bool bTestFirst_;
};

/// `return`, with or without a value, `break` or `continue`.
class TIntermBranch final : public TIntermNode {
public:
    static constexpr bool includes(NodeKind kind) { return kind == NodeKind::branch; }
    static TIntermBranchPtr create(TOperator flowOp, TIntermTypedPtr pExpression = {});

    TOperator getFlowOp() const { return flowOp_; }

    const TIntermTypedPtr& getExpression() const { return pExpression_; }
    void setExpression(TIntermTypedPtr pExpression) { pExpression_ = std::move(pExpression); }

    TIntermBranchPtr clone() const;

private:
    friend struct Tarn::Construct;
    TIntermBranch(TOperator flowOp, TIntermTypedPtr pExpression)
        : TIntermNode(NodeKind::branch), flowOp_(flowOp), pExpression_(std::move(pExpression)) {}

    TOperator flowOp_;
    TIntermTypedPtr pExpression_;
};

/// Casts a shared node to the class `To`; the result is empty when the node is null or of another class.
template <class To>
struct NodeCast {
    template <class From>
    SharedPtr<To> operator()(const SharedPtr<From>& pNode) const {
        To* pTarget = pNode ? pNode->template as<To>() : nullptr;
        return pTarget ? SharedPtr<To>(pNode, pTarget) : SharedPtr<To>();
    }
};

inline constexpr NodeCast<TIntermTyped> castNodeToTyped;
inline constexpr NodeCast<TIntermAggregate> castNodeToAggregate;
inline constexpr NodeCast<TIntermBinary> castNodeToBinary;
inline constexpr NodeCast<TIntermUnary> castNodeToUnary;
inline constexpr NodeCast<TIntermConstantUnion> castNodeToConstantUnion;
inline constexpr NodeCast<TIntermSelection> castNodeToSelection;
inline constexpr NodeCast<TIntermSymbol> castNodeToSymbol;
inline constexpr NodeCast<TIntermLoop> castNodeToLoop;
inline constexpr NodeCast<TIntermBranch> castNodeToBranch;

/// Whether the node, which may be null, is an aggregate with this operator.
bool isAggregateWithOp(const TIntermNodePtr& pNode, TOperator op);

}  // namespace Tarn::DazedIdarodar
