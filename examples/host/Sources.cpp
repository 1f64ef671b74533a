#include "Sources.h"

#include <fstream>
#include <iostream>
#include <iterator>

#include "front_end/KernelFrontEndCompiler.h"
#include "front_end/LibraryFrontEndCompiler.h"

namespace Host {

using namespace Tarn;
using namespace Tarn::DazedIdarodar;

namespace {

SharedPtr<const FunctionLibrary> compileLibraries(const Command& command) {
    TarnVector<TarnString> sources;
    for (const std::string& path : command.libraries) sources.push_back(readFile(path));
    SharedPtr<const FunctionLibrary> pLibraries = LibraryFrontEndCompiler(sources).functionLibrary();
    report(pLibraries->errorsAndWarnings(), "a library");
    return pLibraries;
}

}  // namespace

TarnString readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(file), {}};
}

void report(const Diagnostics& diagnostics, const std::string& what) {
    std::cerr << diagnostics;
    if (nErrors(diagnostics) != 0) throw std::runtime_error(what + " has errors");
}

KernelPtr compileKernel(const Command& command, const std::string& path) {
    KernelPtr pKernel = KernelFrontEndCompiler(readFile(path), compileLibraries(command)).kernel();
    report(pKernel->errorsAndWarnings(), path);
    return pKernel;
}

void check(const Command& command) {
    compileKernel(command, command.file);
}

void printInterface(const Command& command) {
    std::cout << compileKernel(command, command.file)->kernelInterface();
}

void printTree(const Command& command) {
    std::cout << compileKernel(command, command.file)->intermediateRepresentation();
}

}  // namespace Host
