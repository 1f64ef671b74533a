#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/ogl/Texture.h"

namespace Tarn {

/// Keeps the short-lived 1D textures of one draw for the next. It serves one context, or one group of contexts that
/// share their objects, at a time.
class TexturePool {
public:
    struct ReturnToPool {
        void operator()(OGL::Texture1D* pTexture) const noexcept;
    };
    using Loan = std::unique_ptr<OGL::Texture1D, ReturnToPool>;

    static TexturePool& Instance();

    /// A texture of exactly that width and format, with undefined contents.
    Loan getTexture1DFromPool(int width, OGL::TexelFormat format);

    /// To be called before the context goes.
    void clear();

private:
    TexturePool() = default;

    void returnTexture1DToPool(std::unique_ptr<OGL::Texture1D> pTexture);

    std::mutex mutex_;
    std::vector<std::unique_ptr<OGL::Texture1D>> idle_;
};

}  // namespace Tarn
