// A thin example of a host: everything that it does, it does through the library's exported interface.

#include <cerrno>
#include <iostream>
#include <map>
#include <new>
#include <system_error>

#include "CommandLine.h"
#include "Library.h"
#include "Printable.h"
#include "Run.h"
#include "Sources.h"
#include "platform/Siblings.h"

namespace Host {
namespace {

/// An action reports failure by throwing.
using Action = void (*)(const Command&);

const std::map<std::string, Action> kActions = {
    {"check", check},
    {"print interface", printInterface},
    {"print tree", printTree},
    {"print ir", printIR},
    {"print glsl", printGLSL},
    {"print bytecode", printByteCode},
    {"bytecode", writeByteCode},
    {"print sm4", printSM4},
    {"print asm", printAssembly},
    {"print graph", printGraph},
    {"run", run},
    {"regions", regions},
};

/// Standard output is buffered, so a full disc or a closed pipe may show only now.
void finishStandardOutput() {
    std::cout.flush();
    if (!std::cout) throw std::runtime_error("cannot write standard output: " + std::generic_category().message(errno));
}

void perform(const Command& command) {
    const Tarn::AutoSiblings siblings;
    const Tarn::DazedIdarodar::AutoInitializer library;
    kActions.at(command.what.empty() ? command.verb : command.verb + ' ' + command.what)(command);
    finishStandardOutput();
}

}  // namespace
}  // namespace Host

int main(int argc, char** argv) try {
    const auto parsed = Host::parseCommandLine(argc, argv);
    if (const int* pStatus = std::get_if<int>(&parsed)) {
        // The help, too, may fail to arrive.
        Host::finishStandardOutput();
        return *pStatus;
    }
    Host::perform(std::get<Host::Command>(parsed));
    return EXIT_SUCCESS;
} catch (const std::bad_alloc&) {
    // The images, the largest allocations, say which one failed; this is what remains, such as a compile.
    std::cerr << "vornik: not enough memory\n";
    return EXIT_FAILURE;
} catch (const Host::PrintableError& error) {
    // Made printable as it was thrown, with the NULs that `what()` could not carry.
    std::cerr << "vornik: " << error.what() << '\n';
    return EXIT_FAILURE;
} catch (const std::exception& exception) {
    // A message may quote a file's name or what it holds.
    std::cerr << "vornik: " << Host::printable(exception.what()) << '\n';
    return EXIT_FAILURE;
}
