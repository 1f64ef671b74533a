// The entry points that libFuzzer calls, for the target that the build names in FUZZ_TARGET.

#include <algorithm>
#include <cstdint>

#include "Library.h"
#include "fuzz/Targets.h"
#include "fuzz/TokenMutator.h"
#include "platform/Siblings.h"

namespace {

using namespace Tarn::Test;

// The result of the search is dereferenced directly, so FUZZ_TARGET must be a name in
// kFuzzTargets.
const FuzzTarget& target = *std::ranges::find(kFuzzTargets, FUZZ_TARGET, &FuzzTarget::name);

std::string_view asText(const std::uint8_t* pData, std::size_t size) {
    return {reinterpret_cast<const char*>(pData), size};
}

// Returns the number of bytes written, which is at most maxSize: a text of 120 characters with
// room for 100 is cut to 100.
std::size_t store(const std::string& text, std::uint8_t* pData, std::size_t maxSize) {
    return text.copy(reinterpret_cast<char*>(pData), maxSize);
}

}  // namespace

extern "C" {

std::size_t LLVMFuzzerMutate(std::uint8_t* pData, std::size_t size, std::size_t maxSize);

int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t size) {
    // Both statics are built at the first input and live until the process exits. Siblings comes
    // first and is therefore destroyed last.
    static const Tarn::AutoSiblings siblings;
    static const Tarn::DazedIdarodar::AutoInitializer library;
    target.run(asText(pData, size));
    return 0;
}

std::size_t LLVMFuzzerCustomMutator(std::uint8_t* pData, std::size_t size, std::size_t maxSize, unsigned seed) {
    // Binary targets, and a third of the seeds for text, get libFuzzer's own byte mutations, which
    // can make input that swapping tokens cannot.
    if (!target.bTakesText || seed % 3 == 0) return LLVMFuzzerMutate(pData, size, maxSize);
    const std::string_view text = asText(pData, size);
    return store(mutateTokens(text, text, seed), pData, maxSize);
}

std::size_t LLVMFuzzerCustomCrossOver(const std::uint8_t* pData, std::size_t size, const std::uint8_t* pDonor,
                                      std::size_t donorSize, std::uint8_t* pResult, std::size_t maxSize,
                                      unsigned seed) {
    return store(mutateTokens(asText(pData, size), asText(pDonor, donorSize), seed), pResult, maxSize);
}

}  // extern "C"
