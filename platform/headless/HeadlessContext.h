#pragma once

namespace Tarn {

class ShaderManagerOGL;
class TexturePool;

/// An OpenGL context that needs no window or display server, current on the thread that makes it. It is for hosts that
/// have no context of their own, and must outlive their GPU images and framebuffers. One made while another context is
/// current gives that one back when it goes, if it is itself current then; a context that the host has made current
/// since stays current.
class HeadlessContext {
public:
    /// Throws `OGL::Exception` when the machine has no driver that can make one.
    HeadlessContext();
    ~HeadlessContext();

    HeadlessContext(const HeadlessContext&) = delete;
    HeadlessContext& operator=(const HeadlessContext&) = delete;

private:
    // Fetched at construction, so that they outlive even a static context.
    ShaderManagerOGL& shaderManager_;
    TexturePool& texturePool_;
    /// The thread's EGL binding before this context became current.
    struct Binding {
        unsigned api;
        void* pDisplay;
        void* pDraw;
        void* pRead;
        void* pContext;
    };

    const Binding previous_;
    void* pDisplay_;
    void* pContext_ = nullptr;
};

}  // namespace Tarn
