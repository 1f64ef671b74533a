#pragma once

#include <optional>

#include "backend_jex/runtime/JEXPerPixelRuntimeInit.h"
#include "backend_jex/runtime/JEXRuntimeBase.h"

namespace Tarn::DazedIdarodar {

class JEXRuntimeContextLRB;
struct JEXRect;

// How the samplers are to read a pixel format's channels.
inline constexpr uint32_t kIntegerChannels = 0;  ///< Scaled to [0, 1] by `pixelFormatScale`.
inline constexpr uint32_t kFloatChannels = 1;
inline constexpr uint32_t kHalfFloatChannels = 2;

/// Throws for a format that is not defined.
uint32_t pixelFormatKind(PixelFormat format);
/// What a channel is multiplied by: 1 for floats. Throws for a format that is not defined.
float pixelFormatScale(PixelFormat format);

/// Runs a kernel's per-pixel code over images of 32-bit floats. Any number of runtimes may share one compile.
class JEXPerPixelRuntime : public JEXRuntimeBase {
public:
    static constexpr int m_numTextures = kJEXNumResources;

    explicit JEXPerPixelRuntime(const JEXPerPixelRuntimeInit& init);
    JEXPerPixelRuntime(const JEXPerPixelRuntimeInit&&) = delete;

    /// Fills a region of the output and touches no other pixel. Bad use throws `InternalException`, naming the image
    /// or value at fault, before any code runs and before anything is sent to a test engine: images must be of 32-bit
    /// floats, each input with at least the channels that the kernel declares (exactly those, for code compiled for
    /// SIMD-optimised images), and the output too; the output's further channels are written as 0. The output may
    /// share memory with an input that the kernel samples only if the kernel is point-wise and the two are the same
    /// pixels. An integer division by zero throws `CPURuntimeException` after all of the code has run.
    void run(const SharedPtr<const CPUInputOutputImageSet>& pImages, const PositionExtentInImageSpace& region);

    /// Writes the machine code.
    void printDisasm(std::ostream& out) const;

private:
    bool canRunPointwise(const CPUInputOutputImageSet& images, const JEXRect& rect) const;
    void checkImages(const CPUInputOutputImageSet& images, const JEXFunction& function) const;
    void checkInPlace(const CPUInputOutputImageSet& images, const JEXRect& rect) const;
    std::optional<uint32_t> resourceSlot(const TarnString& input, const CPUInputOutputImageSet& images) const;
    uint32_t rectangleSlot() const;

    void SetupSamplerResources(const CPUInputOutputImageSet& images);
    void bindConstants(const JEXConstantContext& constants, const JEXRect& rect);
    void Execute(const CPUInputOutputImageSet& images, const JEXRect& rect, const JEXFunction& function,
                 bool bPointwise, bool bSIMDBuffers);

    // When the code is in the test engine.
    void SetupSamplerResourcesLRB(JEXRuntimeContextLRB& engine, const CPUInputOutputImageSet& images) const;
    void ExecuteOnLRB(const CPUInputOutputImageSet& images, const JEXRect& rect, bool bPointwise) const;

    const JEXPerPixelRuntimeInit& init_;
    SharedPtr<const JEXPerPixelCompiledFunctions> pCompiledFunctions_;
    JEXResourceDesc m_resources[m_numTextures];
    /// The rectangle of the current run. It is not among the constants, so that runtimes that share a set-up can fill
    /// different regions at once.
    JEXSOARegister m_rectangle;
};

}  // namespace Tarn::DazedIdarodar
