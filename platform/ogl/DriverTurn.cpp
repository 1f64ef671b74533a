#include "platform/ogl/DriverTurn.h"

#include <mutex>

namespace Tarn::OGL {
namespace {

// Recursive, so that a host may call the library within a turn of its own, and a run may make its textures within its.
std::recursive_mutex& turns() {
    static std::recursive_mutex mutex;
    return mutex;
}

}  // namespace

DriverTurn::DriverTurn() {
    turns().lock();
}

DriverTurn::~DriverTurn() {
    turns().unlock();
}

}  // namespace Tarn::OGL
