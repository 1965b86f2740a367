#pragma once

#include <cstdint>

namespace umbrek {

// The processor feature word, laid out like CPUID leaf 1 EDX; only SSE2 is consulted.
constexpr std::uint32_t kCpuSse2 = 1u << 26;

std::uint32_t GetCpuFeatures();

// Whether the processor runs AVX2 (the wider kernels of the transform and the
// colour conversion check it; their SSE2 forms give the same bytes).
bool HaveAvx2();

} // namespace umbrek
