#include "glue/IxoGlue.h"

#include <mutex>

#include "glue/WuxGlue.h"

namespace {

struct CIXO8ExpatHelper : WUX_T_NMT::LazyTerminate {
    void reset() override { table.forget(); }

    /// Graphs may be read on several threads, and each reading can leave the table stale.
    std::mutex mutex;
    WUXBoundTable<Ixo::ExpatInterface, BindIXO8ExpatInterface> table;
} helper;

}  // namespace

int IXO8SharedExpatInitialize(Wux::GetAddressProc getAddress) {
    int result = 0;
    try {
        return Ixo::initialize(getAddress, Ixo::kVersion, &result);
    } catch (...) {
        return result;
    }
}

int IXO8SharedExpatTerminate() {
    try {
        return Ixo::terminate();
    } catch (...) {
        return 0;
    }
}

int BindIXO8ExpatInterface(Ixo::ExpatInterface& table) {
    return BindWUXInterface(table);
}

const Ixo::ExpatInterface* GetIXO8ExpatInterface() {
    const std::lock_guard lock(helper.mutex);
    try {
        return helper.table.ensure();
    } catch (const WUX_T_NMT::CWUXError&) {
        return nullptr;
    }
}

bool EnsureIXO8ExpatInterface() {
    return GetIXO8ExpatInterface() != nullptr;
}

IxoInitializer::IxoInitializer() : bSwitchedOn_(IXO8SharedExpatInitialize(Tarn::GetWUXGetAddressProc())) {
    if (const auto* pExpat = bSwitchedOn_ ? GetIXO8ExpatInterface() : nullptr) {
        expat_ = *pExpat;
        pParser_ = expat_.ParserCreateNS(nullptr, ':');
    }
}

IxoInitializer::~IxoInitializer() {
    if (pParser_) expat_.ParserFree(pParser_);
    // The wrapper counts its users: giving up a share that was never ours would switch it off under another reader.
    if (bSwitchedOn_) IXO8SharedExpatTerminate();
}
