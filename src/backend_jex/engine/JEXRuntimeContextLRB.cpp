/*
 * Runs kernels in the engine by sending it copies of constants, images and rectangles through the
 * host. Many commands act on a slot, register, image or kernel that an earlier command selected,
 * so the order of sends matters. Inputs and constants go first, then `run`, and `fetchOutput`
 * last, with the same output, since `run` is what describes that image to the engine.
 */
#include "backend_jex/engine/JEXRuntimeContextLRB.h"

#include <bit>

#include "JexShaderCompiler/runtime/ConstantContext.h"
#include "backend_jex/engine/JEXHost.h"
#include "backend_utils/RunRefusal.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar {
namespace {

using namespace Engine;

ImageDescription describeForEngine(const JEXImageDesc& image) {
    // Dividing avoids a product that could overflow. At a height of 1080, a stride of up to 23040
    // bytes passes.
    TARN_CHECK(static_cast<uint64_t>(image.rowStride) <= kMappingSize / image.height,
               "The image is too large for the JEX engine");
    const auto word = [](auto value) { return static_cast<uint32_t>(value); };
    return {word(image.width), word(image.height), word(image.rowStride), word(image.nChannels), word(image.pixelSize)};
}

/// Between two blocks that are both laid out as `image` says. What lies between the rows of a host's image may be
/// someone else's, and behind the last row there may be nothing.
void copyRectangle(const JEXImageDesc& image, const JEXRect& rect, const void* pFrom, void* pTo) {
    for (int64_t y = rect.y0; y < rect.y1; ++y) {
        // The offset holds for both blocks. With a stride of 64 and 4 bytes a pixel, x0 = 3 and y
        // = 2 give 2 * 64 + 3 * 4 = 140.
        const int64_t offset = y * image.rowStride + rect.x0 * image.pixelSize;
        std::copy_n(static_cast<const std::byte*>(pFrom) + offset, (rect.x1 - rect.x0) * image.pixelSize,
                    static_cast<std::byte*>(pTo) + offset);
    }
}

}  // namespace

void JEXRuntimeContextLRB::selectRegister(uint32_t slot, uint32_t index) {
    m_pHost->sendValue(Command::setSlot, slot);
    m_pHost->sendValue(Command::setRegister, index);
}

void JEXRuntimeContextLRB::BindConstantBuffers(const JEXSharedConstantData* pConstants) {
    using SlotState = JEXConstantContext::SlotState;
    const auto& constants = dynamic_cast<const JEXConstantContext&>(*pConstants);
    const uint32_t nSlots = std::min<uint32_t>(constants.numSlots(), kJEXNumConstantBuffers);
    for (uint32_t slot = 0; slot < nSlots; ++slot) {
        const auto size = static_cast<uint32_t>(constants.slotSize(slot));
        // `growSlot` takes the selected register number as a count, so the size is sent in its
        // place.
        selectRegister(slot, size);
        m_pHost->send(Command::growSlot);

        for (uint32_t index = 0; index < size; ++index) {
            // The bits travel unchanged, so floats arrive as they were although the record holds
            // integers.
            const auto value = std::bit_cast<RegisterValue>(constants.slotAddress(slot)[index]);
            m_pHost->sendValue(Command::writeRegister, ConstantRegister{value, slot, index});
            // `broadcast` acts on the selected register, so each one is written, selected and then
            // copied to all pixels before the next.
            if (constants.slotState(slot) != SlotState::broadcast) continue;
            selectRegister(slot, index);
            m_pHost->send(Command::broadcast);
        }
        if (constants.slotState(slot) != SlotState::series) continue;
        selectRegister(slot, 0);
        m_pHost->send(Command::makeSeries);
    }
}

// The bounds go as integers here, whereas `run` sends its rectangle as floats.
void JEXRuntimeContextLRB::bindRectangle(uint32_t slot, const JEXRect& rect) {
    m_pHost->sendValue(Command::writeRegister, ConstantRegister{{rect.x0, rect.y0, rect.x1, rect.y1}, slot, 0});
    m_pHost->send(Command::makeSeries);
}

void JEXRuntimeContextLRB::sendInput(uint32_t slot, const JEXImageDesc& image) {
    const ImageDescription description = describeForEngine(image);
    // Starts as zeros, so the gaps between rows are sent as zeros and not as the host's bytes.
    std::vector<std::byte> pixels(description.byteSize());
    copyRectangle(image, {0, 0, image.width, image.height}, image.pData, pixels.data());

    m_pHost->sendValue(Command::setImage, slot);
    m_pHost->sendValue(Command::describeInput, description);
    m_pHost->send(Command::loadInput, pixels);
}

void JEXRuntimeContextLRB::run(uint32_t kernel, const JEXRect& rect, const JEXImageDesc& output) {
    // Refused before anything is sent, so the engine's state is untouched.
    REFUSE_RUN_UNLESS(rect.liesIn(output), regionLeavesImageText(rect, output));
    const auto real = [](int32_t value) { return static_cast<float>(value); };
    m_pHost->sendValue(Command::describeOutput, describeForEngine(output));
    m_pHost->sendValue(Command::setRectangle, Rectangle{real(rect.x0), real(rect.y0), real(rect.x1), real(rect.y1)});
    m_pHost->sendValue(Command::setKernel, kernel);
    m_pHost->send(Command::run);
    // The end of a run is signalled by `kReady`, which other transfers also wait for, so it has to
    // be consumed here. A kernel's failure throws from this call.
    m_pHost->awaitRun();
}

void JEXRuntimeContextLRB::fetchOutput(const JEXRect& rect, const JEXImageDesc& output) {
    // The reply covers the whole image, gaps included, though only the rectangle is then copied to
    // the host's pixels.
    std::vector<std::byte> pixels(describeForEngine(output).byteSize());
    m_pHost->request(Command::readOutput, pixels);
    copyRectangle(output, rect, pixels.data(), output.pData);
}

}  // namespace Tarn::DazedIdarodar
