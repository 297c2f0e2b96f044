// Engine-private knobs of the CPU renderer (tests compare its SIMD kernels with the scalar ones).
#pragma once

namespace gm {
namespace detail {

// True (the default where the CPU has them) draws with the vector kernels; false forces the
// scalar kernels, which compute the same integer results pixel for pixel.
void setCpuRendererSimd(bool on);
bool cpuRendererSimd();
// The AVX2 kernel for turned images, used (when on, the default) where the processor has it;
// off leaves the SSE2 kernels. It computes the same results as the others.
void setCpuRendererAvx2(bool on);
bool cpuRendererAvx2();
bool cpuHasAvx2();

}  // namespace detail
}  // namespace gm
