#pragma once

#include <sstream>

/// Collects a message and hands it to an attached debugger when it goes. With `bEcho`, standard output stands in for
/// a debugger that is not there.
class DebugStream : public std::ostringstream {
public:
    explicit DebugStream(bool bEcho = false) : bEcho_(bEcho) {}
    ~DebugStream() override { OutputToDebugger(); }

    /// Sends everything written so far, and keeps it.
    void OutputToDebugger();

private:
    bool bEcho_;
};
