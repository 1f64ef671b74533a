#pragma once

#include "JexShaderCompiler/runtime/ConstantContext.h"
#include "JexShaderCompiler/support/CompileOptions.h"
#include "backend_jex/engine/EngineTransport.h"
#include "backend_jex/runtime/Executor.h"

namespace Tarn::DazedIdarodar::Engine {

/// What the test engine does with a host's commands, and what it remembers between them.
class JEXEngine {
public:
    using Payload = std::span<const std::byte>;

    explicit JEXEngine(const EngineTransport& transport);

    /// Throws for a size or an index that is out of range, and when a run fails. A compile that fails is replied, with
    /// what the host is to throw.
    void handleEngineCommand(Command command, Payload payload);

private:
    /// An image with pixels of its own, which start out as zeros.
    class Image {
    public:
        Image() = default;
        explicit Image(const ImageDescription& description);

        const JEXImageDesc& desc() const { return desc_; }
        /// Throws for an image that was never described.
        std::span<std::byte> bytes() const;

    private:
        JEXAlignedPtr<JEXVector> pPixels_;
        JEXImageDesc desc_;
    };

    void addKernel();
    void compile(Payload records);
    void compileKernel(Payload records);
    const WGFShaderCompiler::CCodeContainer& currentCode() const;
    void disassemble() const;

    void growSlot();
    void checkConstants(uint32_t slot, uint32_t first, uint32_t count) const;
    void writeValue(const RegisterValue& value);
    void writeRegister(const ConstantRegister& constant);
    void broadcast();
    void makeSeries();
    void readRegisters();

    void setImage(uint32_t image);
    void describeInput(const ImageDescription& description);
    void describeOutput(const ImageDescription& description);
    void loadInput(Payload pixels);
    void setRectangle(const Rectangle& rectangle);
    void checkImageLayouts(WGFShaderCompiler::OptionFlags flags, const JEXImageDesc& pointwiseInput) const;
    void run();
    void readOutput() const;

    const EngineTransport& transport_;
    /// Null where nothing has been compiled.
    std::vector<std::unique_ptr<WGFShaderCompiler::CCodeContainer>> kernels_;
    /// The options of each kernel's code, which may take the layout of the images for granted.
    std::vector<WGFShaderCompiler::OptionFlags> kernelFlags_;
    JEXRuntimeContext context_{true, JEXContextInfo().applyDefaults()};
    JEXConstantContext constants_{true, kJEXNumConstantBuffers};
    Image inputs_[kJEXNumResources];
    JEXResourceDesc resources_[kJEXNumResources];
    Image output_;
    /// The one black pixel of every image that the host has not sent, so that code may sample any slot.
    Image blank_{ImageDescription{1, 1, sizeof(JEXVector), 4, sizeof(JEXVector)}};

    // Set by one command for those that follow.
    uint32_t kernel_ = 0;
    uint32_t nInstructions_ = 0;
    WGFShaderCompiler::OptionFlags flags_ = 0;
    uint32_t slot_ = 0;
    uint32_t register_ = 0;
    uint32_t image_ = 0;
    uint32_t nRuns_ = 1;
    Rectangle rectangle_{};
    RegisterRequest request_{};
};

}  // namespace Tarn::DazedIdarodar::Engine
