// The row kernels, behind one choice: for a blend pair, sampling and modulation, the kernel that
// draws a row on this processor (the scalar reference, SSE2, or AVX2 where the processor has it,
// chosen when the program runs; render_cpu.h's knobs force the narrower ones). Every kernel gives
// each pixel the scalar kernels' integers. The drawing code includes this header only; the
// instruction sets' own headers (kernels_scalar.h, kernels_sse2.h, kernels_avx2.h) are included by
// kernels.cpp alone. Kernels read the DrawJob and the texels and write the destination row they
// are given, nothing else. Private to the CPU backend.
#pragma once

#include <cstdint>

#include "render/cpu/blend.h"

#if defined(__SSE2__)
#define GM_CPU_SIMD 1
#else
#define GM_CPU_SIMD 0
#endif
// Eight pixels at a time where the CPU has AVX2 (chosen when the program runs).
#if GM_CPU_SIMD && defined(__GNUC__) && defined(__x86_64__)
#define GM_CPU_WIDE 1
#else
#define GM_CPU_WIDE 0
#endif

namespace gm {
namespace cpu {

// n pixels from the texel at `t`, stepping `step` (+1 or -1) texels a pixel, into `d`.
using NearestFn = void (*)(const DrawJob&, const uint8_t* t, int step, uint8_t* d, int n);
// n pixels sampled bilinearly from 16.16 texel coordinates (u, v) (texel centres at integers),
// stepping (du, dv) a pixel, into `d`.
using BilinearFn = void (*)(const DrawJob&, int32_t u, int32_t v, int32_t du, int32_t dv, uint8_t* d, int n);
// n pixels of the job's colour into `d`.
using FillFn = void (*)(const DrawJob&, uint8_t* d, int n);

// The texture kernels of `mode`, modulated or not; the vector ones where `simd`.
void pickTextureKernels(Mode mode, bool modulated, bool simd, NearestFn& nearest, BilinearFn& bilinear);
FillFn pickFillKernel(Mode mode, bool simd);

}  // namespace cpu
}  // namespace gm
