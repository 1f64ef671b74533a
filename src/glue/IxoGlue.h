#pragma once

#include "platform/ixo/Ixo.h"

// The library reaches expat only through the table of Ixo, the framework's XML wrapper.

/// Switches the wrapper on; 0 when that fails. Neither of these two throws.
int IXO8SharedExpatInitialize(Wux::GetAddressProc getAddress);
int IXO8SharedExpatTerminate();

/// Looks every entry up by name, as `BindWUXProcTable` does.
int BindIXO8ExpatInterface(Ixo::ExpatInterface& table);
/// The table, bound anew if it is stale; null when it cannot be used.
const Ixo::ExpatInterface* GetIXO8ExpatInterface();
bool EnsureIXO8ExpatInterface();

/// Holds the wrapper switched on, and one namespace-aware parser with ':' as its separator.
class IxoInitializer {
public:
    IxoInitializer();
    ~IxoInitializer();
    IxoInitializer(const IxoInitializer&) = delete;
    IxoInitializer& operator=(const IxoInitializer&) = delete;

    /// Null when no parser could be made.
    XML_Parser pParser() const { return pParser_; }
    /// The table that made the parser, which stays good while this object lives.
    const Ixo::ExpatInterface& expat() const { return expat_; }

private:
    Ixo::ExpatInterface expat_{};
    XML_Parser pParser_ = nullptr;
    bool bSwitchedOn_;
};
