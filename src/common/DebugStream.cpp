#include "common/DebugStream.h"

#include <iostream>

#include "platform/os/Debugger.h"

void DebugStream::OutputToDebugger() {
    if (Tarn::OS::isDebuggerPresent())
        Tarn::OS::writeToDebugger(view());
    else if (bEcho_)
        std::cout << view();
    clear();
}
