#pragma once

#include <optional>

#include "backend_jex/runtime/JEXPerPixelRuntimeInit.h"
#include "backend_jex/runtime/JEXRuntimeBase.h"

namespace Tarn::DazedIdarodar {

class JEXRuntimeContextLRB;
struct JEXRect;

/// Runs a kernel's per-pixel code over images of 32-bit floats. Any number of runtimes may share one compile.
class JEXPerPixelRuntime : public JEXRuntimeBase {
public:
    static constexpr int m_numTextures = kJEXNumResources;

    explicit JEXPerPixelRuntime(const JEXPerPixelRuntimeInit& init);
    JEXPerPixelRuntime(const JEXPerPixelRuntimeInit&&) = delete;

    /// Fills a region of the output and touches no other pixel. Bad use throws `InternalException` before any code
    /// runs; an integer division by zero throws `CPURuntimeException` after all of it has.
    void run(const SharedPtr<const CPUInputOutputImageSet>& pImages, const PositionExtentInImageSpace& region);

    /// Writes the machine code.
    void printDisasm(std::ostream& out) const;

private:
    bool canRunPointwise(const CPUInputOutputImageSet& images, const JEXRect& rect) const;
    void checkImages(const CPUInputOutputImageSet& images, const JEXFunction& function) const;
    std::optional<uint32_t> resourceSlot(const TarnString& input, const CPUInputOutputImageSet& images) const;
    uint32_t rectangleSlot() const;

    void SetupSamplerResources(const CPUInputOutputImageSet& images);
    void bindConstants(const JEXConstantContext& constants, const JEXRect& rect);
    void Execute(const CPUInputOutputImageSet& images, const JEXRect& rect,
                 const WGFShaderCompiler::CCodeContainer& code, bool bPointwise, bool bSIMDBuffers);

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
