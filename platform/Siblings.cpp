/*
 * Holds one flag for each library type and guards its changes, so that an unpaired initialise or
 * terminate throws. The scoped class at the end drives the three flags in a fixed order and undoes
 * them in reverse.
 */
#include "platform/Siblings.h"

#include <string>

#include "platform/core/Exceptions.h"

namespace Tarn {
namespace {

template <class Library>
bool bInitialized = false;

/// How a host knows the library in a message.
template <class Library>
constexpr const char* kName = nullptr;
// A library needs a name here before its checks can fail, since a std::string must not be built
// from the null default.
template <>
constexpr const char* kName<Core::Library> = "core";
template <>
constexpr const char* kName<DataFlow::Library> = "data-flow";
template <>
constexpr const char* kName<OGL::Library> = "OpenGL";

// The fold runs from left to right, so the argument order is the order of termination. Libraries
// terminated earlier by hand are skipped, because terminate would throw on them, and a throw out
// of the destructor ends the program.
template <class... Libraries>
void terminateThoseRunning() {
    ((bInitialized<Libraries> ? Libraries::terminate() : void()), ...);
}

}  // namespace

template <class Library>
void Sibling<Library>::initialize() {
    TARN_CHECK(!bInitialized<Library>,
               "!bInitialized_: the " + std::string(kName<Library>) + " library is initialized already");
    bInitialized<Library> = true;
}

template <class Library>
void Sibling<Library>::terminate() {
    TARN_CHECK(bInitialized<Library>,
               "bInitialized_: the " + std::string(kName<Library>) + " library is not initialized");
    bInitialized<Library> = false;
}

template <class Library>
bool Sibling<Library>::isInitialized() {
    return bInitialized<Library>;
}

// The header only declares the members, so these instantiations are what other files link to. A
// further library needs its own line.
template class Sibling<Core::Library>;
template class Sibling<DataFlow::Library>;
template class Sibling<OGL::Library>;

AutoSiblings::AutoSiblings() {
    Core::Library::initialize();
    DataFlow::Library::initialize();
    OGL::Library::initialize();
}

AutoSiblings::~AutoSiblings() {
    terminateThoseRunning<OGL::Library, DataFlow::Library, Core::Library>();
}

}  // namespace Tarn
