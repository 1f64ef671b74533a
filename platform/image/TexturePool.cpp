#include "platform/image/TexturePool.h"

#include <algorithm>

namespace Tarn {
namespace {

constexpr std::size_t kMaxIdleTextures = 64;

}  // namespace

void TexturePool::ReturnToPool::operator()(OGL::Texture1D* pTexture) const noexcept {
    Instance().returnTexture1DToPool(std::unique_ptr<OGL::Texture1D>(pTexture));
}

TexturePool& TexturePool::Instance() {
    static TexturePool instance;
    return instance;
}

TexturePool::Loan TexturePool::getTexture1DFromPool(int width, OGL::TexelFormat format) {
    const std::lock_guard lock(mutex_);
    // With room set aside here, handing a texture back cannot fail.
    idle_.reserve(kMaxIdleTextures);
    const auto found = std::ranges::find_if(
        idle_, [&](const auto& pTexture) { return pTexture->width() == width && pTexture->format() == format; });
    if (found == idle_.end()) return Loan(std::make_unique<OGL::Texture1D>(width, format).release());

    Loan pTexture(found->release());
    idle_.erase(found);
    return pTexture;
}

void TexturePool::returnTexture1DToPool(std::unique_ptr<OGL::Texture1D> pTexture) {
    const std::lock_guard lock(mutex_);
    if (idle_.size() == kMaxIdleTextures) idle_.erase(idle_.begin());
    idle_.push_back(std::move(pTexture));
}

void TexturePool::clear() {
    const std::lock_guard lock(mutex_);
    idle_.clear();
}

}  // namespace Tarn
