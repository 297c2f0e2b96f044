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
// The threads that draw the bands of a large flush: 0 (the default) as many as the processors
// this process may use, up to four, for flushes large enough; N draws every flush of two bands
// or more on N threads (1: all on the calling thread). The same pixels either way. Set it while
// nothing draws.
void setCpuRendererThreads(int threads);
// The threads the renderer has started for the current setting (tests).
int cpuRendererThreadsStarted();

}  // namespace detail
}  // namespace gm
