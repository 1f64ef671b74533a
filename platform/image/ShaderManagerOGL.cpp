#include "platform/image/ShaderManagerOGL.h"

#include <algorithm>

#include "platform/ogl/ContextRecord.h"

namespace Tarn {
namespace {

/// Deletes the programs of `context` that are there. One that is not there was the program of a context that went
/// without a word, whose key came back with a new one: its name is no longer the library's.
template <class Programs>
void deleteProgramsOf(const void* context, Programs& programs) {
    std::erase_if(programs, [&](auto& linked) {
        if (linked.context != context) return false;
        if (!linked.program.isInCurrentContext()) linked.program.forget();
        return true;
    });
}

}  // namespace

ShaderProgramProxyOGL::ShaderProgramProxyOGL() : manager_(ShaderManagerOGL::Instance()) {}

ShaderProgramProxyOGL::~ShaderProgramProxyOGL() {
    const std::scoped_lock lock(manager_.mutex_, mutex_);
    manager_.proxies_.erase(this);
    releaseAll();
}

void ShaderProgramProxyOGL::add(FragmentShaderSourceOGL source) {
    const std::scoped_lock lock(manager_.mutex_, mutex_);
    fragmentSources_.push_back(std::move(source.text));
    releaseAll();
}

// The destructor of a program deletes it only in a context that holds it; a list hands its nodes over without
// allocating.
void ShaderProgramProxyOGL::releaseAll() {
    for (auto linked = programs_.begin(); linked != programs_.end();) {
        const auto next = std::next(linked);
        if (!linked->program.isInCurrentContext()) {
            manager_.leftPrograms_.splice(manager_.leftPrograms_.end(), programs_, linked);
        }
        linked = next;
    }
    programs_.clear();
}

ShaderProgramProxyOGLAutoLock::ShaderProgramProxyOGLAutoLock(ShaderProgramProxyOGL& proxy)
    : proxy_(proxy), context_(OGL::currentContext()) {
    proxy.manager_.deleteLeftPrograms(context_);
    lock_ = std::unique_lock(proxy.mutex_);
}

OGL::Program& ShaderProgramProxyOGLAutoLock::program() {
    auto& programs = proxy_.programs_;
    const auto found = std::ranges::find(programs, context_, &ShaderProgramProxyOGL::Linked::context);
    if (found != programs.end()) {
        if (found->program.isInCurrentContext()) return found->program;
        // Its context went without a word, and this one took its key.
        found->program.forget();
        programs.erase(found);
    }
    return programs.emplace_back(context_, OGL::Program(proxy_.fragmentSources_)).program;
}

ShaderManagerOGL& ShaderManagerOGL::Instance() {
    static ShaderManagerOGL instance;
    return instance;
}

void ShaderManagerOGL::RegisterShaderProgram(ShaderProgramProxyOGL* pProxy) {
    const std::lock_guard lock(mutex_);
    proxies_.insert(pProxy);
}

void ShaderManagerOGL::releasePrograms() {
    const void* context = OGL::currentContext();
    const std::lock_guard lock(mutex_);
    for (ShaderProgramProxyOGL* pProxy : proxies_) {
        const std::lock_guard proxyLock(pProxy->mutex_);
        deleteProgramsOf(context, pProxy->programs_);
    }
    deleteProgramsOf(context, leftPrograms_);
    OGL::ContextRecord::forgetCurrent();
}

void ShaderManagerOGL::deleteLeftPrograms(const void* context) {
    const std::lock_guard lock(mutex_);
    deleteProgramsOf(context, leftPrograms_);
}

}  // namespace Tarn
