#pragma once

#include <list>
#include <mutex>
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

/// Stands for a shader program by its sources, so that it outlasts the linked programs, which die with their
/// contexts. It links one in each context that it is used in, even in contexts that share their objects, so that no
/// context draws with a program whose uniforms another is setting.
class ShaderProgramProxyOGL {
public:
    ShaderProgramProxyOGL();
    /// Deletes the programs of the current context; those of others go to the manager, which deletes each when its
    /// context is current again.
    ~ShaderProgramProxyOGL();

    void add(FragmentShaderSourceOGL source);

private:
    friend class ShaderManagerOGL;
    friend class ShaderProgramProxyOGLAutoLock;

    /// A program and the context that it was linked in.
    struct Linked {
        const void* context;
        OGL::Program program;
    };

    /// Hands the programs to the manager, whose lock the caller holds with this one's.
    void releaseAll();

    // Fetched at construction, so that the manager outlives even a static proxy.
    ShaderManagerOGL& manager_;
    std::mutex mutex_;
    std::vector<std::string> fragmentSources_;
    std::list<Linked> programs_;
};

/// Sole use of a proxy's programs, whose uniforms are shared by all who draw with them.
class ShaderProgramProxyOGLAutoLock {
public:
    explicit ShaderProgramProxyOGLAutoLock(ShaderProgramProxyOGL& proxy);

    /// The program of the current context, which is linked if need be; throws `OGL::Exception` with the driver's log
    /// when that fails.
    OGL::Program& program();

private:
    ShaderProgramProxyOGL& proxy_;
    const void* context_;
    std::unique_lock<std::mutex> lock_;
};

/// Knows every proxy that may hold a linked program. Its lock is taken before a proxy's.
class ShaderManagerOGL {
public:
    static ShaderManagerOGL& Instance();

    /// The proxy unregisters itself.
    void RegisterShaderProgram(ShaderProgramProxyOGL* pProxy);

    /// To be called, with the context current, before it goes: deletes the programs that the library linked in it, and
    /// lets go of what the library has learnt of it. Those of other contexts stay, and the proxies link again when they
    /// are next used in this one.
    void releasePrograms();

private:
    friend class ShaderProgramProxyOGL;
    friend class ShaderProgramProxyOGLAutoLock;

    ShaderManagerOGL() = default;

    /// Deletes the programs left by proxies that went while another context was current, if this is theirs.
    void deleteLeftPrograms(const void* context);

    std::mutex mutex_;
    std::set<ShaderProgramProxyOGL*> proxies_;
    std::list<ShaderProgramProxyOGL::Linked> leftPrograms_;
};

}  // namespace Tarn
