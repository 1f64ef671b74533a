#pragma once

namespace Tarn {

/// The initialised state of one of the framework's libraries. Initialising twice, or terminating twice, throws.
template <class Library>
class Sibling {
public:
    static void initialize();
    static void terminate();
    static bool isInitialized();
};

namespace Core {
struct Library : Sibling<Library> {};
}  // namespace Core

namespace DataFlow {
struct Library : Sibling<Library> {};
}  // namespace DataFlow

namespace OGL {
/// Needs no OpenGL context.
struct Library : Sibling<Library> {};
}  // namespace OGL

/// Keeps the three libraries initialised for as long as it lives.
class AutoSiblings {
public:
    AutoSiblings();
    ~AutoSiblings();
    AutoSiblings(const AutoSiblings&) = delete;
    AutoSiblings& operator=(const AutoSiblings&) = delete;
};

}  // namespace Tarn
