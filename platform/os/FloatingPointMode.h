#pragma once

#include <pmmintrin.h>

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

}  // namespace Tarn::OS
