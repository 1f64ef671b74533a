#pragma once

#include <pmmintrin.h>

#include <cfenv>

namespace Tarn::OS {

/// The SSE control word under which kernels compute, on the CPU and in every fold of constants: every exception
/// masked, rounding to nearest even, denormal results flushed to zero and denormal operands read as zero.
///
/// Kernels divide by zero and overflow as a matter of course, so nothing may trap. The roundings and conversions
/// that the code generators emit assume rounding to nearest, and a value that a compile folds must be the value the
/// code computes: both therefore take this one word, whatever the host had set.
inline constexpr unsigned kKernelControlWord =
    _MM_MASK_MASK | _MM_ROUND_NEAREST | _MM_FLUSH_ZERO_ON | _MM_DENORMALS_ZERO_ON;

/// Sets the word on the calling thread for as long as it lives, and then gives the thread its own word back, flags
/// and all, also when an exception passes. It costs a pair of loads, so it belongs around a whole compile or run.
class KernelFloatingPointMode {
public:
    KernelFloatingPointMode() noexcept { _mm_setcsr(kKernelControlWord); }
    ~KernelFloatingPointMode() { _mm_setcsr(saved_); }
    KernelFloatingPointMode(const KernelFloatingPointMode&) = delete;
    KernelFloatingPointMode& operator=(const KernelFloatingPointMode&) = delete;

private:
    const unsigned saved_ = _mm_getcsr();
};

/// Sets the environment that a thread starts with, on the calling thread for as long as it lives: every exception
/// masked and rounding to nearest even, on the SSE unit and the x87 unit alike, denormals kept. Then it gives the
/// thread its own environment back, control words, flags and all, also when an exception passes.
///
/// The standard library reads digits in the thread's own mode, some routines through SSE arithmetic and others
/// through the x87 unit, and a conversion between numeric types rounds in it too: a literal read on a thread that
/// rounds upwards would be another float than on one that rounds to nearest. Everything that reads source or listing
/// text therefore runs under this guard, from its entry point to its end; a fold within it takes the kernel's word.
class TextFloatingPointMode {
public:
    TextFloatingPointMode() noexcept {
        std::fegetenv(&saved_);
        std::fesetenv(FE_DFL_ENV);
    }
    ~TextFloatingPointMode() { std::fesetenv(&saved_); }
    TextFloatingPointMode(const TextFloatingPointMode&) = delete;
    TextFloatingPointMode& operator=(const TextFloatingPointMode&) = delete;

private:
    std::fenv_t saved_;
};

}  // namespace Tarn::OS
