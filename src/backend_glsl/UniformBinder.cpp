/*
 * Sets the uniforms of one run, finding each variable's GLSL stem by its qualifier and kernel
 * name. Images and arrays both reach the shader as textures through bindTexture, which hands out
 * units in rising order and keeps them bound as long as the binder lives; other values are set
 * directly. OpenGL reports little about a bad uniform, so missing or ill-fitting values refuse the
 * run before they are set.
 */
#include "backend_glsl/UniformBinder.h"

#include <sstream>

#include "backend_utils/RunRefusal.h"
#include "common/ValueTypes.h"
#include "platform/ogl/ExtensionManager.h"
#include "vornik/VornikParameter.h"

namespace Tarn::DazedIdarodar {
namespace {

using Filter = OGL::Texture::Filter;
using WrapMode = OGL::Texture::WrapMode;

float2 worldOffset(const ImageBase& image) {
    return {image.offsetX() * image.pixelExtent()[0], image.offsetY() * image.pixelExtent()[1]};
}

/// The type of a host's value, an array's length included.
Type typeOf(const DataFlow::ParameterPtr& pValue, const TarnString& name) {
    // The two kinds of array are looked for first, because `bArray` is not used after getTypeCode
    // below.
    if (const auto* pFloats = DataFlow::valueIf<TarnVector<float>>(pValue.get())) {
        return {Type::FLOAT, static_cast<int>(pFloats->size())};
    }
    if (const auto* pVectors = DataFlow::valueIf<TarnVector<float4>>(pValue.get())) {
        return {Type::FLOAT4, static_cast<int>(pVectors->size())};
    }
    Type::BasicType basicType = Type::UNKNOWN;
    bool bArray = false;
    VornikParameter::getTypeCode(pValue, basicType, bArray);
    REFUSE_RUN_UNLESS(basicType != Type::UNKNOWN, "The value given for '" + name + "' has no type of the language");
    return basicType;
}

TarnString kindOf(TQualifier qualifier) {
    return qualifier == EvqGlobalDependent ? "dependent" : "parameter";
}

// OpenGL ignores a value of the wrong type, and would draw with the last run's.
void checkFit(const Type& given, const Type& declared, const TarnString& name, TQualifier qualifier) {
    // A dependent array is of floats alone.
    const bool bFits =
        given == declared && (!given.isArray() || qualifier != EvqGlobalDependent || given.basicType() == Type::FLOAT);
    if (bFits) return;
    std::ostringstream text;
    text << "The " << kindOf(qualifier) << " '" << name << "' is of type " << given << " where " << declared
         << " is declared";
    refuseRun(TarnString(std::string_view(text.str())));
}

}  // namespace

// Null means that the shader does not mention the variable. Otherwise the pointer leads into the
// caller's map, which has to outlive the binder.
const TarnString* UniformBinder::findStem(TQualifier qualifier, const TarnString& name) const {
    const auto found = stems_.find(std::pair(qualifier, name));
    return found != stems_.end() ? &found->second : nullptr;
}

void UniformBinder::bindInput(const TarnString& name, const ImageGPU* pImage, Filter filter) {
    const TarnString* pStem = findStem(EvqGlobalInput, name);
    if (!pStem) return;
    REFUSE_RUN_UNLESS(pImage, "No image is given for the input '" + name + "'");

    const float2 extent = pImage->pixelExtent();
    // The reciprocal of the image's size in world units: 200 pixels of extent 2 give 1/400.
    const float2 delta(1 / (pImage->width() * extent[0]), 1 / (pImage->height() * extent[1]));
    bindTexture(*pStem, pImage->texture(), filter, WrapMode::transparentBorder);
    program_.setUniform((*pStem + kDeltaSuffix).c_str(), delta);
    program_.setUniform((*pStem + kOffsetSuffix).c_str(), worldOffset(*pImage));
    // The offset here is in pixels, while the offset uniform above has it multiplied by the
    // extent. An extent of 0.5 and an offset of 3 give 2 and 3 here, and 1.5 there.
    const float texelSpace[] = {1 / extent[0], 1 / extent[1], static_cast<float>(pImage->offsetX()),
                                static_cast<float>(pImage->offsetY())};
    program_.setUniform((*pStem + kTexelSpaceSuffix).c_str(), texelSpace);
    program_.setUniform((*pStem + kTexelSizeSuffix).c_str(), float2(1.0f / static_cast<float>(pImage->width()),
                                                                    1.0f / static_cast<float>(pImage->height())));
    setPixelGeometry(*pStem, *pImage);
}

void UniformBinder::describeOutput(const TarnString& name, const ImageGPU& image) {
    // As the CPU has it: the output's offset in pixels.
    program_.setUniform(kOutOffsetUniform,
                        float2(static_cast<float>(image.offsetX()), static_cast<float>(image.offsetY())));
    program_.setUniform(kOutPixelExtentUniform, image.pixelExtent());
    if (const TarnString* pStem = findStem(EvqGlobalOutput, name)) setPixelGeometry(*pStem, image);
}

void UniformBinder::setPixelGeometry(const TarnString& stem, const ImageGPU& image) {
    const float2 extent = image.pixelExtent();
    program_.setUniform((stem + kPixelExtentSuffix).c_str(), extent);
    program_.setUniform((stem + kPixelAspectRatioSuffix).c_str(), extent[0] / extent[1]);
}

// Inputs that share both an image and a filter share a unit.
void UniformBinder::bindTexture(const TarnString& stem, const OGL::Texture& texture, Filter filter, WrapMode wrapMode) {
    // The wrap mode is not compared. That holds while inputs all ask for a transparent border and
    // each array has a pooled texture of its own; a texture wanted with two wrap modes would need
    // it in the test.
    auto unit = std::ranges::find_if(
        units_, [&](const Unit& taken) { return taken.pTexture == &texture && taken.filter == filter; });
    if (unit == units_.end()) {
        // Units are never given back singly, so the count gives the next number: with three taken,
        // it is 1 + 3 = 4.
        const int number = kFirstTextureUnit + static_cast<int>(units_.size());
        TARN_CHECK(number < OGL::ExtensionManager::Instance().numberOfTextureUnits(), "textureUnitsSufficient()");
        // Built in place in a list, so a unit and its binding stay where they are when others are
        // added.
        unit = units_.emplace(units_.end(), number, texture, filter, wrapMode);
    }
    program_.setUniform((stem + kSamplerSuffix).c_str(), unit->number);
}

void UniformBinder::bindValue(TQualifier qualifier, const TarnString& name, const Type& declaredType,
                              const DataFlow::ParameterSet& values) {
    const DataFlow::ParameterPtr pParam = values.find(name);
    REFUSE_RUN_UNLESS(pParam, "No value is given for the " + kindOf(qualifier) + " '" + name + "'");
    // Checked before the stem is looked up, so a missing or ill-fitting value refuses the run even
    // if the shader does not mention the variable. An input image, by contrast, is asked for only
    // when it is mentioned.
    checkFit(typeOf(pParam, name), declaredType, name, qualifier);

    const TarnString* pStem = findStem(qualifier, name);
    if (!pStem) return;
    if (!declaredType.isArray()) {
        setPlainValue(*pStem, declaredType.basicType(), *pParam);
    } else if (declaredType.basicType() == Type::FLOAT) {
        // The pointer can be followed without a test, because checkFit has matched the stored type
        // with the declared one. The other branch can assume float4, the only other element type
        // that typeOf gives an array.
        bindArray(*pStem, *DataFlow::valueIf<TarnVector<float>>(pParam.get()));
    } else {
        bindArray(*pStem, *DataFlow::valueIf<TarnVector<float4>>(pParam.get()));
    }
}

void UniformBinder::setPlainValue(const TarnString& stem, Type::BasicType type, const DataFlow::ParameterBase& value) {
    withValueType(type, [&]<class T>(T) {
        const auto components = componentsOf(*DataFlow::valueIf<T>(&value));
        // Components that are not floats are passed as ints, which OpenGL accepts for bool
        // uniforms too.
        if constexpr (!std::is_same_v<typename decltype(components)::value_type, float>) {
            program_.setUniform(stem.c_str(), TarnVector<int>(components.begin(), components.end()));
        } else if (Type(type).isMatrix()) {
            program_.setUniformMatrix(stem.c_str(), components);
        } else {
            program_.setUniform(stem.c_str(), components);
        }
    });
}

template <class Element>
void UniformBinder::bindArray(const TarnString& stem, const TarnVector<Element>& elements) {
    // One channel per float of the element, so a float takes one channel and a float4 takes four,
    // with one texel for each element.
    constexpr OGL::TexelFormat kFormat{sizeof(Element) / sizeof(float), OGL::TexelFormat::Channel::float32};
    // The loan is kept in `arrays_` so that the pool cannot hand the texture to another user while
    // a unit still has it bound.
    arrays_.push_back(TexturePool::Instance().getTexture1DFromPool(static_cast<int>(elements.size()), kFormat));
    OGL::Texture1D& texture = *arrays_.back();
    texture.upload(elements.data());
    // Nearest filtering returns an element as it was stored, where a linear filter would blend
    // neighbours.
    bindTexture(stem, texture, Filter::nearest, WrapMode::clampToEdge);
    // The step from one element to the next in texture coordinates: 0.125 for a texture 8 texels
    // wide.
    program_.setUniform((stem + kDeltaSuffix).c_str(), 1.0f / texture.width());
}

}  // namespace Tarn::DazedIdarodar
