#include "platform/headless/HeadlessContext.h"

#define EGL_NO_X11
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "platform/image/ShaderManagerOGL.h"
#include "platform/image/TexturePool.h"
#include "platform/ogl/DriverTurn.h"

namespace Tarn {

HeadlessContext::HeadlessContext()
    : shaderManager_(ShaderManagerOGL::Instance()),
      texturePool_(TexturePool::Instance()),
      previous_{eglQueryAPI(), eglGetCurrentDisplay(), eglGetCurrentSurface(EGL_DRAW), eglGetCurrentSurface(EGL_READ),
                eglGetCurrentContext()},
      pDisplay_(eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)) {
    if (!eglInitialize(pDisplay_, nullptr, nullptr)) throw OGL::Exception("EGL has no surfaceless display");
    // A context that the thread had current is flushed as this one takes its place.
    const OGL::DriverTurn turn;

    // With no attributes the driver gives its newest compatibility profile, which has the fixed-function vertex path.
    if (eglBindAPI(EGL_OPENGL_API)) pContext_ = eglCreateContext(pDisplay_, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
    if (!pContext_ || !eglMakeCurrent(pDisplay_, EGL_NO_SURFACE, EGL_NO_SURFACE, pContext_)) {
        eglDestroyContext(pDisplay_, pContext_);
        throw OGL::Exception("EGL cannot make an OpenGL context");
    }
}

// The display is shared by the whole process, so it stays initialised. What the library keeps for this context goes
// while it is current. A host that has made a context of its own current since keeps it current. Each change of the
// current context flushes the one that it leaves.
HeadlessContext::~HeadlessContext() {
    const OGL::DriverTurn turn;
    const Binding current{eglQueryAPI(), eglGetCurrentDisplay(), eglGetCurrentSurface(EGL_DRAW),
                          eglGetCurrentSurface(EGL_READ), eglGetCurrentContext()};
    const bool bOwnIsCurrent = current.pContext == pContext_;
    if (bOwnIsCurrent ||
        (eglBindAPI(EGL_OPENGL_API) && eglMakeCurrent(pDisplay_, EGL_NO_SURFACE, EGL_NO_SURFACE, pContext_))) {
        shaderManager_.releasePrograms();
        texturePool_.clear();
    }
    eglMakeCurrent(pDisplay_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(pDisplay_, pContext_);
    const Binding& next = bOwnIsCurrent ? previous_ : current;
    if (next.pContext != EGL_NO_CONTEXT) {
        eglBindAPI(next.api);
        eglMakeCurrent(next.pDisplay, next.pDraw, next.pRead, next.pContext);
    }
}

}  // namespace Tarn
