#include "platform/image/ShaderManagerOGL.h"

namespace Tarn {

ShaderProgramProxyOGL::ShaderProgramProxyOGL() : manager_(ShaderManagerOGL::Instance()) {}

ShaderProgramProxyOGL::~ShaderProgramProxyOGL() {
    const std::lock_guard lock(manager_.mutex_);
    manager_.proxies_.erase(this);
}

void ShaderProgramProxyOGL::add(FragmentShaderSourceOGL source) {
    const std::lock_guard lock(mutex_);
    fragmentSources_.push_back(std::move(source.text));
    program_.reset();
}

OGL::Program& ShaderProgramProxyOGLAutoLock::program() {
    if (!proxy_.program_) proxy_.program_.emplace(proxy_.fragmentSources_);
    return *proxy_.program_;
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
    const std::lock_guard lock(mutex_);
    for (ShaderProgramProxyOGL* pProxy : proxies_) {
        const ShaderProgramProxyOGLAutoLock proxyLock(*pProxy);
        pProxy->program_.reset();
    }
}

}  // namespace Tarn
