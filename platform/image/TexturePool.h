#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/ogl/Texture.h"

namespace Tarn {

/// Keeps the short-lived 1D textures of one draw for the next in the same context. Each context has textures of its
/// own, even where contexts share their objects, so that no context draws with a texture that another is filling.
class TexturePool {
public:
    /// A texture goes back to the context that it was lent in, which must be current.
    struct ReturnToPool {
        const void* context = nullptr;

        void operator()(OGL::Texture1D* pTexture) const noexcept;
    };
    using Loan = std::unique_ptr<OGL::Texture1D, ReturnToPool>;

    static TexturePool& Instance();

    /// A texture of the current context of exactly that width and format, with undefined contents.
    Loan getTexture1DFromPool(int width, OGL::TexelFormat format);

    /// To be called, with the context current, before it goes: deletes the textures that the pool keeps for it, and
    /// lets go of what the library has learnt of it. Those of other contexts stay.
    void clear();

private:
    struct Idle {
        const void* context;
        std::unique_ptr<OGL::Texture1D> pTexture;
    };

    TexturePool() = default;

    void returnTexture1DToPool(const void* context, std::unique_ptr<OGL::Texture1D> pTexture);

    std::mutex mutex_;
    std::vector<Idle> idle_;
    /// Each has room set aside in `idle_`.
    std::size_t nLent_ = 0;
};

}  // namespace Tarn
