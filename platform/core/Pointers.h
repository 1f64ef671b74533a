#pragma once

#include <boost/smart_ptr/enable_shared_from_this.hpp>
#include <boost/smart_ptr/make_shared_object.hpp>
#include <boost/smart_ptr/shared_ptr.hpp>
#include <boost/smart_ptr/weak_ptr.hpp>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/core/Allocator.h"

namespace Tarn {

template <class T>
using SharedPtr = boost::shared_ptr<T>;
template <class T>
using WeakPtr = boost::weak_ptr<T>;
template <class T>
using EnableSharedFromThis = boost::enable_shared_from_this<T>;

using boost::const_pointer_cast;
using boost::dynamic_pointer_cast;
using boost::static_pointer_cast;

/// A class that only its `create` functions may make befriends this, and `makeShared` can reach its constructors.
struct Construct {
    template <class T, class... Args>
    static T* at(void* pMemory, Args&&... args) {
        return ::new (pMemory) T(std::forward<Args>(args)...);
    }
    template <class T>
    static void destroy(T* pObject) noexcept {
        pObject->~T();
    }
};

/// Destroys an object and gives its memory back to the framework's heap.
template <class T>
struct TarnDeleter {
    TarnDeleter() = default;
    template <class Derived>
    TarnDeleter(const TarnDeleter<Derived>&) noexcept {}

    void operator()(T* pObject) const noexcept {
        if (!pObject) return;
        const void* pMemory = pObject;
        if constexpr (std::is_polymorphic_v<T>) pMemory = dynamic_cast<const void*>(pObject);
        Construct::destroy(pObject);
        ::operator delete(const_cast<void*>(pMemory), TARN_HERE);
    }
};

/// For objects that may be someone else's: a released object is left alone.
template <class T>
struct ReleasableDeleter {
    bool released = false;

    void operator()(T* pObject) const noexcept {
        if (!released) TarnDeleter<T>()(pObject);
    }
};

template <class T>
using UniquePtr = std::unique_ptr<T, TarnDeleter<T>>;

template <class T, class... Args>
UniquePtr<T> makeUnique(Args&&... args) {
    void* pMemory = TarnAllocator<T>().allocate(1);
    try {
        return UniquePtr<T>(Construct::at<T>(pMemory, std::forward<Args>(args)...));
    } catch (...) {
        ::operator delete(pMemory, TARN_HERE);
        throw;
    }
}

template <class T>
struct ConstructingAllocator : TarnAllocator<T> {
    using TarnAllocator<T>::TarnAllocator;

    template <class U, class... Args>
    void construct(U* pMemory, Args&&... args) {
        Construct::at<U>(pMemory, std::forward<Args>(args)...);
    }
    template <class U>
    void destroy(U* pObject) noexcept {
        Construct::destroy(pObject);
    }
};

/// A shared object that lies in one block of the framework's heap with its counts.
template <class T, class... Args>
SharedPtr<T> makeShared(Args&&... args) {
    using Object = std::remove_const_t<T>;
    return boost::allocate_shared<Object>(ConstructingAllocator<Object>(), std::forward<Args>(args)...);
}

}  // namespace Tarn
