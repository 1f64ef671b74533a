#pragma once

#include "backend_glsl/UniformNames.h"
#include "common/Type.h"
#include "platform/data_flow/ParameterSet.h"
#include "platform/image/ImageGPU.h"
#include "platform/image/TexturePool.h"
#include "platform/ogl/Program.h"

namespace Tarn::DazedIdarodar {

/// Hands the images and values of one run to the shader, and holds the textures and units that this takes until it is
/// destroyed. Variables go by their names in the kernel; one that the shader does not mention is passed over.
class UniformBinder {
public:
    static constexpr int kFirstTextureUnit = 1;

    UniformBinder(const OGL::Program::Use& program, const GlobalStems& stems) : program_(program), stems_(stems) {}

    /// `pImage` is null when the host gave none.
    void bindInput(const TarnString& name, const ImageGPU* pImage, OGL::Texture::Filter filter);
    void describeOutput(const TarnString& name, const ImageGPU& image);

    /// Sets a parameter or a dependent to the value of that name in `values`.
    void bindValue(TQualifier qualifier, const TarnString& name, const Type& declaredType,
                   const DataFlow::ParameterSet& values);

private:
    struct Unit {
        Unit(int number, const OGL::Texture& texture, OGL::Texture::Filter filter, OGL::Texture::WrapMode wrapMode)
            : number(number), pTexture(&texture), filter(filter), binding(number, texture, filter, wrapMode) {}

        int number;
        const OGL::Texture* pTexture;
        OGL::Texture::Filter filter;
        OGL::Texture::Binding binding;
    };

    const TarnString* findStem(TQualifier qualifier, const TarnString& name) const;
    void bindTexture(const TarnString& stem, const OGL::Texture& texture, OGL::Texture::Filter filter,
                     OGL::Texture::WrapMode wrapMode);
    void setPixelGeometry(const TarnString& stem, const ImageGPU& image);
    void setPlainValue(const TarnString& stem, Type::BasicType type, const DataFlow::ParameterBase& value);
    template <class Element>
    void bindArray(const TarnString& stem, const TarnVector<Element>& elements);

    const OGL::Program::Use& program_;
    const GlobalStems& stems_;
    TarnVector<TexturePool::Loan> arrays_;
    TarnList<Unit> units_;  // After the arrays, so that they are unbound before they go back to the pool.
};

}  // namespace Tarn::DazedIdarodar
