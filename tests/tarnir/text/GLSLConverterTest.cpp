/*
 * Converts small listings to GLSL and compares the full shader text, then the error text for
 * modules the converter refuses. The helper kernel puts the first operations in block a, which
 * jumps to block z with the last ones, so even the plain copy has its sample and its return in
 * different blocks.
 */
#include "tarnir/Listings.h"
#include "tarnir/text/ModuleToGLSLConverter.h"

namespace Tarn::DazedIdarodar::ir {
namespace {

// The trailing space lets a case append another operation directly.
const std::string kSample = "p-0 = outCoord : float-2  s-0 = sampleNearest src, p-0 : float-4 ";

ModulePtr kernel(const std::string& first, const std::string& last, const std::string& globals = "image-4 src;") {
    const ModulePtr pModule = readListing(
        listingWithBody(basic("a outlets(z)", first + " jump block(z) : void") + basic("z inlets(a)", last), globals));
    // The converter tests numUses(), so uses are counted before it sees the module.
    pModule->calculateUses();
    return pModule;
}

TEST(ModuleToGLSLConverter, ConvertsACopyKernelAsOftenAsAsked) {
    const auto pConverter = ModuleToGLSLConverter::create();
    // One converter serves both rounds, so text or state kept from the first would spoil the
    // second.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(pConverter->convertToGLSL(kernel(kSample, "ret s-0 : void")),
                  R"(// Created by Tarn::DazedIdarodar::ir::ModuleToGLSLConverter::convertHeader
#define _PROFILE_TILED
#define _PROFILE_NORMALIZED
uniform vec2 _outOffset;
uniform vec2 _outPixelExtent;
uniform sampler2D src_sampler;
uniform vec2 src_offset;
uniform vec2 src_delta;
void main()
{
    gl_FragData[0] = (texture2D(src_sampler, ((gl_TexCoord[0].xy)*_outPixelExtent+_outOffset-src_offset)*src_delta));
}
)");
    }
}

TEST(ModuleToGLSLConverter, RefusesWhatItCannotSay) {
    // An unused sample is refused too: with kSample followed by a bare ret, s-0 has no user and
    // numUses() > 0 fails.
    const std::pair<ModulePtr, const char*> cases[] = {
        {kernel("", "ret const(float, 1) : void"), "Not implemented."},
        {kernel("", "ret : void"), "i < arity()"},
        {kernel("", "ret : void", "float gain;"), "Unexpected type for GLSL conversion"},
        {kernel(kSample + "t-0 = sampleNearest src, p-0 : float-4", "ret s-0 : void"),
         "Unexpected type for GLSL conversion"},
        {kernel(kSample, "ret : void"), "pInst->numUses() > 0"},
        {kernel("", "p = outCoord : float-2"), "pInst->opcode() == Instruction::Return"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(internalErrorOf([&] { ModuleToGLSLConverter::create()->convertToGLSL(c.first); }), c.second);
    }
}

}  // namespace
}  // namespace Tarn::DazedIdarodar::ir
