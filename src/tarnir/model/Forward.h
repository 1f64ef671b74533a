#pragma once

#include <iosfwd>
#include <type_traits>

#include "platform/core/Containers.h"
#include "platform/core/Pointers.h"

namespace Tarn::DazedIdarodar::ir {

class Argument;
class AtomicType;
class BasicBlock;
class Block;
class Function;
class Identifier;
class Instruction;
class Module;
class MultiBlock;
class PhiEdge;
class PhiFunction;
class Range;
class SerializationContext;
class Type;
class Value;
class VariableValue;

using ArgumentPtr = SharedPtr<Argument>;
using AtomicTypePtr = SharedPtr<AtomicType>;
using BasicBlockPtr = SharedPtr<BasicBlock>;
using BlockPtr = SharedPtr<Block>;
using FunctionPtr = SharedPtr<Function>;
using InstructionPtr = SharedPtr<Instruction>;
using ModulePtr = SharedPtr<Module>;
using MultiBlockPtr = SharedPtr<MultiBlock>;
using PhiEdgePtr = SharedPtr<PhiEdge>;
using PhiFunctionPtr = SharedPtr<PhiFunction>;
using RangePtr = SharedPtr<Range>;
using SerializationContextPtr = SharedPtr<SerializationContext>;
using TypePtr = SharedPtr<Type>;
using ValuePtr = SharedPtr<Value>;
using VariableValuePtr = SharedPtr<VariableValue>;

using BasicBlockVector = TarnVector<BasicBlockPtr>;
using TypeVector = TarnVector<TypePtr>;
using ValueVector = TarnVector<ValuePtr>;

// Types, values and blocks carry a kind tag, so a checked cast costs one comparison. All three casts take a raw or a
// shared pointer (asShared only the latter) and accept null.

/// Whether `p` points to a `Derived`. A class names its tag in `kKind`, or a family of tags in `hasKind`.
template <class Derived, class Pointer>
bool isa(const Pointer& p) {
    if constexpr (requires { Derived::kKind; }) {
        return p && p->kind() == Derived::kKind;
    } else {
        return p && Derived::hasKind(p->kind());
    }
}

/// A raw pointer to the `Derived` that `p` points to, or null. Constness is kept.
template <class Derived, class Pointer>
auto* as(const Pointer& p) {
    using Result = std::conditional_t<std::is_const_v<std::remove_reference_t<decltype(*p)>>, const Derived, Derived>;
    return isa<Derived>(p) ? static_cast<Result*>(&*p) : nullptr;
}

/// An owning pointer to the `Derived` that `p` points to, or an empty one.
template <class Derived, class Base>
SharedPtr<Derived> asShared(const SharedPtr<Base>& p) {
    return isa<Derived>(p) ? SharedPtr<Derived>(p, static_cast<Derived*>(p.get())) : SharedPtr<Derived>();
}

}  // namespace Tarn::DazedIdarodar::ir
