#pragma once

#include "platform/ogl/Object.h"

namespace Tarn::OGL {

/// The form of a texel, in the texture and in the memory that it is copied to or from.
struct TexelFormat {
    enum class Channel { byte, float16, float32 };

    int nChannels;
    Channel channel;

    bool operator==(const TexelFormat&) const = default;
};

/// A texture without mipmaps.
class Texture : public Object {
public:
    enum class Filter { nearest, linear };
    enum class WrapMode { transparentBorder, clampToEdge };

    /// Puts a texture on a unit for the length of a scope. The filter belongs to the unit, so one texture can be
    /// sampled in two ways by one draw. The host's active unit stays active, and the unit gets back the texture and
    /// the sampler that the host had bound on it.
    class Binding : Scope {
    public:
        Binding(int unit, const Texture& texture, Filter filter, WrapMode wrapMode);
        ~Binding();

    private:
        struct OnUnit {
            unsigned texture;
            unsigned sampler;
        };

        /// Puts `next` on the unit, and answers what was there.
        OnUnit exchange(OnUnit next) const;

        int unit_;
        unsigned target_;
        Object sampler_;
        OnUnit host_{};
    };

    int width() const { return width_; }
    int height() const { return height_; }
    TexelFormat format() const { return format_; }

protected:
    /// Throws `Exception` when the driver cannot make a texture that large.
    Texture(unsigned target, int width, int height, TexelFormat format);

    class Transfer;

private:
    unsigned target_;
    int width_;
    int height_;
    TexelFormat format_;
};

class Texture1D : public Texture {
public:
    Texture1D(int width, TexelFormat format);

    void upload(const void* pTexels);
};

class Texture2D : public Texture {
public:
    Texture2D(int width, int height, TexelFormat format);

    /// The rows in memory lie `rowLength` texels apart.
    void upload(const void* pTexels, int rowLength);
    /// Throws `Exception` when the texture's context is not current.
    void download(void* pTexels) const;
};

}  // namespace Tarn::OGL
