/*
 * Serves the host's commands in the engine's process: it compiles SM4 programs, fills constant
 * slots and images, runs a kernel over a rectangle and sends back pixels, registers or listings.
 * Many commands only store a selection, such as the current kernel, slot, register or image, and
 * later ones act on it, so their order matters. A run needs a compiled kernel, slots that hold its
 * constants, a described output and a rectangle. A check that fails throws to the caller, except
 * during a compile, where the failure becomes a reply.
 */
#include "backend_jex/engine/JEXEngine.h"

#include <x86intrin.h>

#include <cinttypes>
#include <cstring>

#include "JexShaderCompiler/ShaderCompiler.h"
#include "JexShaderCompiler/runtime/Storage.h"
#include "JexShaderCompiler/support/MathRoutines.h"
#include "JexShaderCompiler/x86/Disassembly.h"
#include "backend_jex/JITRefusals.h"
#include "backend_jex/engine/Progress.h"
#include "platform/core/Exceptions.h"

namespace Tarn::DazedIdarodar::Engine {
namespace {

using namespace WGFShaderCompiler;
using Payload = JEXEngine::Payload;

// Counted in the larger SOA form of a register, so that form of a slot takes at most kMappingSize
// bytes.
constexpr uint32_t kMaxSlotSize = kMappingSize / sizeof(JEXSOARegister);
constexpr OptionFlags kSIMDBufferOptions = kImageLayoutOptions & ~OPT_STREAMS_PLANAR;

void checkSize(Payload payload, uint64_t size) {
    TARN_CHECK(payload.size() == size, "The payload has the wrong size");
}

// Copies byte by byte because the payload need not be aligned for T, which must be trivially
// copyable. A payload of another size throws before value is touched.
template <class T>
void read(Payload payload, T& value) {
    checkSize(payload, sizeof value);
    std::memcpy(&value, payload.data(), sizeof value);
}

template <class T>
T as(Payload payload) {
    T value{};
    read(payload, value);
    return value;
}

SM4Program readProgram(Payload records, uint32_t nInstructions) {
    // The product is taken in 64 bits, so a huge count cannot wrap round to a size that matches,
    // and nothing is allocated until the count agrees with the payload.
    checkSize(records, uint64_t{nInstructions} * sizeof(SM4Record));
    SM4Program program(nInstructions);
    for (std::size_t index = 0; SM4Record & instruction : program) {
        const auto record = as<SM4Record>(records.subspan(index++ * sizeof(SM4Record), sizeof(SM4Record)));
        // Such a record holds an address in the host, which an instruction would take for its own, and free.
        TARN_CHECK(record.opcode != SM4Opcode::customdata, "A program cannot bring custom data");
        instruction = record;
    }
    return program;
}

bool isSound(const ImageDescription& image) {
    // A row may be longer than its pixels but not shorter. Three floats make a pixelSize of 12, so
    // 100 pixels need rowBytes of at least 1200, and 1280 passes with 80 bytes of padding. The
    // last test keeps the whole image small enough for one transfer through the mapping.
    return image.width > 0 && image.height > 0 && image.nChannels > 0 && image.pixelSize >= image.nChannels &&
           image.pixelSize % image.nChannels == 0 && uint64_t{image.width} * image.pixelSize <= image.rowBytes &&
           image.byteSize() <= kMappingSize;
}

bool hasFloats(const JEXImageDesc& image, int nChannels) {
    // Goes by sizes alone: four channels call for a pixelSize of 16.
    return image.nChannels == nChannels && image.pixelSize == nChannels * int{sizeof(float)};
}

/// False for NaN too.
bool isCoordinate(float coordinate) {
    // The upper bound also refuses infinity. As negative values are refused, the truncation in run
    // rounds down: 10.9 becomes 10, while -0.5 throws instead of becoming 0.
    return coordinate >= 0 && coordinate <= kMappingSize;
}

uintptr_t addressOf(const void* pMemory) {
    return reinterpret_cast<uintptr_t>(pMemory);
}

/// What the host is to throw for the exception being handled, and its text: what the JIT throws becomes what it becomes
/// in the host's process.
std::pair<CompileOutcome, std::string> outcomeOfTheThrow() {
    try {
        // Needs an exception in flight, since a bare throw without one ends the process. Hence
        // this function may be called only from a handler.
        rethrowForTheHost();
    } catch (const std::bad_alloc&) {
        // The text stays empty, so compile sends nothing after the CompileReply.
        return {CompileOutcome::outOfMemory, {}};
    } catch (const JITNestingException& refusal) {
        // This handler must stand before the one for BeyondLimitException, its base class, which
        // would otherwise take the refusal and lose which of the two nesting limits was hit.
        return {
            refusal.limit() == JITNesting::constructs ? CompileOutcome::nestedTooDeeply : CompileOutcome::maskLevels,
            refusal.what()};
    } catch (const BeyondLimitException& refusal) {
        return {CompileOutcome::beyondLimit, refusal.what()};
    } catch (const std::exception& fault) {
        return {CompileOutcome::fault, fault.what()};
    }
}

}  // namespace

JEXEngine::JEXEngine(const EngineTransport& transport) : transport_(transport) {
    // Describes every resource by blank_, so the context has a description for each slot before
    // the host has sent any image.
    for (unsigned slot = 0; slot < kJEXNumResources; ++slot) {
        resources_[slot] = describeResource(blank_.desc());
        context_.setResourceDesc(resources_, slot);
    }
}

// Commands that only store a value go through read, which leaves the member as it was if the
// payload has the wrong size. Nothing is done for quit, so ending the service is left to the
// caller.
void JEXEngine::handleEngineCommand(Command command, Payload payload) {
    switch (command) {
        case Command::addKernel: return addKernel();
        case Command::setKernel: return read(payload, kernel_);
        case Command::setInstructionCount: return read(payload, nInstructions_);
        case Command::compile: return compile(payload);
        case Command::setFlags: return read(payload, flags_);

        case Command::setSlot: return read(payload, slot_);
        case Command::setRegister: return read(payload, register_);
        case Command::writeValue: return writeValue(as<RegisterValue>(payload));
        case Command::writeRegister: return writeRegister(as<ConstantRegister>(payload));
        case Command::makeSeries: return makeSeries();
        case Command::broadcast: return broadcast();
        case Command::growSlot: return growSlot();

        case Command::setImage: return setImage(as<uint32_t>(payload));
        case Command::describeInput: return describeInput(as<ImageDescription>(payload));
        case Command::describeOutput: return describeOutput(as<ImageDescription>(payload));
        case Command::loadInput: return loadInput(payload);
        case Command::setRectangle: return setRectangle(as<Rectangle>(payload));

        // This command and the next change one field of request_, while selectRegisters replaces
        // all of it, so they take effect only when they come after it.
        case Command::setRegisterType: return read(payload, request_.type);
        case Command::setRegisterCount: return read(payload, request_.count);
        case Command::selectRegisters: return read(payload, request_);
        case Command::readRegisters: return readRegisters();
        case Command::disassemble: return disassemble();

        case Command::setRunCount: return read(payload, nRuns_);
        case Command::run: return run();
        case Command::readOutput: return readOutput();
        case Command::quit: return;
    }
}

// ---- Kernels

void JEXEngine::addKernel() {
    // Both vectors grow together, so one index serves for a kernel's code and its flags. The code
    // stays null until a compile succeeds; the first kernel gets number 0.
    kernels_.emplace_back();
    kernelFlags_.emplace_back();
    transport_.reply(bytesOf(static_cast<uint32_t>(kernels_.size() - 1)));
}

// The engine goes on serving after a compile that fails, as a process goes on after a compile that throws.
void JEXEngine::compile(Payload records) {
    CompileOutcome outcome = CompileOutcome::compiled;
    std::string text;
    try {
        compileKernel(records);
    } catch (...) {
        std::tie(outcome, text) = outcomeOfTheThrow();
        printProgress("JEX: The compile failed: %s\n", text.c_str());
    }
    // Cut before its size goes into the CompileReply, so that the host knows exactly how many
    // bytes follow, or that none do, and the text fits in one reply.
    text.resize(std::min<size_t>(text.size(), kMappingSize));
    transport_.reply(bytesOf(CompileReply{outcome, static_cast<uint32_t>(text.size())}));
    if (!text.empty()) transport_.reply(std::as_bytes(std::span(text)));
}

void JEXEngine::compileKernel(Payload records) {
    TARN_CHECK(kernel_ < kernels_.size(), "There is no such kernel");
    const SM4Program program = readProgram(records, nInstructions_);
    printProgress("JEX: Received %u SM4 Instructions (%zu bytes)\n", nInstructions_, records.size());

    JEXCompileOptions options;
    options.flags = flags_;
    const std::string name = "JEXRuntimeExec_" + std::to_string(kernel_);
    auto pCode = std::make_unique<CCodeContainer>();
    ShaderCompiler compiler(CompileMode::preferSOA, &mathRoutineTable(), &options);
    compiler.getCodeWriter().setModuleName(name);
    compiler.compile(*pCode, program);
    // The mode above states a preference only, so the kind of code that came out has to be
    // checked.
    TARN_CHECK(pCode->getCodeKind() == CodeKind::soa, "The program does not compile to SOA code");

    printProgress("JEX: Compiled %zu bytes of JEX code for module %s\n", pCode->getCodeSize(), name.c_str());
    // The new code takes its place only now, so a compile that throws leaves the kernel's earlier
    // code and flags as they were.
    kernels_[kernel_] = std::move(pCode);
    // Kept for each kernel because flags_ may change before the run, whose layout checks need the
    // options that this code was compiled with.
    kernelFlags_[kernel_] = flags_;
}

const CCodeContainer& JEXEngine::currentCode() const {
    // The second test refuses a kernel that was added but never compiled. The reference returned
    // is good until that kernel is compiled again.
    TARN_CHECK(kernel_ < kernels_.size() && kernels_[kernel_], "There is no such kernel");
    return *kernels_[kernel_];
}

void JEXEngine::disassemble() const {
    const CCodeContainer& code = currentCode();
    const std::string text = '\n' + disassembleToString(code.getCodeAddress(), code.getCodeSize()) + '\n';
    // The length goes ahead in a reply of its own, with both added line breaks counted, because
    // the host cannot know it beforehand.
    transport_.reply(bytesOf(static_cast<uint32_t>(text.size())));
    transport_.reply(std::as_bytes(std::span(text)));
}

// ---- Registers

void JEXEngine::growSlot() {
    // A first and count of 0 fit a slot of any size, so this tests the slot's number alone.
    checkConstants(slot_, 0, 0);
    TARN_CHECK(register_ <= kMaxSlotSize, "The slot is too large");
    // Here register_ is a size and not an index: 16 asks for registers 0 to 15. A smaller request
    // than the present size changes nothing.
    if (register_ <= constants_.slotSize(slot_)) return;
    constants_.growSlot(slot_, register_);
    // Both forms are zeroed from register 0 on, so growing a slot also wipes what it held. Values
    // must be written after the slot has reached its size.
    std::fill_n(constants_.slotAddress(slot_), register_, JEXScalarRegister{});
    std::fill_n(constants_.SOASlotAddress(slot_), register_, JEXSOARegister{});
}

void JEXEngine::checkConstants(uint32_t slot, uint32_t first, uint32_t count) const {
    // Has to come first, since the next check uses the slot's number to look up its size.
    TARN_CHECK(slot < kJEXNumConstantBuffers, "There is no such slot");
    // The sum is taken in 64 bits: in 32, a first of 0xFFFFFFFF and a count of 1 would give 0 and
    // pass.
    TARN_CHECK(uint64_t{first} + count <= constants_.slotSize(slot), "There is no such register");
}

void JEXEngine::writeValue(const RegisterValue& value) {
    checkConstants(slot_, register_, 1);
    constants_.writeInt(slot_, register_, value);
}

void JEXEngine::writeRegister(const ConstantRegister& constant) {
    // The selection stays on this register afterwards, so a broadcast that follows applies to it.
    slot_ = constant.slot;
    register_ = constant.index;
    writeValue(constant.value);
}

void JEXEngine::broadcast() {
    checkConstants(slot_, register_, 1);
    constants_.broadcastToSOA(slot_, register_);
}

void JEXEngine::makeSeries() {
    broadcast();
    constants_.makeSeries(slot_);
}

void JEXEngine::readRegisters() {
    // For a constant buffer, first is the slot and element the register to start from. For other
    // types, first is the register itself, and kJEXNumTemps bounds the range whatever the type.
    const auto [typeNumber, count, first, element] = request_;
    const auto reply = [this](const void* pRegisters) {
        TARN_CHECK(pRegisters && request_.count > 0, "There is no such register");
        transport_.reply({static_cast<const std::byte*>(pRegisters), request_.count * sizeof(JEXScalarRegister)});
    };
    const auto type = static_cast<SM4OperandType>(typeNumber);
    if (type == SM4OperandType::constantBuffer) {
        checkConstants(first, element, count);
        return reply(constants_.slotAddress(first) + element);
    }
    TARN_CHECK(uint64_t{first} + count <= kJEXNumTemps, "There is no such register");
    uint64_t cookie = 0;
    reply(context_.GetRegisterAddress(cookie, type, first, element, count, 0, nullptr));
    // Released only after the reply, which still reads from the address.
    context_.ReleaseRegisterAddress(cookie);
}

// ---- Images and runs

JEXEngine::Image::Image(const ImageDescription& description) {
    TARN_CHECK(isSound(description), "The image description is not sound");
    // The division rounds down, so the extra vector covers a remainder; a size that divides evenly
    // has one vector to spare.
    pPixels_ = jexAllocate<JEXVector>(description.byteSize() / sizeof(JEXVector) + 1);
    desc_ = {.width = static_cast<int32_t>(description.width),
             .height = static_cast<int32_t>(description.height),
             .rowStride = description.rowBytes,
             .nChannels = static_cast<int32_t>(description.nChannels),
             .pixelSize = static_cast<int32_t>(description.pixelSize),
             .pData = pPixels_.get()};
    // The span comes from desc_, so this has to follow the assignment above.
    std::ranges::fill(bytes(), std::byte{});
}

std::span<std::byte> JEXEngine::Image::bytes() const {
    TARN_CHECK(pPixels_, "The image has not been described");
    return {static_cast<std::byte*>(desc_.pData), static_cast<std::size_t>(desc_.rowStride * desc_.height)};
}

void JEXEngine::setImage(uint32_t image) {
    // Checked once here, so describeInput and loadInput can index with image_ as it is.
    TARN_CHECK(image < kJEXNumResources, "There is no such image");
    image_ = image;
    printProgress("JEX: Image Source Index = %u\n", image);
}

void JEXEngine::describeInput(const ImageDescription& description) {
    // Brings new, zeroed memory, so pixels loaded under an earlier description are gone and have
    // to be sent again.
    inputs_[image_] = Image(description);
    const JEXImageDesc& input = inputs_[image_].desc();
    resources_[image_] = describeResource(input);
    printProgress("JEX: Allocated source image %u at 0x%.16" PRIxPTR " (%d x %d)\n", image_, addressOf(input.pData),
                  input.width, input.height);
}

void JEXEngine::describeOutput(const ImageDescription& description) {
    output_ = Image(description);
}

void JEXEngine::loadInput(Payload pixels) {
    const std::span<std::byte> bytes = inputs_[image_].bytes();
    // The payload must hold whole rows with their padding: 10 rows of 1280 bytes take exactly
    // 12800, however few pixels are in each.
    checkSize(pixels, bytes.size());
    std::ranges::copy(pixels, bytes.begin());
    printProgress("JEX: Received %zu image bytes for image index %u\n", pixels.size(), image_);
    // Passes on the description that describeInput put in the table, which does not itself tell
    // the context.
    context_.setResourceDesc(resources_, image_);
}

void JEXEngine::setRectangle(const Rectangle& rectangle) {
    // Stored unchecked; run tests the coordinates, so a bad rectangle throws there.
    rectangle_ = rectangle;
    const auto [x0, y0, x1, y1] = rectangle;
    printProgress("JEX: Received outRect = { %.2f, %.2f, %.2f, %.2f }\n", x0, y0, x1, y1);
}

void JEXEngine::run() {
    const CCodeContainer& code = currentCode();
    const auto [x0, y0, x1, y1] = rectangle_;
    printProgress("JEX: Running kernel %u (%zu bytes at 0x%.16" PRIxPTR ") over rect { %.2f, %.2f, %.2f, %.2f }",
                  kernel_, code.getCodeSize(), addressOf(code.getCodeAddress()), x0, y0, x1, y1);
    if (nRuns_ > 1) printProgress(" %u times", nRuns_);
    printProgress("\n");

    TARN_CHECK(isCoordinate(x0) && isCoordinate(y0) && isCoordinate(x1) && isCoordinate(y1),
               regionLeavesImageText(x0, y0, x1, y1, output_.desc()));
    const auto truncate = [](float coordinate) { return static_cast<int32_t>(coordinate); };
    const JEXRect rect{truncate(x0), truncate(y0), truncate(x1), truncate(y1)};
    // Code reads the elements below a buffer's declared size without a check of its own.
    for (uint32_t slot = 0; slot < kJEXNumConstantBuffers; ++slot) {
        // The extent is the highest index read, hence the strict comparison: an extent of 3 needs
        // four registers in the slot. An empty slot passes only with a negative extent.
        TARN_CHECK(code.getConstantBufferExtent(slot) < static_cast<int64_t>(constants_.slotSize(slot)),
                   "The code reads a constant that its slot lacks");
    }
    // The pointwise kernel takes image 0, whichever image is selected, and cannot run without it.
    // Other kernels get an empty description here.
    const bool bPointwise = kernel_ == kPointwiseKernel;
    const JEXImageDesc input = bPointwise ? inputs_[0].desc() : JEXImageDesc();
    TARN_CHECK(!bPointwise || input.pData, "The image has not been described");
    TARN_CHECK(nRuns_ > 0, "The run count is zero");
    checkImageLayouts(kernelFlags_[kernel_], input);
    context_.BindConstantBuffers(&constants_);
    // Done once, before the clock starts, so pixels that the code does not write are zero instead
    // of left over from an earlier run. It throws if no output has been described.
    std::ranges::fill(output_.bytes(), std::byte{});

    const uint64_t start = __rdtsc();
    for (uint32_t iteration = 0; iteration < nRuns_; ++iteration) {
        throwIfFailed(executeKernelOverRect(context_, rect, output_.desc(), input, code, bPointwise,
                                            (flags_ & kSIMDBufferOptions) != 0,
                                            channelsWrittenByTheCode(kernelFlags_[kernel_])));
    }
    // The average over all iterations: 3000 clocks for 3 of them print as 1000.000.
    printProgress("Clocks per iteration: %.3lf\n", static_cast<double>(__rdtsc() - start) / nRuns_);
    // Comes last, so the signal is given only when every iteration has succeeded.
    transport_.signalReady();
}

/// Code that reads or writes pixels inline knows their layout from its options, and would go past a smaller image. Rows
/// of three floats are widened for an output of four.
void JEXEngine::checkImageLayouts(OptionFlags flags, const JEXImageDesc& pointwiseInput) const {
    const JEXImageDesc& output = output_.desc();
    // Each check reads as an implication: where the flag is clear, the layout does not matter.
    TARN_CHECK(!(flags & OPT_INLINE_OUTPUT_FLOAT4) || hasFloats(output, 4), "The output is not four floats a pixel");
    TARN_CHECK(!(flags & OPT_INLINE_OUTPUT_FLOAT3) || hasFloats(output, 3) || hasFloats(output, 4),
               "The output is not three or four floats a pixel");
    TARN_CHECK(!(flags & OPT_INLINE_INPUT_FLOAT3) || !pointwiseInput.pData || hasFloats(pointwiseInput, 3),
               "The input is not three floats a pixel");
    for (const Image& input : inputs_) {
        const JEXImageDesc& image = input.desc();
        // Images that were never described are passed over, but each described one is tested,
        // whether or not this kernel reads it.
        if (!image.pData) continue;
        TARN_CHECK(!(flags & OPT_INLINE_INPUT_FLOAT4) || hasFloats(image, 4), "An input is not four floats a pixel");
        TARN_CHECK(!(flags & OPT_INLINE_TEXEL_FETCH) || hasFloats(image, 3) || hasFloats(image, 4),
                   "An input is not three or four floats a pixel");
    }
}

void JEXEngine::readOutput() const {
    printProgress("JEX: Sending %zu bytes...\n", output_.bytes().size());
    // Sends whole rows, padding included. The limit in isSound keeps them within what one reply
    // can carry.
    transport_.reply(output_.bytes());
}

}  // namespace Tarn::DazedIdarodar::Engine
