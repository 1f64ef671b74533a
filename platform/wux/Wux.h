#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>

/// The framework's registry of procedures by name. An interface is a structure of nothing but procedure pointers, with
/// its name in `kName` and the names of its members, in order, in `kProcs`.
namespace Wux {

using Proc = void (*)();
/// Null when there is no such procedure.
using GetAddressProc = Proc (*)(const char* interfaceName, const char* shortName, const char* longName);
using RegisterProc = void (*)(const char* interfaceName, const char* longName, Proc proc);
/// Moves whenever an interface is unregistered, which makes every bound table stale. It starts at 1.
using UnregisterCounter = std::atomic<std::uint32_t>;

struct ProcName {
    const char* shortName;
    const char* longName;
};

// Counted references; null is allowed wherever one is given.
struct Error;
struct StringAtom;

enum CoreError { genericError, outOfMemoryError };

struct BaseInterface {
    RegisterProc RegisterProcAddress;
    void (*ReportError)(Error*);
    void (*UnregisterInterface)(const char* interfaceName);
    const UnregisterCounter* (*GetUnregisterCountAddr)();
    bool (*IsMultiThreaded)();

    static constexpr const char* kName = "WUX";
    static constexpr ProcName kProcs[] = {
        {"WUXRegisterProcAddress", "WUXRegisterProcAddress"},
        {"WUXReportError", "WUXReportError"},
        {"WUXUnregisterInterface", "WUXUnregisterInterface"},
        {"WUXGetUnregisterCountAddr", "WUXGetUnregisterCountAddr"},
        {"WUXIsMultiThreaded", "WUXIsMultiThreaded"},
    };
};

struct ErrorInterface {
    Error* (*NewError)(const char* message, const char* component, const char* id, const void* pInfo, std::size_t size);
    Error* (*GetCoreError)(CoreError);
    void (*AddRef)(Error*);
    void (*Release)(Error*);
    StringAtom* (*GetErrorMessage)(Error*);
    StringAtom* (*GetComponent)(Error*);
    StringAtom* (*GetID)(Error*);
    const void* (*GetErrorInfo)(Error*, std::size_t* pSize);

    static constexpr const char* kName = "WUXErrorInterface";
    static constexpr ProcName kProcs[] = {
        {"NewError", "WUXNewErrorProc"},
        {"GetCoreError", "WUXGetCoreErrorProc"},
        {"AddRef", "WUXErrorAddRefProcV2"},
        {"Release", "WUXErrorReleaseProc"},
        {"GetErrorMessage", "WUXErrorGetMessageProc"},
        {"GetComponent", "WUXErrorGetComponentProc"},
        {"GetID", "WUXErrorGetIDProc"},
        {"GetErrorInfo", "WUXGetErrorInfoProc"},
    };
};

struct StringInterface {
    StringAtom* (*NewStringAtom)(const char* text);
    void (*DeleteStringAtom)(StringAtom*);
    const char* (*GetCString)(StringAtom*);
    void (*AddRef)(StringAtom*);

    static constexpr const char* kName = "WUXStringInterface";
    static constexpr ProcName kProcs[] = {
        {"NewStringAtom", "WUXNewStringAtomProc"},
        {"DeleteStringAtom", "WUXDeleteStringAtomProc"},
        {"GetCString", "WUXGetCStringProc"},
        {"AddRef", "WUXAddRefStringAtomProc"},
    };
};

struct MemoryInterface {
    void* (*Alloc)(std::size_t size);
    void* (*Realloc)(void* pBlock, std::size_t size);
    void (*Free)(void* pBlock);
    std::size_t (*GetBlockSize)(void* pBlock);

    static constexpr const char* kName = "WUXMemoryInterface";
    static constexpr ProcName kProcs[] = {
        {"Alloc", "WUXMemAllocProc"},
        {"Realloc", "WUXMemReallocProc"},
        {"Free", "WUXMemFreeProc"},
        {"GetBlockSize", "WUXMemGetBlockSizeProc"},
    };
};

/// Clients insist on binding these, but none here makes a container: each of them throws when called.
struct ContainerInterface {
    static constexpr const char* kName = "WUXContainerInterface";
    static constexpr ProcName kProcs[] = {
        {"NewFullContainer", "WUXNewFullContainerV5Proc"},
        {"NewContainer", "WUXNewContainerV2Proc"},
        {"CloneContainer", "WUXCloneContainerProc"},
        {"AddRef", "WUXAddRefContainerV2Proc"},
        {"Release", "WUXReleaseContainerProc"},
        {"DecrementWithoutDelete", "WUXDecrementWithoutDeleteProc"},
        {"DeleteUnownedContainer", "WUXDeleteUnownedContainerProc"},
        {"RegisterInterface", "WUXRegisterInterfaceV2Proc"},
        {"RegisterInstance", "WUXRegisterInstanceV2Proc"},
        {"GetMethod", "WUXGetMethodV3Proc"},
        {"GetParentMethod", "WUXGetParentMethodV2Proc"},
        {"GetInstance", "WUXGetInstanceProc"},
        {"NGetInstance", "WUXNGetInstanceProc"},
        {"GetSignature", "WUXGetSignatureProc"},
        {"DebugGetRefCountAddr", "WUXGetRefCountAddrProc"},
        {"GetOffsetToPrimaryInstance", "WUXGetOffsetToPrimaryInstProc"},
    };

    std::array<Proc, std::size(kProcs)> procs;
};

/// An interface seen as the untyped table that it is.
template <class Interface>
using ProcTable = std::array<Proc, std::size(Interface::kProcs)>;

template <class Interface>
void publish(RegisterProc registerProc, const Interface& interface) {
    const auto procs = std::bit_cast<ProcTable<Interface>>(interface);
    for (std::size_t i = 0; i < procs.size(); ++i)
        registerProc(Interface::kName, Interface::kProcs[i].longName, procs[i]);
}

/// Looks the base procedures up. Leaves `base` alone and answers false when one is missing.
bool resolve(GetAddressProc getAddress, BaseInterface& base);

}  // namespace Wux

namespace Tarn {

/// The way into the process's registry.
Wux::GetAddressProc GetWUXGetAddressProc();

}  // namespace Tarn
