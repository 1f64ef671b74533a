/*
 * Counts the wrapper's users under one lock, so that expat's entries go into Wux with the first
 * user and its interface is unregistered with the last.
 */
#include "platform/ixo/Ixo.h"

#include <mutex>

#include "platform/core/Exceptions.h"

namespace Ixo {
namespace {

constexpr ExpatInterface kExpat = {
#define IXO_ADDRESS(name, function) &function,
    IXO_EXPAT_ENTRIES(IXO_ADDRESS)
#undef IXO_ADDRESS
};

std::mutex mutex;
int nUsers = 0;
Wux::BaseInterface wux;

constexpr int majorOf(int version) {
    return version >> 24;
}

}  // namespace

int initialize(Wux::GetAddressProc getAddress, int version, int* pResult) {
    const std::lock_guard lock(mutex);
    // A refused caller is not counted, so it must not call `terminate`, which would use up another
    // user's place.
    if (majorOf(version) != majorOf(kVersion) || !Wux::resolve(getAddress, wux)) return *pResult = 0;
    if (nUsers == 0) Wux::publish(wux.RegisterProcAddress, kExpat);
    ++nUsers;
    return *pResult = 1;
}

int terminate() {
    const std::lock_guard lock(mutex);
    // Without this, a surplus call would take the count to -1.
    if (nUsers == 0) return 0;
    if (--nUsers == 0) wux.UnregisterInterface(ExpatInterface::kName);
    return 1;
}

void* getUserData(XML_Parser parser) {
    return XML_GetUserData(parser);
}

void notInExpat() {
    TARN_FAIL("expat has no such function");
}

}  // namespace Ixo
