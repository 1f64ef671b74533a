#pragma once

#include "backend_jex/runtime/Executor.h"

namespace Tarn::DazedIdarodar {

/// The context of code that lives in the test engine: it has no state, and forwards everything to the host.
/// Whatever it cannot get through throws.
class JEXRuntimeContextLRB final : public JEXRuntimeContextBase {
public:
    explicit JEXRuntimeContextLRB(JEXHostBase& host) : JEXRuntimeContextBase(&host, true) {}

    /// Sends a copy of the values that the constants have now.
    void BindConstantBuffers(const JEXSharedConstantData* pConstants) override;
    /// The engine's registers have no address here.
    void* GetRegisterAddress(uint64_t&, RegisterType, int, uint64_t, int, int, const int*) override { return nullptr; }
    void ReleaseRegisterAddress(uint64_t& cookie) override { cookie = 0; }

    /// Puts the rectangle in the slot from which the code's pixel loop takes its bounds.
    void bindRectangle(uint32_t slot, const JEXRect& rect);
    void sendInput(uint32_t slot, const JEXImageDesc& image);
    /// Has the engine fill a rectangle of an image like `output`.
    void run(uint32_t kernel, const JEXRect& rect, const JEXImageDesc& output);
    /// Copies that rectangle, and no other pixel.
    void fetchOutput(const JEXRect& rect, const JEXImageDesc& output);

private:
    void selectRegister(uint32_t slot, uint32_t index);
};

}  // namespace Tarn::DazedIdarodar
