// Engine-private knobs of the CPU renderer (tests compare its SIMD kernels with the scalar ones).
#pragma once

namespace gm {
namespace detail {

// True (the default where the CPU has them) draws with the vector kernels; false forces the
// scalar kernels, which compute the same integer results pixel for pixel.
void setCpuRendererSimd(bool on);
bool cpuRendererSimd();
// True (the default where the CPU has AVX2) lets the commonest kernels take eight pixels at a
// time; false keeps them to SSE2. The same integers either way.
void setCpuRendererWide(bool on);
bool cpuRendererWide();

}  // namespace detail
}  // namespace gm
