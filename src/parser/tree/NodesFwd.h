/*
 * Declares the node classes and their shared pointer types without defining them, so that headers
 * can pass trees around without including Nodes.h. Code that reaches into a node or casts it needs
 * the full definitions from there. A sequence holds base pointers, so its elements can be of any
 * node class.
 */
#pragma once

#include "platform/core/Containers.h"
#include "platform/core/Pointers.h"

namespace Tarn::DazedIdarodar {

class TIntermAggregate;
class TIntermBinary;
class TIntermBranch;
class TIntermConstantUnion;
class TIntermLoop;
class TIntermNode;
class TIntermOperator;
class TIntermSelection;
class TIntermSymbol;
class TIntermTyped;
class TIntermUnary;
struct TIntermTraverser;

using TIntermAggregatePtr = SharedPtr<TIntermAggregate>;
using TIntermBinaryPtr = SharedPtr<TIntermBinary>;
using TIntermBranchPtr = SharedPtr<TIntermBranch>;
using TIntermConstantUnionPtr = SharedPtr<TIntermConstantUnion>;
using TIntermLoopPtr = SharedPtr<TIntermLoop>;
using TIntermNodePtr = SharedPtr<TIntermNode>;
using TIntermSelectionPtr = SharedPtr<TIntermSelection>;
using TIntermSymbolPtr = SharedPtr<TIntermSymbol>;
using TIntermTypedPtr = SharedPtr<TIntermTyped>;
using TIntermUnaryPtr = SharedPtr<TIntermUnary>;

using TIntermSequence = TarnVector<TIntermNodePtr>;

}  // namespace Tarn::DazedIdarodar
