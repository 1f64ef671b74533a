/*
 * Finds a tracer by the word after "TracerPid:" in the process's status, where 0 means none; an
 * unreadable status answers false.
 */
#include "platform/os/Debugger.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace Tarn::OS {

bool isDebuggerPresent() {
    std::ifstream status("/proc/self/status");
    for (std::string word; status >> word;)
        if (word == "TracerPid:") return status >> word && word != "0";
    return false;
}

void writeToDebugger(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace Tarn::OS
