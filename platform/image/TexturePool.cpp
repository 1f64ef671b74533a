#include "platform/image/TexturePool.h"

#include <algorithm>

#include "platform/ogl/ContextRecord.h"
#include "platform/ogl/DriverTurn.h"

namespace Tarn {
namespace {

/// For each context.
constexpr std::ptrdiff_t kMaxIdleTextures = 64;

}  // namespace

void TexturePool::ReturnToPool::operator()(OGL::Texture1D* pTexture) const noexcept {
    Instance().returnTexture1DToPool(context, std::unique_ptr<OGL::Texture1D>(pTexture));
}

TexturePool& TexturePool::Instance() {
    static TexturePool instance;
    return instance;
}

// The turn comes before the pool's lock, as in a run, since a new texture takes it too.
TexturePool::Loan TexturePool::getTexture1DFromPool(int width, OGL::TexelFormat format) {
    const void* context = OGL::currentContext();
    const OGL::DriverTurn turn;
    const std::lock_guard lock(mutex_);
    // With room set aside here, handing a texture back cannot fail.
    idle_.reserve(idle_.size() + nLent_ + 1);
    for (auto idle = idle_.begin(); idle != idle_.end();) {
        const OGL::Texture1D& texture = *idle->pTexture;
        if (idle->context != context || texture.width() != width || texture.format() != format) {
            ++idle;
        } else if (!texture.isInCurrentContext()) {
            // Its context went without a word, and a new one has its key: the name is no longer the library's.
            idle->pTexture->forget();
            idle = idle_.erase(idle);
        } else {
            Loan pTexture(idle->pTexture.release(), {context});
            idle_.erase(idle);
            ++nLent_;
            return pTexture;
        }
    }
    Loan pTexture(std::make_unique<OGL::Texture1D>(width, format).release(), {context});
    ++nLent_;
    return pTexture;
}

void TexturePool::returnTexture1DToPool(const void* context, std::unique_ptr<OGL::Texture1D> pTexture) {
    const std::lock_guard lock(mutex_);
    --nLent_;
    const auto isOwn = [&](const Idle& idle) { return idle.context == context; };
    if (std::ranges::count_if(idle_, isOwn) == kMaxIdleTextures) idle_.erase(std::ranges::find_if(idle_, isOwn));
    idle_.push_back({context, std::move(pTexture)});
}

void TexturePool::clear() {
    const void* context = OGL::currentContext();
    const std::lock_guard lock(mutex_);
    std::erase_if(idle_, [&](const Idle& idle) { return idle.context == context; });
    OGL::ContextRecord::forgetCurrent();
}

}  // namespace Tarn
