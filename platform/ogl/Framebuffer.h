#pragma once

#include "platform/ogl/Texture.h"

namespace Tarn::OGL {

class Framebuffer : public Object {
public:
    /// Sends drawing to a texture for the length of a scope, with nothing between the shader and the texels: no
    /// blending, culling, or depth, alpha or scissor test.
    class Target : Scope {
    public:
        /// The texture receives gl_FragData[`index`]. Throws `Exception` when the GPU cannot draw into its format.
        Target(const Framebuffer& framebuffer, const Texture2D& texture, int index);
        ~Target();

        void clearToTransparentBlack() const;

        /// Covers the texture with one quad, whose lower-left corner is at (`x`, `y`) and whose texture coordinates
        /// count texels. Leaves the matrices and the viewport changed.
        void drawQuad(int x, int y) const;

    private:
        void release() const;

        const Texture2D& texture_;
        unsigned attachment_;
    };

    Framebuffer();
};

}  // namespace Tarn::OGL
