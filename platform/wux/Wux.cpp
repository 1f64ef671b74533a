/*
 * Keeps a process-wide table from interface and procedure names to untyped pointers, and supplies
 * the built-in interfaces that fill it. The first lookup publishes those, and later ones only
 * search. One mutex guards the table, while the unregister counter is atomic and can be read
 * through its address without the lock. Errors and strings handed out are counted objects, freed
 * when their last reference is released.
 */
#include "platform/wux/Wux.h"

#include <malloc.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "platform/core/Exceptions.h"
#include "platform/core/Pointers.h"

namespace Wux {

struct StringAtom {
    explicit StringAtom(std::string text) : text(std::move(text)) {}

    // The count starts at 1 for whoever creates the object, so a new one needs a release but no
    // addRef.
    std::atomic<int> references = 1;
    std::string text;
};

struct Error {
    std::atomic<int> references = 1;
    std::string message, component, id, info;
};

namespace {

template <class Counted>
void addRef(Counted* pCounted) {
    if (pCounted) ++pCounted->references;
}

template <class Counted>
void release(Counted* pCounted) {
    // The decrement and the test are one atomic step, so of several threads releasing at once just
    // one sees 0 and deletes.
    if (pCounted && --pCounted->references == 0) Tarn::TarnDeleter<Counted>()(pCounted);
}

StringAtom* newStringAtom(const char* text) {
    return Tarn::makeUnique<StringAtom>(text ? text : "").release();
}

// Copies all it is given; the info is taken by size, so it may contain zero bytes. The caller owns
// the one reference.
Error* newError(const char* message, const char* component, const char* id, const void* pInfo, std::size_t size) {
    auto pError = Tarn::makeUnique<Error>();
    if (message) pError->message = message;
    if (component) pError->component = component;
    if (id) pError->id = id;
    if (pInfo) pError->info.assign(static_cast<const char*>(pInfo), size);
    return pError.release();
}

// Makes one getter per text member. Each call creates a new atom that the caller must release, and
// a null error gives an empty atom rather than null.
template <std::string Error::*field>
StringAtom* textOf(Error* pError) {
    return newStringAtom(pError ? (pError->*field).c_str() : nullptr);
}

constexpr ErrorInterface kErrors = {
    .NewError = newError,
    .GetCoreError =
        [](CoreError error) {
            return newError(error == outOfMemoryError ? "Out of memory" : "Unknown error", "WUX", nullptr, nullptr, 0);
        },
    .AddRef = addRef,
    .Release = release,
    .GetErrorMessage = textOf<&Error::message>,
    .GetComponent = textOf<&Error::component>,
    .GetID = textOf<&Error::id>,
    .GetErrorInfo = [](Error* pError, std::size_t* pSize) -> const void* {
        *pSize = pError ? pError->info.size() : 0;
        // This points into the error itself, so it is valid only while the caller keeps a
        // reference.
        return pError ? pError->info.data() : nullptr;
    },
};

constexpr StringInterface kStrings = {
    .NewStringAtom = newStringAtom,
    .DeleteStringAtom = release,
    .GetCString = [](StringAtom* pAtom) { return pAtom ? pAtom->text.c_str() : ""; },
    .AddRef = addRef,
};

// The order must follow the members of MemoryInterface. The block size reported may exceed the
// size requested.
constexpr MemoryInterface kMemory = {malloc, realloc, free, malloc_usable_size};

constexpr ContainerInterface kContainers = [] {
    ContainerInterface containers{};
    // Every slot gets a procedure, because a null one would look like a missing name to whoever
    // binds the table.
    containers.procs.fill([] { TARN_FAIL("containers are not supported"); });
    return containers;
}();

std::mutex mutex;
UnregisterCounter unregisterCounter = 1;

/// Procedures by interface and long name; the long name carries the version, so the short one adds nothing.
auto& interfaces() {
    static std::map<std::string, std::map<std::string, Proc>> interfaces;
    return interfaces;
}

void registerProc(const char* interfaceName, const char* longName, Proc proc) {
    const std::lock_guard lock(mutex);
    // Registering a name again replaces its procedure.
    interfaces()[interfaceName][longName] = proc;
}

void unregisterInterface(const char* interfaceName) {
    const std::lock_guard lock(mutex);
    interfaces().erase(interfaceName);
    // The counter moves even if the name was not registered.
    ++unregisterCounter;
}

constexpr BaseInterface kBase = {
    .RegisterProcAddress = registerProc,
    .ReportError = [](Error* pError) { std::fprintf(stderr, "%s\n", pError ? pError->message.c_str() : ""); },
    .UnregisterInterface = unregisterInterface,
    .GetUnregisterCountAddr = []() -> const UnregisterCounter* { return &unregisterCounter; },
    .IsMultiThreaded = [] { return true; },
};

Proc getAddress(const char* interfaceName, const char*, const char* longName) {
    static std::once_flag published;
    // This must finish before the lock below is taken: registerProc locks the same mutex, which is
    // not recursive, and would deadlock. As it runs once, a built-in interface that is
    // unregistered does not come back by itself.
    std::call_once(published, [] {
        publish(registerProc, kBase);
        publish(registerProc, kErrors);
        publish(registerProc, kStrings);
        publish(registerProc, kMemory);
        publish(registerProc, kContainers);
    });

    const std::lock_guard lock(mutex);
    const auto interface = interfaces().find(interfaceName);
    if (interface == interfaces().end()) return nullptr;
    const auto proc = interface->second.find(longName);
    return proc == interface->second.end() ? nullptr : proc->second;
}

}  // namespace

bool resolve(GetAddressProc getAddress, BaseInterface& base) {
    if (!getAddress) return false;
    // Pointers are gathered here first, so a missing one leaves the caller's structure untouched.
    ProcTable<BaseInterface> procs;
    for (std::size_t i = 0; i < procs.size(); ++i) {
        const auto [shortName, longName] = BaseInterface::kProcs[i];
        procs[i] = getAddress(BaseInterface::kName, shortName, longName);
        if (!procs[i]) return false;
    }
    // The cast compiles only if both sizes agree, so a member without a name in kProcs is caught,
    // but a wrong order is not.
    base = std::bit_cast<BaseInterface>(procs);
    return true;
}

}  // namespace Wux

Wux::GetAddressProc Tarn::GetWUXGetAddressProc() {
    return Wux::getAddress;
}
