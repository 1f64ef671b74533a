#pragma once

#include <array>

#include "platform/ogl/Texture.h"

namespace Tarn::OGL {

/// Serves only in the context that was current when it was made: a context that shares its objects with that one does
/// not share its framebuffers.
class Framebuffer : public Object {
public:
    /// Sends drawing to a texture for the length of a scope, with nothing between the shader and the texels: no
    /// stage of the fixed-function path that drops fragments, moves them or changes their colour is in force, and
    /// the host's settings of them, its matrices and its viewport come back when the scope ends. It leaves no
    /// framebuffer bound, and one of the host's with the draw and read buffers that it had.
    class Target : Scope {
    public:
        /// The texture receives gl_FragData[`index`]. Throws `Exception` when the GPU cannot draw into its format, or
        /// when the host's attribute stack has no room for the settings that it saves.
        Target(const Framebuffer& framebuffer, const Texture2D& texture, int index);
        ~Target();

        void clearToTransparentBlack() const;

        /// Covers the texture with one quad, which draws texel (i, j) once, with gl_FragCoord.xy at (i + 0.5, j + 0.5).
        void drawQuad() const;

    private:
        /// What the attribute stack does not keep.
        struct HostState {
            using Matrix = std::array<float, 16>;

            unsigned drawFramebuffer;
            bool bRasterizerDiscard;
            bool bHasClipControl;
            int clipOrigin;
            int clipDepthMode;
            Matrix modelview;
            Matrix projection;
        };

        void release() const;

        const Texture2D& texture_;
        unsigned attachment_;
        HostState host_;
    };

    /// Throws `Exception` as `requireCompatibilityProfile` does.
    Framebuffer();
};

}  // namespace Tarn::OGL
