/*
 * Runs compiled SM4 programs on test pixels and compares the outcome with the interpreter.
 * CompiledProgram holds the machine code, and its run() goes through Call, which lays the pixels'
 * registers, constant buffers and resources out in a runtime data block, enters the code and
 * copies the outputs back. The same template serves a scalar block with one pixel and a
 * structure-of-arrays block with four; the wordOf overloads hide the difference.
 * matchesInterpreter gives both sides copies of the same pixels and reports the first mismatch
 * with the program's text.
 */
#include "support/sm4/Execute.h"

#include <pmmintrin.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "JexShaderCompiler/runtime/DataBlocks.h"
#include "JexShaderCompiler/sm4/SM4Text.h"
#include "JexShaderCompiler/support/CpuFeatures.h"
#include "JexShaderCompiler/support/MathRoutines.h"
#include "JexShaderCompiler/x86/Disassembly.h"

namespace sm4test {
namespace {

// A scalar register holds the four components of a single pixel, so the pixel number is ignored.
uint32_t& wordOf(JEXScalarRegister& reg, size_t component, size_t) {
    return reg.lanes[component];
}

// Here the order is turned round: each component has a register of lanes, one lane to a pixel.
uint32_t& wordOf(JEXSOARegister& reg, size_t component, size_t pixel) {
    return reg.components[component].lanes[pixel];
}

/// Runs code on as many pixels as its data block holds.
template <class DataBlock>
class Call {
public:
    // The whole run happens in the constructor, so what the block points to can be locals that
    // live until the code has returned.
    Call(const CCodeContainer& code, std::span<PixelState> pixels) : pixels_(pixels) {
        const auto block = std::make_unique<DataBlock>();
        // A register that the code reads before writing then holds 0xA5A5A5A5 in each lane, not a
        // zero that could pass for a right result.
        std::memset(block->m_registers, 0xA5, 256 * sizeof(BlockRegister));

        auto inputs = gather([](const PixelState& pixel) { return pixel.inputs; });
        auto outputs = gather([](const PixelState& pixel) { return pixel.outputs; });
        block->m_pInputs = inputs.data();
        block->m_pOutputs = outputs.data();
        block->m_pImmediateConstants = code.getImmediateConstantBufferData();

        // Constant buffers are taken from the first pixel and repeated for the others. The outer
        // vector may grow after a pointer is stored, but it moves the inner vectors, whose data
        // stays where it is.
        std::vector<std::vector<BlockRegister>> buffers;
        for (size_t slot = 0; slot < pixels[0].constantBuffers.size(); ++slot) {
            buffers.push_back(gather([&](const PixelState&) { return pixels[0].constantBuffers[slot]; }));
            block->m_pConstantBuffers[slot] = buffers[slot].data();
            const JEXVector size = JEXVector::broadcast(buffers[slot].size());
            std::memcpy(&block->m_constantBufferSizes[slot], &size, sizeof block->m_constantBufferSizes[slot]);
        }

        std::array<Resource, kJEXNumResources> resources;
        std::array<std::vector<JEXResourceLevel>, kJEXNumResources> levels;
        // A slot that the pixel has no resource for still gets a descriptor, with array size 0 and
        // no levels, so the block's pointers are never null.
        for (uint32_t slot = 0; slot < kJEXNumResources; ++slot) {
            const auto sizes = pixels[0].resources.find(slot);
            if (sizes != pixels[0].resources.end()) {
                for (const auto& [width, height] : sizes->second.levels) levels[slot].push_back({width, height});
            }
            resources[slot] = {{.m_bitsPerPixel = sizes != pixels[0].resources.end() ? sizes->second.arraySize : 0,
                                .m_nLevels = static_cast<uint32_t>(levels[slot].size()),
                                .m_pfnSampleNearest = sample,
                                .m_pfnSampleBilinear = sample},
                               slot,
                               pixels};
            block->m_pResources[slot] = &resources[slot];
            block->m_pResourceBuffers[slot] = levels[slot].data();
        }

        int32_t exceptionFlag = 0;
        // The cursor covers a single group of pixels and the row writer does nothing, so the
        // outputs stay in the block's buffer for the loop below.
        JEXRowCursor cursor{.m_xEnd = kJEXPixelsPerGroup};
        block->m_call.m_pExceptionFlag = &exceptionFlag;
        block->m_call.m_pRowCursor = &cursor;
        block->m_call.m_pfnRowWriter = ignoreRow;
        code.getEntryPoint()(block.get());

        for (size_t p = 0; p < pixels.size(); ++p) {
            // The flag belongs to the call, not to a pixel: when four pixels run together, an
            // exception in one marks all of them.
            pixels[p].raisedException = exceptionFlag != 0;
            for (size_t i = 0; i < outputs.size(); ++i) pixels[p].outputs[i] = registerOf(outputs[i], p);
        }
    }

private:
    using BlockRegister = std::remove_extent_t<decltype(DataBlock::m_registers)>;

    // The compiled code sees the base descriptor and passes it back to sample(), which casts it to
    // this type to learn the slot and the pixels.
    struct Resource : JEXResourceDesc {
        uint32_t slot;
        std::span<PixelState> pixels;
    };

    static Register registerOf(BlockRegister reg, size_t pixel) {
        return {wordOf(reg, 0, pixel), wordOf(reg, 1, pixel), wordOf(reg, 2, pixel), wordOf(reg, 3, pixel)};
    }

    static void setRegister(BlockRegister& reg, size_t pixel, const Register& value) {
        for (size_t c = 0; c < 4; ++c) wordOf(reg, c, pixel) = value[c];
    }

    // Turns registers stored by pixel into registers in the block's layout. The first pixel sets
    // the number; one with fewer registers makes at() throw, and extra ones are ignored.
    std::vector<BlockRegister> gather(auto registersOf) const {
        std::vector<BlockRegister> result(registersOf(pixels_[0]).size());
        for (size_t p = 0; p < pixels_.size(); ++p) {
            const std::vector<Register> registers = registersOf(pixels_[p]);
            for (size_t i = 0; i < result.size(); ++i) setRegister(result[i], p, registers.at(i));
        }
        return result;
    }

    // Stands in for nearest and bilinear sampling alike by asking the pixel's own sample(). Since
    // it is noexcept, an exception thrown there ends the process.
    static JEX_CALL void sample(const JEXVector* coordinates, const JEXResourceDesc* image,
                                JEXSOARegister* result) noexcept {
        const auto& resource = static_cast<const Resource&>(*image);
        for (size_t p = 0; p < resource.pixels.size(); ++p) {
            const Register at = registerOf(*reinterpret_cast<const BlockRegister*>(coordinates), p);
            setRegister(*reinterpret_cast<BlockRegister*>(static_cast<void*>(result)), p,
                        resource.pixels[p].sample(resource.slot, at));
        }
    }

    static JEX_CALL void ignoreRow(JEXRowCursor*) noexcept {}

    std::span<PixelState> pixels_;
};

// Makes SSE arithmetic treat denormals as zero for as long as the object lives, then restores the
// control register it found.
class FlushDenormals {
public:
    FlushDenormals() { _mm_setcsr(saved_ | _MM_FLUSH_ZERO_ON | _MM_DENORMALS_ZERO_ON); }
    ~FlushDenormals() { _mm_setcsr(saved_); }

private:
    const unsigned saved_ = _mm_getcsr();
};

bool isNaN(uint32_t bits) {
    return std::isnan(std::bit_cast<float>(bits));
}

/// Empty when there is none.
std::string firstDifference(const PixelState& actual, const PixelState& expected, bool (*holdsFloats)(size_t)) {
    for (size_t i = 0; i < expected.outputs.size(); ++i) {
        for (size_t c = 0; c < 4; ++c) {
            const uint32_t got = actual.outputs[i][c], wanted = expected.outputs[i][c];
            // Values are compared by their bits, so 0.0 and -0.0 differ. Two NaNs with different
            // bits pass only in an output that holdsFloats accepts; without that function each bit
            // counts.
            if (got == wanted || (holdsFloats && holdsFloats(i) && isNaN(got) && isNaN(wanted))) continue;
            std::ostringstream text;
            text << "o[" << i << "]."
                 << "xyzw"[c] << " is " << std::hex << std::showbase << got << " (" << std::bit_cast<float>(got)
                 << "), not " << wanted << " (" << std::bit_cast<float>(wanted) << ")";
            return text.str();
        }
    }
    return actual.raisedException == expected.raisedException ? "" : "the exception flag is wrong";
}

}  // namespace

CompiledProgram::CompiledProgram(std::span<const SM4Instruction> records, CompileMode mode, OptionFlags flags) {
    // On a processor without SSE4.1 the flag is dropped, so that the code made can run there.
    const JEXCompileOptions options{.flags = hasSSE41() ? flags : flags & ~OPT_SSE4_1};
    ShaderCompiler(mode, &mathRoutineTable(), &options).compile(container_, records);
}

void CompiledProgram::run(FourPixels& pixels) const {
    // Structure-of-arrays code takes the four pixels in one call; scalar code is entered once for
    // each.
    if (shape() == CodeKind::soa) {
        Call<JEXSOARuntimeData>(container_, pixels);
    } else {
        for (PixelState& pixel : pixels) Call<JEXScalarRuntimeData>(container_, {&pixel, 1});
    }
}

std::string CompiledProgram::listing() const {
    return disassembleToString(container_.getCodeAddress(), container_.getCodeSize());
}

testing::AssertionResult matchesInterpreter(std::span<const SM4Instruction> records, const FourPixels& pixels,
                                            CompileMode mode, OptionFlags flags, bool (*holdsFloats)(size_t)) {
    const CompiledProgram compiled(records, mode, flags);
    FourPixels actual = pixels, expected = pixels;
    {
        // Covers both runs, so the interpreter's floats lose denormals just as the compiled code's
        // do. The scope ends before the results are compared and printed.
        const FlushDenormals flush;
        // The interpreter is told the shape that the compiler settled on, so this must follow the
        // compilation.
        for (PixelState& pixel : expected) interpret(records, pixel, compiled.shape());
        compiled.run(actual);
    }

    for (size_t p = 0; p < pixels.size(); ++p) {
        const std::string difference = firstDifference(actual[p], expected[p], holdsFloats);
        if (difference.empty()) continue;
        std::ostringstream text;
        // These are the options that were asked for, which still show SSE4.1 where the processor
        // lacks it.
        text << "in pixel " << p << ", " << difference << ", with options 0x" << std::hex << flags << ":\n";
        writeSM4Program(text, records, SM4ProgramType::pixel, compiled.shape());
        return testing::AssertionFailure() << text.str();
    }
    return testing::AssertionSuccess();
}

}  // namespace sm4test
