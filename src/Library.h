#pragma once

#include <string_view>

namespace Tarn::DazedIdarodar {

/// What an entry point throws when it is called before `Library::initialize` or after `Library::terminate`.
inline constexpr std::string_view kLibraryNotInitialized = "Image compiler library must be initialized before use";

/// Sets the compiler up and tears it down. The core, data-flow and OpenGL libraries must be initialised throughout
/// (see `AutoSiblings`), and nothing else may run in the library during either call.
class Library {
public:
    static void initialize();
    static void terminate();
    static bool isInitialized() { return bInitialized_; }

private:
    /// One process-wide table: how it is built and how it is freed.
    struct Step {
        void (*initialize)();
        void (*terminate)();
    };
    static const Step kSteps[];

    static bool bInitialized_;
};

/// Initialises the library and, unless released, terminates it when it goes.
class AutoInitializer {
public:
    AutoInitializer() { Library::initialize(); }
    ~AutoInitializer();
    AutoInitializer(const AutoInitializer&) = delete;
    AutoInitializer& operator=(const AutoInitializer&) = delete;

    void release() { bOwner_ = false; }

private:
    bool bOwner_ = true;
};

}  // namespace Tarn::DazedIdarodar
