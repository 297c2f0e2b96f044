// Which kernel draws a row: the choice by blend pair, sampling, modulation and instruction set,
// and the knobs that force the narrower kernels (tests compare them). Owns nothing else.
#include "render/cpu/kernels.h"

#include "render/cpu/kernels_avx2.h"
#include "render/cpu/kernels_scalar.h"
#include "render/cpu/kernels_sse2.h"
#include "render/cpu/render_cpu.h"

namespace gm {
namespace detail {
namespace {
// Both knobs start on and are read whenever a kernel is picked, so a change affects later picks
// and not function pointers already handed out.
bool g_simd = true;
bool g_wide = true;
}  // namespace
void setCpuRendererSimd(bool on) { g_simd = on; }
// The build's support comes first: without SSE2 compiled in, turning the knob on has no effect.
bool cpuRendererSimd() { return GM_CPU_SIMD != 0 && g_simd; }
void setCpuRendererWide(bool on) { g_wide = on; }
bool cpuRendererWide() {
#if GM_CPU_WIDE
  // The processor is asked once, on the first call; the knobs are read afresh each time. Turning
  // SIMD off turns the wide kernels off too.
  static const bool has = __builtin_cpu_supports("avx2");
  return has && g_wide && cpuRendererSimd();
#else
  return false;
#endif
}
}  // namespace detail

namespace cpu {
namespace {

template <Mode M, bool Mod>
NearestFn nearestFor(bool simd) {
#if GM_CPU_WIDE
  // The wide kernels exist for this pair only, hence the compile-time test. It must precede the
  // SSE2 test, which would also accept the pair. With AVX2 and simd true, PremulOver gets
  // nearestOverRowW; after setCpuRendererWide(false), nearestRowV; with simd false,
  // nearestRowScalar.
  if constexpr (M == Mode::PremulOver) {
    if (simd && detail::cpuRendererWide()) return &nearestOverRowW<Mod>;
  }
#endif
#if GM_CPU_SIMD
  // Generic falls through to the scalar kernel even when simd is true. This is a plain `if`, so
  // nearestRowV must still compile for Generic.
  if (simd && M != Mode::Generic) return &nearestRowV<M, Mod>;
#endif
  (void)simd;
  return &nearestRowScalar<M, Mod>;
}

template <Mode M, bool Mod>
BilinearFn bilinearFor(bool simd) {
#if GM_CPU_WIDE
  if constexpr (M == Mode::PremulOver) {
    if (simd && detail::cpuRendererWide()) return &bilinearOverRowW<Mod>;
  }
#endif
#if GM_CPU_SIMD
  if (simd && M != Mode::Generic) return &bilinearRowV<M, Mod>;
#endif
  (void)simd;
  return &bilinearRowScalar<M, Mod>;
}

// No Mod parameter here: the fill kernels have no modulated variant.
template <Mode M>
FillFn fillFor(bool simd) {
#if GM_CPU_WIDE
  if constexpr (M == Mode::PremulOver) {
    if (simd && detail::cpuRendererWide()) return &fillOverRowW;
  }
#endif
#if GM_CPU_SIMD
  if (simd && M != Mode::Generic) return &fillRowV<M>;
#endif
  (void)simd;
  return &fillRowScalar<M>;
}

template <bool Mod>
void textureKernels(Mode mode, bool simd, NearestFn& n, BilinearFn& b) {
  // Turns the runtime mode into a template argument. Without a default, a mode lacking a case
  // would leave n and b as the caller passed them.
  switch (mode) {
    case Mode::PremulOver: n = nearestFor<Mode::PremulOver, Mod>(simd); b = bilinearFor<Mode::PremulOver, Mod>(simd); break;
    case Mode::Erase: n = nearestFor<Mode::Erase, Mod>(simd); b = bilinearFor<Mode::Erase, Mod>(simd); break;
    case Mode::AlphaOver: n = nearestFor<Mode::AlphaOver, Mod>(simd); b = bilinearFor<Mode::AlphaOver, Mod>(simd); break;
    case Mode::AddAlpha: n = nearestFor<Mode::AddAlpha, Mod>(simd); b = bilinearFor<Mode::AddAlpha, Mod>(simd); break;
    case Mode::Add: n = nearestFor<Mode::Add, Mod>(simd); b = bilinearFor<Mode::Add, Mod>(simd); break;
    case Mode::Generic: n = nearestFor<Mode::Generic, Mod>(simd); b = bilinearFor<Mode::Generic, Mod>(simd); break;
  }
}

}  // namespace

void pickTextureKernels(Mode mode, bool modulated, bool simd, NearestFn& nearest, BilinearFn& bilinear) {
  if (modulated) textureKernels<true>(mode, simd, nearest, bilinear);
  else textureKernels<false>(mode, simd, nearest, bilinear);
}

FillFn pickFillKernel(Mode mode, bool simd) {
  switch (mode) {
    case Mode::PremulOver: return fillFor<Mode::PremulOver>(simd);
    case Mode::Erase: return fillFor<Mode::Erase>(simd);
    case Mode::AlphaOver: return fillFor<Mode::AlphaOver>(simd);
    case Mode::AddAlpha: return fillFor<Mode::AddAlpha>(simd);
    case Mode::Add: return fillFor<Mode::Add>(simd);
    case Mode::Generic: return fillFor<Mode::Generic>(simd);
  }
  // Reached only by a value outside the cases above; Generic resolves to the scalar fill whatever
  // simd says.
  return fillFor<Mode::Generic>(simd);
}

}  // namespace cpu
}  // namespace gm
