#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ogl/Program.h"

namespace Tarn {

class ShaderManagerOGL;

struct FragmentShaderSourceOGL {
    explicit FragmentShaderSourceOGL(std::string_view source) : text(source) {}

    std::string text;
};

/// Stands for a shader program by its sources, so that it outlasts the linked program, which dies with its context.
class ShaderProgramProxyOGL {
public:
    ShaderProgramProxyOGL();
    ~ShaderProgramProxyOGL();

    void add(FragmentShaderSourceOGL source);

private:
    friend class ShaderManagerOGL;
    friend class ShaderProgramProxyOGLAutoLock;

    // Fetched at construction, so that the manager outlives even a static proxy.
    ShaderManagerOGL& manager_;
    std::mutex mutex_;
    std::vector<std::string> fragmentSources_;
    std::optional<OGL::Program> program_;
};

/// Sole use of a proxy's program, whose uniforms are shared by all who draw with it.
class ShaderProgramProxyOGLAutoLock {
public:
    explicit ShaderProgramProxyOGLAutoLock(ShaderProgramProxyOGL& proxy) : proxy_(proxy), lock_(proxy.mutex_) {}

    /// Links the program if need be; throws `OGL::Exception` with the driver's log when that fails.
    OGL::Program& program();

private:
    ShaderProgramProxyOGL& proxy_;
    std::lock_guard<std::mutex> lock_;
};

/// Knows every proxy that may hold a linked program.
class ShaderManagerOGL {
public:
    static ShaderManagerOGL& Instance();

    /// The proxy unregisters itself.
    void RegisterShaderProgram(ShaderProgramProxyOGL* pProxy);

    /// To be called before the context goes. The proxies link again when they are next used.
    void releasePrograms();

private:
    friend class ShaderProgramProxyOGL;

    ShaderManagerOGL() = default;

    std::mutex mutex_;
    std::set<ShaderProgramProxyOGL*> proxies_;
};

}  // namespace Tarn
