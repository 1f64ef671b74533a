#pragma once

namespace Tarn::OGL {

/// The process's one turn at the OpenGL driver, held for the length of a scope; a thread that holds it may take it
/// again. Mesa's llvmpipe, whenever a context copies to or from a texture, looks through the pending draws of every
/// context of the display, while the threads of those contexts add to them and clear them without the lock that it
/// takes: two contexts at work at once on two threads can end the process. The library takes a turn for each run,
/// each copy between a texture and memory and each framebuffer that it makes, and a host takes one around its own
/// work while the library works on another thread.
class DriverTurn {
public:
    DriverTurn();
    ~DriverTurn();

    DriverTurn(const DriverTurn&) = delete;
    DriverTurn& operator=(const DriverTurn&) = delete;
};

}  // namespace Tarn::OGL
