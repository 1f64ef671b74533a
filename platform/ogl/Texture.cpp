#include "platform/ogl/Texture.h"

#include <string>

#include "platform/ogl/Api.h"
#include "platform/ogl/DriverTurn.h"

namespace Tarn::OGL {
namespace {

// By the kind of channel, then by their number.
constexpr GLint kInternalFormats[][4] = {
    {GL_R8, GL_RG8, GL_RGB8, GL_RGBA8},
    {GL_R16F, GL_RG16F, GL_RGB16F, GL_RGBA16F},
    {GL_R32F, GL_RG32F, GL_RGB32F, GL_RGBA32F},
};
constexpr GLenum kChannelTypes[] = {GL_UNSIGNED_BYTE, GL_HALF_FLOAT, GL_FLOAT};
constexpr GLenum kChannelOrders[] = {GL_RED, GL_RG, GL_RGB, GL_RGBA};

GLint internalFormat(TexelFormat format) {
    return kInternalFormats[static_cast<int>(format.channel)][format.nChannels - 1];
}

GLenum channelType(TexelFormat format) {
    return kChannelTypes[static_cast<int>(format.channel)];
}

GLenum channelOrder(TexelFormat format) {
    return kChannelOrders[format.nChannels - 1];
}

/// What asks for the texture bound on the active unit for `target`.
GLenum textureBinding(GLenum target) {
    return target == GL_TEXTURE_1D ? GL_TEXTURE_BINDING_1D : GL_TEXTURE_BINDING_2D;
}

/// A pixel-store setting for copies to memory and its twin for copies from memory, and its value for tight rows.
struct PixelStore {
    GLenum pack;
    GLenum unpack;
    GLint value;
};

constexpr PixelStore kTightRows[] = {
    {GL_PACK_SWAP_BYTES, GL_UNPACK_SWAP_BYTES, GL_FALSE}, {GL_PACK_LSB_FIRST, GL_UNPACK_LSB_FIRST, GL_FALSE},
    {GL_PACK_SKIP_PIXELS, GL_UNPACK_SKIP_PIXELS, 0},      {GL_PACK_SKIP_ROWS, GL_UNPACK_SKIP_ROWS, 0},
    {GL_PACK_SKIP_IMAGES, GL_UNPACK_SKIP_IMAGES, 0},      {GL_PACK_IMAGE_HEIGHT, GL_UNPACK_IMAGE_HEIGHT, 0},
    {GL_PACK_ALIGNMENT, GL_UNPACK_ALIGNMENT, 1},
};

// The pixel-transfer stage scales, biases and maps colours on their way to and from a texture.
constexpr GLenum kScales[] = {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE};
constexpr GLenum kBiases[] = {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS};

}  // namespace

/// Binds a texture and sets up tightly packed copies between it and memory, with nothing that changes the texels on
/// the way, then gives the host its own settings back. A copy is a piece of work that takes the driver's turn.
class Texture::Transfer : Scope {
public:
    // The buffers are asked for once the context is known to have them.
    explicit Transfer(const Texture& texture, int rowLength = 0)
        : packBuffer_((requireRoomOnAttributeStacks(), getInteger(GL_PIXEL_PACK_BUFFER_BINDING))),
          unpackBuffer_(getInteger(GL_PIXEL_UNPACK_BUFFER_BINDING)) {
        glPushAttrib(GL_TEXTURE_BIT | GL_PIXEL_MODE_BIT);
        glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
        glBindTexture(texture.target_, texture.name());
        // A bound buffer would take the place of the memory.
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        for (const auto& [pack, unpack, value] : kTightRows) {
            glPixelStorei(pack, value);
            glPixelStorei(unpack, value);
        }
        glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
        for (const GLenum scale : kScales) glPixelTransferf(scale, 1);
        for (const GLenum bias : kBiases) glPixelTransferf(bias, 0);
        glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
    }

    ~Transfer() {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, packBuffer_);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, unpackBuffer_);
        glPopClientAttrib();
        glPopAttrib();
    }

private:
    const DriverTurn turn_;
    GLuint packBuffer_;
    GLuint unpackBuffer_;
};

Texture::Texture(unsigned target, int width, int height, TexelFormat format)
    : Object((requireCompatibilityProfile(), generateName(glGenTextures)),
             [](unsigned name) { glDeleteTextures(1, &name); }),
      target_(target),
      width_(width),
      height_(height),
      format_(format) {
    TARN_CHECK(1 <= format.nChannels && format.nChannels <= 4, "1 <= nChannels && nChannels <= 4");
    const Transfer transfer(*this);
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, 0);
    if (target == GL_TEXTURE_1D) {
        glTexImage1D(target, 0, internalFormat(format), width, 0, channelOrder(format), channelType(format), nullptr);
    } else {
        glTexImage2D(target, 0, internalFormat(format), width, height, 0, channelOrder(format), channelType(format),
                     nullptr);
    }

    label({GL_TEXTURE, glIsTexture});

    // Asking for the size leaves the error flags, which are the host's, alone.
    GLint allocatedWidth = 0;
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &allocatedWidth);
    if (allocatedWidth != width) {
        throw Exception("the GPU has no room for a texture of " + std::to_string(width) + " x " +
                        std::to_string(height));
    }
}

Texture::Binding::Binding(int unit, const Texture& texture, Filter filter, WrapMode wrapMode)
    : unit_(unit),
      target_(texture.target_),
      sampler_(generateName(glGenSamplers), [](unsigned name) { glDeleteSamplers(1, &name); }) {
    const GLint glFilter = filter == Filter::nearest ? GL_NEAREST : GL_LINEAR;
    // A new sampler's border is transparent black.
    const GLint glWrap = wrapMode == WrapMode::transparentBorder ? GL_CLAMP_TO_BORDER : GL_CLAMP_TO_EDGE;
    glSamplerParameteri(sampler_.name(), GL_TEXTURE_MIN_FILTER, glFilter);
    glSamplerParameteri(sampler_.name(), GL_TEXTURE_MAG_FILTER, glFilter);
    glSamplerParameteri(sampler_.name(), GL_TEXTURE_WRAP_S, glWrap);
    glSamplerParameteri(sampler_.name(), GL_TEXTURE_WRAP_T, glWrap);
    host_ = exchange({texture.name(), sampler_.name()});
}

Texture::Binding::~Binding() {
    exchange(host_);
}

// The host binds its next texture on the unit that it left active.
Texture::Binding::OnUnit Texture::Binding::exchange(OnUnit next) const {
    const GLint hostsUnit = getInteger(GL_ACTIVE_TEXTURE);
    glActiveTexture(GL_TEXTURE0 + unit_);
    const OnUnit previous{static_cast<unsigned>(getInteger(textureBinding(target_))),
                          static_cast<unsigned>(getInteger(GL_SAMPLER_BINDING))};
    glBindTexture(target_, next.texture);
    glBindSampler(unit_, next.sampler);
    glActiveTexture(hostsUnit);
    return previous;
}

Texture1D::Texture1D(int width, TexelFormat format) : Texture(GL_TEXTURE_1D, width, 1, format) {}

void Texture1D::upload(const void* pTexels) {
    const Transfer transfer(*this);
    glTexSubImage1D(GL_TEXTURE_1D, 0, 0, width(), channelOrder(format()), channelType(format()), pTexels);
}

Texture2D::Texture2D(int width, int height, TexelFormat format) : Texture(GL_TEXTURE_2D, width, height, format) {}

void Texture2D::upload(const void* pTexels, int rowLength) {
    const Transfer transfer(*this, rowLength);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width(), height(), channelOrder(format()), channelType(format()), pTexels);
}

void Texture2D::download(void* pTexels) const {
    // No image of the library's is in a context that it cannot run in, which is refused by what it lacks.
    requireCompatibilityProfile();
    requireItsContext("the texture");
    const Transfer transfer(*this);
    glGetTexImage(GL_TEXTURE_2D, 0, channelOrder(format()), channelType(format()), pTexels);
}

}  // namespace Tarn::OGL
