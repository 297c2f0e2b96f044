// The CPU reference renderer: scanline rasterisation of textured and filled quads into
// premultiplied RGBA8 pixel buffers, with bilinear sampling, colour modulation and GL-style blending.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#define GM_CPU_SIMD 1
#else
#define GM_CPU_SIMD 0
#endif
// Eight pixels at a time where the CPU has AVX2 (chosen when the program runs).
#if GM_CPU_SIMD && defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define GM_CPU_WIDE 1
#else
#define GM_CPU_WIDE 0
#endif

#include "glimmora/render.h"
#include "render/clip_box.h"
#include "render/colour_steps.h"
#include "render/cpu/render_cpu.h"
#include "media/image_pool.h"
#include "render/cpu/work_crew.h"

namespace gm {
namespace detail {
namespace {
bool g_simd = true;
bool g_wide = true;
int g_threads = 0;
std::unique_ptr<WorkCrew> g_crew;  // made at the first flush that shares its bands
}
void setCpuRendererThreads(int threads) {
  threads = threads < 0 ? 0 : threads;
  if (threads != g_threads) g_crew.reset();
  g_threads = threads;
}
int cpuRendererThreadsStarted() { return g_crew ? g_crew->threadsStarted() : 0; }
void setCpuRendererSimd(bool on) { g_simd = on; }
bool cpuRendererSimd() { return GM_CPU_SIMD != 0 && g_simd; }
void setCpuRendererWide(bool on) { g_wide = on; }
bool cpuRendererWide() {
#if GM_CPU_WIDE
  static const bool has = __builtin_cpu_supports("avx2");
  return has && g_wide && cpuRendererSimd();
#else
  return false;
#endif
}
}  // namespace detail

namespace {

using detail::to256;
using detail::to8;
using detail::WorkCrew;

#if defined(__GNUC__)
#define GM_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define GM_ALWAYS_INLINE inline
#endif

// Blend pairs with their own kernels; every other pair goes through the generic scalar one.
enum class Mode { PremulOver, Erase, AlphaOver, AddAlpha, Add, Generic };

Mode classify(const BlendFunc& f) {
  using F = BlendFactor;
  if (f.dst == F::OneMinusSrcAlpha) {
    if (f.src == F::One) return Mode::PremulOver;
    if (f.src == F::Zero) return Mode::Erase;
    if (f.src == F::SrcAlpha) return Mode::AlphaOver;
  } else if (f.dst == F::One) {
    if (f.src == F::SrcAlpha) return Mode::AddAlpha;
    if (f.src == F::One) return Mode::Add;
  }
  return Mode::Generic;
}

// Whether an all-zero source pixel leaves the destination as it is (lets kernels skip it).
bool zeroSourceIsNoop(const BlendFunc& f) {
  using F = BlendFactor;
  return f.dst == F::One || f.dst == F::OneMinusSrcAlpha || f.dst == F::OneMinusSrcColor;
}

// Exact round(x / 255) for 0 <= x <= 65025; the vector kernels use the same formula.
inline int div255(int x) {
  const int t = x + 128;
  return (t + (t >> 8)) >> 8;
}

inline int factor(BlendFactor f, const int* s, const int* d, int ch) {
  switch (f) {
    case BlendFactor::Zero: return 0;
    case BlendFactor::One: return 255;
    case BlendFactor::SrcColor: return s[ch];
    case BlendFactor::OneMinusSrcColor: return 255 - s[ch];
    case BlendFactor::SrcAlpha: return s[3];
    case BlendFactor::OneMinusSrcAlpha: return 255 - s[3];
    case BlendFactor::DstAlpha: return d[3];
    case BlendFactor::OneMinusDstAlpha: return 255 - d[3];
    case BlendFactor::DstColor: return d[ch];
    case BlendFactor::OneMinusDstColor: return 255 - d[ch];
  }
  return 0;
}

// Blends one premultiplied source pixel `s` (0..255 per channel) into `d`.
template <Mode M>
inline void blendPixel(const int* s, uint8_t* d, const BlendFunc& f) {
  const int sa = s[3];
  if constexpr (M == Mode::Generic) {
    const int dd[4] = {d[0], d[1], d[2], d[3]};
    for (int c = 0; c < 4; ++c) {
      const int v = (s[c] * factor(f.src, s, dd, c) + dd[c] * factor(f.dst, s, dd, c) + 127) / 255;
      d[c] = static_cast<uint8_t>(std::min(v, 255));
    }
  } else {
    (void)f;
    for (int c = 0; c < 4; ++c) {
      int v;
      if constexpr (M == Mode::PremulOver) v = s[c] + div255(d[c] * (255 - sa));
      else if constexpr (M == Mode::Erase) v = div255(d[c] * (255 - sa));
      else if constexpr (M == Mode::AlphaOver) v = div255(s[c] * sa + d[c] * (255 - sa));
      else if constexpr (M == Mode::AddAlpha) v = div255(s[c] * sa) + d[c];
      else v = s[c] + d[c];
      d[c] = static_cast<uint8_t>(std::min(v, 255));
    }
  }
}

using detail::ClipBox;

// What one textured or filled quad needs per pixel.
struct DrawJob {
  const uint8_t* pix = nullptr;  // texels, rows from the top
  int stride = 0;                // bytes per texel row
  int ix0 = 0, ix1 = 0, iy0 = 0, iy1 = 0;  // inclusive texel bounds that sampling clamps to
  int mod[4] = {256, 256, 256, 256};       // modulation, 256 = keep
  int color[4] = {0, 0, 0, 0};             // fills: straight 8-bit colour
  BlendFunc func;
  int repeats = 1;  // the same draw this many times in a row (stamps on one spot)
};

// One pixel blended `j.repeats` times with the same source: each pass depends on the
// destination alone, so once a pass leaves the pixel as it was, the rest would too.
template <Mode M>
GM_ALWAYS_INLINE void blendRepeated(const int* s, uint8_t* d, const DrawJob& j) {
  blendPixel<M>(s, d, j.func);
  for (int k = 1; k < j.repeats; ++k) {
    const uint8_t before[4] = {d[0], d[1], d[2], d[3]};
    blendPixel<M>(s, d, j.func);
    if (std::memcmp(before, d, 4) == 0) break;
  }
}

inline bool isZero32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v == 0;
}

// ---- scalar kernels (the reference; the vector kernels match them bit for bit) ---------------

template <Mode M, bool Mod>
inline void texelPixel(const DrawJob& j, const uint8_t* t, uint8_t* d) {
  if (isZero32(t) && M != Mode::Generic) return;
  int s[4] = {t[0], t[1], t[2], t[3]};
  if (Mod)
    for (int c = 0; c < 4; ++c) s[c] = (s[c] * j.mod[c]) >> 8;
  blendRepeated<M>(s, d, j);
}

inline int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Fixed-point coordinate `k` pixels along: the wrapping sum the kernels' steps add up to.
inline int32_t stepped(int32_t start, int32_t step, int k) {
  return static_cast<int32_t>(static_cast<uint32_t>(start) + static_cast<uint32_t>(k) * static_cast<uint32_t>(step));
}


// Bilinear sample at fixed-point texel coordinates (16.16, texel centres at integers); returns
// false when all four taps are transparent zeros.
inline bool bilinearSample(const DrawJob& j, int32_t u, int32_t v, int* out) {
  const int x0 = u >> 16, y0 = v >> 16;
  const int fx = (u >> 9) & 127, fy = (v >> 9) & 127;
  const int xa = clampi(x0, j.ix0, j.ix1), xb = clampi(x0 + 1, j.ix0, j.ix1);
  const int ya = clampi(y0, j.iy0, j.iy1), yb = clampi(y0 + 1, j.iy0, j.iy1);
  const uint8_t* r0 = j.pix + static_cast<size_t>(ya) * j.stride;
  const uint8_t* r1 = j.pix + static_cast<size_t>(yb) * j.stride;
  const uint8_t* tl = r0 + xa * 4;
  const uint8_t* tr = r0 + xb * 4;
  const uint8_t* bl = r1 + xa * 4;
  const uint8_t* br = r1 + xb * 4;
  if (isZero32(tl) && isZero32(tr) && isZero32(bl) && isZero32(br)) return false;
  for (int c = 0; c < 4; ++c) {
    const int l = tl[c] * (128 - fy) + bl[c] * fy;
    const int r = tr[c] * (128 - fy) + br[c] * fy;
    out[c] = (l * (128 - fx) + r * fx) >> 14;
  }
  return true;
}

template <Mode M, bool Mod>
inline void bilinearPixel(const DrawJob& j, int32_t u, int32_t v, uint8_t* d) {
  if (M == Mode::Erase && isZero32(d)) return;  // erasing leaves a clear pixel clear
  int s[4] = {0, 0, 0, 0};
  if (!bilinearSample(j, u, v, s) && M != Mode::Generic) return;
  if (Mod)
    for (int c = 0; c < 4; ++c) s[c] = (s[c] * j.mod[c]) >> 8;
  blendRepeated<M>(s, d, j);
}

// Nearest texels along a texel row: `step` is +1 or -1 texel per pixel.
template <Mode M, bool Mod>
void nearestRowScalar(const DrawJob& j, const uint8_t* t, int step, uint8_t* d, int n) {
  for (int i = 0; i < n; ++i, t += step * 4, d += 4) texelPixel<M, Mod>(j, t, d);
}

template <Mode M, bool Mod>
void bilinearRowScalar(const DrawJob& j, int32_t u, int32_t v, int32_t du, int32_t dv, uint8_t* d,
                       int n) {
  for (int i = 0; i < n; ++i, u += du, v += dv, d += 4) bilinearPixel<M, Mod>(j, u, v, d);
}

template <Mode M>
void fillRowScalar(const DrawJob& j, uint8_t* d, int n) {
  for (int i = 0; i < n; ++i, d += 4) blendPixel<M>(j.color, d, j.func);
}

// ---- SSE2 kernels: two or four pixels at a time in 16-bit lanes ------------------------------

#if GM_CPU_SIMD
inline __m128i div255v(__m128i x) {
  const __m128i t = _mm_add_epi16(x, _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

inline __m128i alphaOf(__m128i p) {
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(p, 0xFF), 0xFF);
}

// Two pixels: source and destination in 16-bit lanes; the result may exceed 255 (packus clamps).
template <Mode M>
inline __m128i blendV(__m128i s, __m128i d) {
  const __m128i c255 = _mm_set1_epi16(255);
  if constexpr (M == Mode::PremulOver) {
    return _mm_add_epi16(s, div255v(_mm_mullo_epi16(d, _mm_sub_epi16(c255, alphaOf(s)))));
  } else if constexpr (M == Mode::Erase) {
    return div255v(_mm_mullo_epi16(d, _mm_sub_epi16(c255, alphaOf(s))));
  } else if constexpr (M == Mode::AlphaOver) {
    const __m128i sa = alphaOf(s);
    return div255v(_mm_add_epi16(_mm_mullo_epi16(s, sa), _mm_mullo_epi16(d, _mm_sub_epi16(c255, sa))));
  } else if constexpr (M == Mode::AddAlpha) {
    return _mm_add_epi16(div255v(_mm_mullo_epi16(s, alphaOf(s))), d);
  } else {
    return _mm_add_epi16(s, d);
  }
}

// blendV() applied `repeats` times, clamped to 8 bits between passes as the stores are.
template <Mode M>
GM_ALWAYS_INLINE __m128i blendRepeatedV(__m128i s, __m128i d, int repeats) {
  __m128i r = blendV<M>(s, d);
  if (repeats > 1) {
    const __m128i c255 = _mm_set1_epi16(255);
    r = _mm_min_epi16(r, c255);
    for (int k = 1; k < repeats; ++k) {
      const __m128i next = _mm_min_epi16(blendV<M>(s, r), c255);
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(next, r)) == 0xFFFF) break;
      r = next;
    }
  }
  return r;
}

inline __m128i modV(__m128i s, __m128i m) { return _mm_srli_epi16(_mm_mullo_epi16(s, m), 8); }

inline __m128i modVector(const DrawJob& j) {
  return _mm_setr_epi16(static_cast<short>(j.mod[0]), static_cast<short>(j.mod[1]),
                        static_cast<short>(j.mod[2]), static_cast<short>(j.mod[3]),
                        static_cast<short>(j.mod[0]), static_cast<short>(j.mod[1]),
                        static_cast<short>(j.mod[2]), static_cast<short>(j.mod[3]));
}

// Erasing never changes a destination that is already clear, so those pixels need no sample:
// repeated erasing stamps on one spot mostly land on cleared pixels.
template <Mode M>
inline bool clearDest8(const uint8_t* d) {
  if constexpr (M == Mode::Erase) {
    uint64_t v;
    std::memcpy(&v, d, 8);
    return v == 0;
  } else {
    (void)d;
    return false;
  }
}

template <Mode M>
inline bool clearDest16(const uint8_t* d) {
  return clearDest8<M>(d) && clearDest8<M>(d + 8);
}

template <Mode M, bool Mod>
void nearestRowV(const DrawJob& j, const uint8_t* t, int step, uint8_t* d, int n) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i m = modVector(j);
  const bool fullAlpha = !Mod || j.mod[3] == 256;  // an opaque sample stays opaque
  int i = 0;
  for (; i + 4 <= n; i += 4, d += 16) {
    if (clearDest16<M>(d)) continue;
    __m128i s;
    if (step > 0) {
      s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i * 4));
    } else {
      s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t - i * 4 - 12));
      s = _mm_shuffle_epi32(s, _MM_SHUFFLE(0, 1, 2, 3));
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xFFFF) continue;
    if constexpr (M == Mode::PremulOver) {
      // Opaque texels at full strength: the result is the (tinted) texel, whatever was there.
      if (fullAlpha && _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, alphaMask), alphaMask)) == 0xFFFF) {
        if (Mod) s = _mm_packus_epi16(modV(_mm_unpacklo_epi8(s, zero), m), modV(_mm_unpackhi_epi8(s, zero), m));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), s);
        continue;
      }
    }
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    __m128i slo = _mm_unpacklo_epi8(s, zero), shi = _mm_unpackhi_epi8(s, zero);
    if (Mod) {
      slo = modV(slo, m);
      shi = modV(shi, m);
    }
    const __m128i lo = blendRepeatedV<M>(slo, _mm_unpacklo_epi8(dv, zero), j.repeats);
    const __m128i hi = blendRepeatedV<M>(shi, _mm_unpackhi_epi8(dv, zero), j.repeats);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(lo, hi));
  }
  for (; i < n; ++i, d += 4) texelPixel<M, Mod>(j, t + i * step * 4, d);
}

// Blends two pixels of 16-bit source lanes into `d` (8 bytes).
template <Mode M>
inline void blendStore2(__m128i s, uint8_t* d, int repeats) {
  const __m128i z = _mm_setzero_si128();
  const __m128i dd = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d)), z);
  const __m128i r = blendRepeatedV<M>(s, dd, repeats);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(r, r));
}

// Horizontal step of the bilinear filter for two pixels: `l` and `r` hold the vertically
// filtered left and right taps (16-bit lanes, two pixels); the result is two pixels in 16-bit
// lanes, exactly as bilinearSample() computes them.
inline __m128i horizontal2(__m128i l, __m128i r, __m128i w) {
  const __m128i p0 = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(l, r), w), 14);
  const __m128i p1 = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(l, r), w), 14);
  return _mm_packs_epi32(p0, p1);
}

// Translated but not turned or scaled: one texel per pixel along the row at a fixed fraction,
// so both filter weights stay constant and four pixels' taps are two contiguous loads per row.
template <Mode M, bool Mod>
void bilinearShiftRowV(const DrawJob& j, int32_t u, int32_t v, uint8_t* d, int n) {
  const __m128i z = _mm_setzero_si128();
  const __m128i m = modVector(j);
  const bool fullAlpha = !Mod || j.mod[3] == 256;  // an opaque sample stays opaque
  const int y0 = v >> 16, fy = (v >> 9) & 127, fx = (u >> 9) & 127;
  const uint8_t* r0 = j.pix + static_cast<size_t>(clampi(y0, j.iy0, j.iy1)) * j.stride;
  const uint8_t* r1 = j.pix + static_cast<size_t>(clampi(y0 + 1, j.iy0, j.iy1)) * j.stride;
  const __m128i wt = _mm_set1_epi16(static_cast<short>(128 - fy)), wb = _mm_set1_epi16(static_cast<short>(fy));
  const __m128i wx = _mm_set1_epi32((fx << 16) | (128 - fx));
  const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  int i = 0;
  // Left edge: taps clamped to the source rectangle.
  for (; i < n && (u >> 16) < j.ix0; ++i, u += 65536, d += 4) bilinearPixel<M, Mod>(j, u, v, d);
  for (; i + 4 <= n && (u >> 16) + 4 <= j.ix1; i += 4, u += 4 * 65536, d += 16) {
    if (clearDest16<M>(d)) continue;
    const int t = u >> 16;
    const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + t * 4));
    const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + t * 4 + 4));
    const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + t * 4));
    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + t * 4 + 4));
    const __m128i any = _mm_or_si128(_mm_or_si128(a0, a1), _mm_or_si128(b0, b1));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, z)) == 0xFFFF) continue;  // all clear: no change
    const __m128i l0 = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a0, z), wt), _mm_mullo_epi16(_mm_unpacklo_epi8(b0, z), wb));
    const __m128i l1 = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a0, z), wt), _mm_mullo_epi16(_mm_unpackhi_epi8(b0, z), wb));
    const __m128i q0 = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a1, z), wt), _mm_mullo_epi16(_mm_unpacklo_epi8(b1, z), wb));
    const __m128i q1 = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a1, z), wt), _mm_mullo_epi16(_mm_unpackhi_epi8(b1, z), wb));
    __m128i s0 = horizontal2(l0, q0, wx);
    __m128i s1 = horizontal2(l1, q1, wx);
    if constexpr (M == Mode::PremulOver) {
      // Every tap opaque: the result is opaque and simply replaces the destination.
      const __m128i all = _mm_and_si128(_mm_and_si128(a0, a1), _mm_and_si128(b0, b1));
      if (fullAlpha && _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(all, alphaMask), alphaMask)) == 0xFFFF) {
        if (Mod) {
          s0 = modV(s0, m);
          s1 = modV(s1, m);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(s0, s1));
        continue;
      }
    }
    if (Mod) {
      s0 = modV(s0, m);
      s1 = modV(s1, m);
    }
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    const __m128i lo = blendRepeatedV<M>(s0, _mm_unpacklo_epi8(dv, z), j.repeats);
    const __m128i hi = blendRepeatedV<M>(s1, _mm_unpackhi_epi8(dv, z), j.repeats);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(lo, hi));
  }
  for (; i < n; ++i, u += 65536, d += 4) bilinearPixel<M, Mod>(j, u, v, d);
}

// Not turned, but scaled: the row's two texel rows and vertical weights stay fixed.
template <Mode M, bool Mod>
void bilinearScaledRowV(const DrawJob& j, int32_t u, int32_t v, int32_t du, uint8_t* d, int n) {
  const __m128i z = _mm_setzero_si128();
  const __m128i m = modVector(j);
  const bool fullAlpha = !Mod || j.mod[3] == 256;  // an opaque sample stays opaque
  const int y0 = v >> 16, fy = (v >> 9) & 127;
  const uint8_t* r0 = j.pix + static_cast<size_t>(clampi(y0, j.iy0, j.iy1)) * j.stride;
  const uint8_t* r1 = j.pix + static_cast<size_t>(clampi(y0 + 1, j.iy0, j.iy1)) * j.stride;
  const __m128i wt = _mm_set1_epi16(static_cast<short>(128 - fy)), wb = _mm_set1_epi16(static_cast<short>(fy));
  auto taps = [&](int32_t uu, uint64_t& top, uint64_t& bottom) {
    const int x0 = uu >> 16;
    if (x0 >= j.ix0 && x0 < j.ix1) {
      std::memcpy(&top, r0 + x0 * 4, 8);
      std::memcpy(&bottom, r1 + x0 * 4, 8);
    } else {
      const int xa = clampi(x0, j.ix0, j.ix1) * 4, xb = clampi(x0 + 1, j.ix0, j.ix1) * 4;
      uint32_t a, b, c, e;
      std::memcpy(&a, r0 + xa, 4);
      std::memcpy(&b, r0 + xb, 4);
      std::memcpy(&c, r1 + xa, 4);
      std::memcpy(&e, r1 + xb, 4);
      top = a | (static_cast<uint64_t>(b) << 32);
      bottom = c | (static_cast<uint64_t>(e) << 32);
    }
  };
  int i = 0;
  for (; i + 2 <= n; i += 2, d += 8) {
    uint64_t t0, b0, t1, b1;
    const int32_t ua = u, ub = u + du;
    u += 2 * du;
    if (clearDest8<M>(d)) continue;
    taps(ua, t0, b0);
    taps(ub, t1, b1);
    if ((t0 | b0 | t1 | b1) == 0) continue;
    // Lanes: pixel a's left and right taps, then pixel b's.
    const __m128i top = _mm_unpacklo_epi8(_mm_set_epi64x(static_cast<long long>(t1), static_cast<long long>(t0)), z);
    const __m128i bot = _mm_unpacklo_epi8(_mm_set_epi64x(static_cast<long long>(b1), static_cast<long long>(b0)), z);
    const __m128i topHi = _mm_unpackhi_epi8(_mm_set_epi64x(static_cast<long long>(t1), static_cast<long long>(t0)), z);
    const __m128i botHi = _mm_unpackhi_epi8(_mm_set_epi64x(static_cast<long long>(b1), static_cast<long long>(b0)), z);
    const __m128i va = _mm_add_epi16(_mm_mullo_epi16(top, wt), _mm_mullo_epi16(bot, wb));      // pixel a: l, r
    const __m128i vb = _mm_add_epi16(_mm_mullo_epi16(topHi, wt), _mm_mullo_epi16(botHi, wb));  // pixel b: l, r
    const int fa = (ua >> 9) & 127, fb = (ub >> 9) & 127;
    const __m128i pa = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(va, _mm_srli_si128(va, 8)),
                                                     _mm_set1_epi32((fa << 16) | (128 - fa))), 14);
    const __m128i pb = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(vb, _mm_srli_si128(vb, 8)),
                                                     _mm_set1_epi32((fb << 16) | (128 - fb))), 14);
    __m128i s = _mm_packs_epi32(pa, pb);
    if constexpr (M == Mode::PremulOver) {
      constexpr uint64_t kAlphas = 0xFF000000FF000000ull;
      if (fullAlpha && (t0 & b0 & t1 & b1 & kAlphas) == kAlphas) {  // opaque: replaces the destination
        if (Mod) s = modV(s, m);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(s, s));
        continue;
      }
    }
    if (Mod) s = modV(s, m);
    blendStore2<M>(s, d, j.repeats);
  }
  if (i < n) bilinearPixel<M, Mod>(j, u, v, d);
}

template <Mode M, bool Mod>
void bilinearRowV(const DrawJob& j, int32_t u, int32_t v, int32_t du, int32_t dv, uint8_t* d,
                  int n) {
  if (dv == 0) {
    if (du == 65536) bilinearShiftRowV<M, Mod>(j, u, v, d, n);
    else bilinearScaledRowV<M, Mod>(j, u, v, du, d, n);
    return;
  }
  const __m128i z = _mm_setzero_si128();
  const __m128i m = modVector(j);
  const bool fullAlpha = !Mod || j.mod[3] == 256;  // an opaque sample stays opaque
  const __m128i c128w = _mm_set1_epi16(128), c128d = _mm_set1_epi32(128), c127 = _mm_set1_epi32(127);
  const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  // Both pixels' coordinates in one register (u of a, u of b, v of a, v of b): the four filter
  // fractions come out of it at once.
  __m128i uv = _mm_setr_epi32(u, u + du, v, v + dv);
  const __m128i step = _mm_setr_epi32(2 * du, 2 * du, 2 * dv, 2 * dv);
  int i = 0;
  for (; i + 2 <= n; i += 2, d += 8, uv = _mm_add_epi32(uv, step)) {
    const int32_t ua = u, va = v, ub = u + du, vb = v + dv;
    u += 2 * du;
    v += 2 * dv;
    if (clearDest8<M>(d)) continue;
    const int xa = ua >> 16, ya = va >> 16, xb = ub >> 16, yb = vb >> 16;
    __m128i top, bottom;  // left and right taps of pixel a (low half) and of pixel b (high half)
    if (xa >= j.ix0 && xa < j.ix1 && ya >= j.iy0 && ya < j.iy1 && xb >= j.ix0 && xb < j.ix1 &&
        yb >= j.iy0 && yb < j.iy1) {
      const uint8_t* pa = j.pix + static_cast<size_t>(ya) * j.stride + xa * 4;
      const uint8_t* pb = j.pix + static_cast<size_t>(yb) * j.stride + xb * 4;
      top = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pa)),
                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pb)));
      bottom = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pa + j.stride)),
                                  _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pb + j.stride)));
    } else {
      uint64_t t[2], bt[2];
      const int xs[2] = {xa, xb}, ys[2] = {ya, yb};
      for (int k = 0; k < 2; ++k) {
        const int x0 = clampi(xs[k], j.ix0, j.ix1) * 4, x1 = clampi(xs[k] + 1, j.ix0, j.ix1) * 4;
        const uint8_t* r0 = j.pix + static_cast<size_t>(clampi(ys[k], j.iy0, j.iy1)) * j.stride;
        const uint8_t* r1 = j.pix + static_cast<size_t>(clampi(ys[k] + 1, j.iy0, j.iy1)) * j.stride;
        uint32_t q[4];
        std::memcpy(&q[0], r0 + x0, 4);
        std::memcpy(&q[1], r0 + x1, 4);
        std::memcpy(&q[2], r1 + x0, 4);
        std::memcpy(&q[3], r1 + x1, 4);
        t[k] = q[0] | (static_cast<uint64_t>(q[1]) << 32);
        bt[k] = q[2] | (static_cast<uint64_t>(q[3]) << 32);
      }
      top = _mm_set_epi64x(static_cast<long long>(t[1]), static_cast<long long>(t[0]));
      bottom = _mm_set_epi64x(static_cast<long long>(bt[1]), static_cast<long long>(bt[0]));
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(top, bottom), z)) == 0xFFFF) continue;
    // Fractions: fx of a, fx of b, fy of a, fy of b (7 bits each).
    const __m128i f = _mm_and_si128(_mm_srai_epi32(uv, 9), c127);
    const __m128i f16 = _mm_packs_epi32(f, f);
    const __m128i wbA = _mm_shuffle_epi32(_mm_shufflelo_epi16(f16, 0xAA), 0x00);
    const __m128i wbB = _mm_shuffle_epi32(_mm_shufflelo_epi16(f16, 0xFF), 0x00);
    const __m128i wx = _mm_or_si128(_mm_slli_epi32(f, 16), _mm_sub_epi32(c128d, f));
    const __m128i vA = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(top, z), _mm_sub_epi16(c128w, wbA)),
                                     _mm_mullo_epi16(_mm_unpacklo_epi8(bottom, z), wbA));
    const __m128i vB = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(top, z), _mm_sub_epi16(c128w, wbB)),
                                     _mm_mullo_epi16(_mm_unpackhi_epi8(bottom, z), wbB));
    const __m128i pA = _mm_srai_epi32(
        _mm_madd_epi16(_mm_unpacklo_epi16(vA, _mm_srli_si128(vA, 8)), _mm_shuffle_epi32(wx, 0x00)), 14);
    const __m128i pB = _mm_srai_epi32(
        _mm_madd_epi16(_mm_unpacklo_epi16(vB, _mm_srli_si128(vB, 8)), _mm_shuffle_epi32(wx, 0x55)), 14);
    __m128i s = _mm_packs_epi32(pA, pB);
    if constexpr (M == Mode::PremulOver) {
      // All taps opaque: the sample is opaque and replaces the destination.
      const __m128i both = _mm_and_si128(top, bottom);
      if (fullAlpha && _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(both, alphaMask), alphaMask)) == 0xFFFF) {
        if (Mod) s = modV(s, m);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(s, s));
        continue;
      }
    }
    if (Mod) s = modV(s, m);
    blendStore2<M>(s, d, j.repeats);
  }
  if (i < n) bilinearPixel<M, Mod>(j, u, v, d);
}

template <Mode M>
void fillRowV(const DrawJob& j, uint8_t* d, int n) {
  const __m128i z = _mm_setzero_si128();
  const __m128i s = _mm_setr_epi16(
      static_cast<short>(j.color[0]), static_cast<short>(j.color[1]), static_cast<short>(j.color[2]),
      static_cast<short>(j.color[3]), static_cast<short>(j.color[0]), static_cast<short>(j.color[1]),
      static_cast<short>(j.color[2]), static_cast<short>(j.color[3]));
  const bool copy = M == Mode::PremulOver && j.color[3] == 255;
  const __m128i packed = _mm_packus_epi16(s, s);
  int i = 0;
  for (; i + 4 <= n; i += 4, d += 16) {
    if (copy) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), packed);
      continue;
    }
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    const __m128i lo = blendV<M>(s, _mm_unpacklo_epi8(dv, z));
    const __m128i hi = blendV<M>(s, _mm_unpackhi_epi8(dv, z));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(lo, hi));
  }
  for (; i < n; ++i, d += 4) blendPixel<M>(j.color, d, j.func);
}
#endif

// ---- AVX2 kernels of the commonest pair (premultiplied over): the SSE2 arithmetic, eight pixels
// at a time ---------------------------------------------------------------------------------------

#if GM_CPU_WIDE
#define GM_WIDE __attribute__((target("avx2")))

GM_WIDE inline __m256i div255w(__m256i x) {
  const __m256i t = _mm256_add_epi16(x, _mm256_set1_epi16(128));
  return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

// SSE2 code that runs while the upper halves of the 256-bit registers hold data is several times
// slower on some processors, and stays so after returning (pixman's and zlib's too). The compiler
// clears them before a call but not before a tail call, so the wide kernels clear them before
// handing a row over to an SSE2 kernel.
GM_WIDE inline void leaveWide() { _mm256_zeroupper(); }

GM_WIDE inline __m256i overW(__m256i s, __m256i d) {
  const __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xFF), 0xFF);
  return _mm256_add_epi16(s, div255w(_mm256_mullo_epi16(d, _mm256_sub_epi16(_mm256_set1_epi16(255), a))));
}

template <bool Mod>
GM_WIDE void nearestOverRowW(const DrawJob& j, const uint8_t* t, int step, uint8_t* d, int n) {
  if (step < 0 || j.repeats != 1) {
    leaveWide();
    nearestRowV<Mode::PremulOver, Mod>(j, t, step, d, n);
    return;
  }
  const __m256i zero = _mm256_setzero_si256();
  const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i m = _mm256_setr_epi16(
      static_cast<short>(j.mod[0]), static_cast<short>(j.mod[1]), static_cast<short>(j.mod[2]), static_cast<short>(j.mod[3]),
      static_cast<short>(j.mod[0]), static_cast<short>(j.mod[1]), static_cast<short>(j.mod[2]), static_cast<short>(j.mod[3]),
      static_cast<short>(j.mod[0]), static_cast<short>(j.mod[1]), static_cast<short>(j.mod[2]), static_cast<short>(j.mod[3]),
      static_cast<short>(j.mod[0]), static_cast<short>(j.mod[1]), static_cast<short>(j.mod[2]), static_cast<short>(j.mod[3]));
  const bool fullAlpha = !Mod || j.mod[3] == 256;
  auto block = [&](const uint8_t* tt, uint8_t* out) GM_WIDE {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tt));
    if (_mm256_testz_si256(s, s)) return;  // nothing to add
    if (fullAlpha && _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(s, alphaMask), alphaMask)) == -1) {
      if (Mod) {
        const __m256i slo = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(s, zero), m), 8);
        const __m256i shi = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(s, zero), m), 8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_packus_epi16(slo, shi));
      } else {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), s);
      }
      return;
    }
    __m256i slo = _mm256_unpacklo_epi8(s, zero), shi = _mm256_unpackhi_epi8(s, zero);
    if (Mod) {
      slo = _mm256_srli_epi16(_mm256_mullo_epi16(slo, m), 8);
      shi = _mm256_srli_epi16(_mm256_mullo_epi16(shi, m), 8);
    }
    const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out));
    const __m256i lo = overW(slo, _mm256_unpacklo_epi8(dv, zero));
    const __m256i hi = overW(shi, _mm256_unpackhi_epi8(dv, zero));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_packus_epi16(lo, hi));
  };
  int i = 0;
  for (; i + 8 <= n; i += 8) block(t + static_cast<size_t>(i) * 4, d + static_cast<size_t>(i) * 4);
  if (i < n) {  // the last pixels through the same block, by way of eight-pixel copies (clear past the end)
    const int rest = n - i;
    alignas(32) uint32_t tt[8] = {0, 0, 0, 0, 0, 0, 0, 0}, dd[8];
    std::memcpy(tt, t + static_cast<size_t>(i) * 4, static_cast<size_t>(rest) * 4);
    std::memcpy(dd, d + static_cast<size_t>(i) * 4, static_cast<size_t>(rest) * 4);
    block(reinterpret_cast<const uint8_t*>(tt), reinterpret_cast<uint8_t*>(dd));
    std::memcpy(d + static_cast<size_t>(i) * 4, dd, static_cast<size_t>(rest) * 4);
  }
}

// Vertical step of the filter for the low or high pixel of each lane pair, with the left and
// right taps' channels then paired for the horizontal multiply-add.
template <bool Hi>
GM_WIDE inline __m256i verticalW(__m256i t, __m256i b, __m256i wt, __m256i wb) {
  const __m256i z = _mm256_setzero_si256();
  const __m256i tt = Hi ? _mm256_unpackhi_epi8(t, z) : _mm256_unpacklo_epi8(t, z);
  const __m256i bb = Hi ? _mm256_unpackhi_epi8(b, z) : _mm256_unpacklo_epi8(b, z);
  const __m256i v = _mm256_add_epi16(_mm256_mullo_epi16(tt, wt), _mm256_mullo_epi16(bb, wb));
  return _mm256_unpacklo_epi16(v, _mm256_srli_si256(v, 8));
}

// Horizontal step: pixel P's weights for the low lane, Q's for the high one.
template <int P, int Q>
GM_WIDE inline __m256i horizontalW(__m256i lr, __m256i wx) {
  const __m256i w = _mm256_permutevar8x32_epi32(wx, _mm256_setr_epi32(P, P, P, P, Q, Q, Q, Q));
  return _mm256_srai_epi32(_mm256_madd_epi16(lr, w), 14);
}

// Bilinear rows of premultiplied over, not turned: eight pixels a step. Lanes of the tap vectors
// hold pixels {0, 1, 4, 5} (`*A`) and {2, 3, 6, 7} (`*B`) as left|right texel pairs, the order
// in which a 32-byte destination unpacks into 16-bit lanes. The arithmetic is bilinearSample()'s.
template <bool Mod>
GM_WIDE inline void bilinearOver8W(__m256i topA, __m256i topB, __m256i botA, __m256i botB,
                                   __m256i wt, __m256i wb, __m256i wx, __m256i m, bool fullAlpha, uint8_t* d) {
  const __m256i z = _mm256_setzero_si256();
  const __m256i any = _mm256_or_si256(_mm256_or_si256(topA, topB), _mm256_or_si256(botA, botB));
  if (_mm256_testz_si256(any, any)) return;  // every tap clear: no change
  __m256i sA = _mm256_packs_epi32(horizontalW<0, 4>(verticalW<false>(topA, botA, wt, wb), wx),
                                  horizontalW<1, 5>(verticalW<true>(topA, botA, wt, wb), wx));
  __m256i sB = _mm256_packs_epi32(horizontalW<2, 6>(verticalW<false>(topB, botB, wt, wb), wx),
                                  horizontalW<3, 7>(verticalW<true>(topB, botB, wt, wb), wx));
  if (Mod) {
    sA = _mm256_srli_epi16(_mm256_mullo_epi16(sA, m), 8);
    sB = _mm256_srli_epi16(_mm256_mullo_epi16(sB, m), 8);
  }
  const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i all = _mm256_and_si256(_mm256_and_si256(topA, topB), _mm256_and_si256(botA, botB));
  if (fullAlpha && _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(all, alphaMask), alphaMask)) == -1) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_packus_epi16(sA, sB));  // opaque: replaces
    return;
  }
  const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
  const __m256i lo = overW(sA, _mm256_unpacklo_epi8(dv, z));
  const __m256i hi = overW(sB, _mm256_unpackhi_epi8(dv, z));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_packus_epi16(lo, hi));
}

GM_WIDE inline __m256i modVectorW(const DrawJob& j) {
  return _mm256_setr_epi16(
      static_cast<short>(j.mod[0]), static_cast<short>(j.mod[1]), static_cast<short>(j.mod[2]), static_cast<short>(j.mod[3]),
      static_cast<short>(j.mod[0]), static_cast<short>(j.mod[1]), static_cast<short>(j.mod[2]), static_cast<short>(j.mod[3]),
      static_cast<short>(j.mod[0]), static_cast<short>(j.mod[1]), static_cast<short>(j.mod[2]), static_cast<short>(j.mod[3]),
      static_cast<short>(j.mod[0]), static_cast<short>(j.mod[1]), static_cast<short>(j.mod[2]), static_cast<short>(j.mod[3]));
}

// Blocks of eight whose taps all lie inside the clamp box take the wide path; the others, the
// tail and repeated draws go through the SSE2 kernels, which give every pixel the same integers.
template <bool Mod>
GM_WIDE void bilinearOverRowW(const DrawJob& j, int32_t u, int32_t v, int32_t du, int32_t dv, uint8_t* d,
                              int n) {
  if (dv != 0 || j.repeats != 1) {
    leaveWide();
    bilinearRowV<Mode::PremulOver, Mod>(j, u, v, du, dv, d, n);
    return;
  }
  const int y0 = v >> 16, fy = (v >> 9) & 127;
  const uint8_t* r0 = j.pix + static_cast<size_t>(clampi(y0, j.iy0, j.iy1)) * j.stride;
  const uint8_t* r1 = j.pix + static_cast<size_t>(clampi(y0 + 1, j.iy0, j.iy1)) * j.stride;
  const __m256i wt = _mm256_set1_epi16(static_cast<short>(128 - fy)), wb = _mm256_set1_epi16(static_cast<short>(fy));
  const __m256i m = modVectorW(j);
  const bool fullAlpha = !Mod || j.mod[3] == 256;  // an opaque sample stays opaque
  const __m256i steps = _mm256_mullo_epi32(_mm256_set1_epi32(du), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  const __m256i c127 = _mm256_set1_epi32(127), c128 = _mm256_set1_epi32(128);
  int i = 0;
  for (; i + 8 <= n; i += 8, d += 32, u = stepped(u, du, 8)) {
    const int64_t uLast = static_cast<int64_t>(u) + 7 * static_cast<int64_t>(du);
    const int64_t lo = std::min<int64_t>(u, uLast), hi = std::max<int64_t>(u, uLast);
    if (lo < (int64_t{j.ix0} << 16) || hi >= (int64_t{j.ix1} << 16)) {  // a tap clamped: SSE2
      bilinearRowV<Mode::PremulOver, Mod>(j, u, v, du, 0, d, 8);
      continue;
    }
    const __m256i uu = _mm256_add_epi32(_mm256_set1_epi32(u), steps);
    const __m256i f = _mm256_and_si256(_mm256_srli_epi32(uu, 9), c127);
    const __m256i wx = _mm256_or_si256(_mm256_slli_epi32(f, 16), _mm256_sub_epi32(c128, f));
    __m256i topA, topB, botA, botB;
    const int x0 = u >> 16;
    if (du == 65536) {  // one texel a pixel: the taps are two contiguous runs per texel row
      const uint8_t* a = r0 + static_cast<size_t>(x0) * 4;
      const uint8_t* b = r1 + static_cast<size_t>(x0) * 4;
      const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
      const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 4));
      const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
      const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 4));
      topA = _mm256_unpacklo_epi32(a0, a1);
      topB = _mm256_unpackhi_epi32(a0, a1);
      botA = _mm256_unpacklo_epi32(b0, b1);
      botB = _mm256_unpackhi_epi32(b0, b1);
    } else {
      long long t[8], b[8];
      for (int k = 0; k < 8; ++k) {
        const size_t x = static_cast<size_t>(stepped(u, du, k) >> 16) * 4;
        std::memcpy(&t[k], r0 + x, 8);
        std::memcpy(&b[k], r1 + x, 8);
      }
      topA = _mm256_setr_epi64x(t[0], t[1], t[4], t[5]);
      topB = _mm256_setr_epi64x(t[2], t[3], t[6], t[7]);
      botA = _mm256_setr_epi64x(b[0], b[1], b[4], b[5]);
      botB = _mm256_setr_epi64x(b[2], b[3], b[6], b[7]);
    }
    bilinearOver8W<Mod>(topA, topB, botA, botB, wt, wb, wx, m, fullAlpha, d);
  }
  leaveWide();
  if (i < n) bilinearRowV<Mode::PremulOver, Mod>(j, u, v, du, 0, d, n - i);
}

GM_WIDE void fillOverRowW(const DrawJob& j, uint8_t* d, int n) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i s = _mm256_setr_epi16(
      static_cast<short>(j.color[0]), static_cast<short>(j.color[1]), static_cast<short>(j.color[2]), static_cast<short>(j.color[3]),
      static_cast<short>(j.color[0]), static_cast<short>(j.color[1]), static_cast<short>(j.color[2]), static_cast<short>(j.color[3]),
      static_cast<short>(j.color[0]), static_cast<short>(j.color[1]), static_cast<short>(j.color[2]), static_cast<short>(j.color[3]),
      static_cast<short>(j.color[0]), static_cast<short>(j.color[1]), static_cast<short>(j.color[2]), static_cast<short>(j.color[3]));
  const __m256i packed = _mm256_packus_epi16(s, s);
  const bool copy = j.color[3] == 255;
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    uint8_t* out = d + static_cast<size_t>(i) * 4;
    if (copy) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), packed);
      continue;
    }
    const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out));
    const __m256i lo = overW(s, _mm256_unpacklo_epi8(dv, zero));
    const __m256i hi = overW(s, _mm256_unpackhi_epi8(dv, zero));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_packus_epi16(lo, hi));
  }
  leaveWide();
  if (i < n) fillRowV<Mode::PremulOver>(j, d + static_cast<size_t>(i) * 4, n - i);
}
#endif

// ---- kernel selection -------------------------------------------------------------------------

using NearestFn = void (*)(const DrawJob&, const uint8_t*, int, uint8_t*, int);
using BilinearFn = void (*)(const DrawJob&, int32_t, int32_t, int32_t, int32_t, uint8_t*, int);
using FillFn = void (*)(const DrawJob&, uint8_t*, int);

template <Mode M, bool Mod>
NearestFn nearestFor(bool simd) {
#if GM_CPU_WIDE
  if constexpr (M == Mode::PremulOver) {
    if (simd && detail::cpuRendererWide()) return &nearestOverRowW<Mod>;
  }
#endif
#if GM_CPU_SIMD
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
void pickTextureKernels(Mode mode, bool simd, NearestFn& n, BilinearFn& b) {
  switch (mode) {
    case Mode::PremulOver: n = nearestFor<Mode::PremulOver, Mod>(simd); b = bilinearFor<Mode::PremulOver, Mod>(simd); break;
    case Mode::Erase: n = nearestFor<Mode::Erase, Mod>(simd); b = bilinearFor<Mode::Erase, Mod>(simd); break;
    case Mode::AlphaOver: n = nearestFor<Mode::AlphaOver, Mod>(simd); b = bilinearFor<Mode::AlphaOver, Mod>(simd); break;
    case Mode::AddAlpha: n = nearestFor<Mode::AddAlpha, Mod>(simd); b = bilinearFor<Mode::AddAlpha, Mod>(simd); break;
    case Mode::Add: n = nearestFor<Mode::Add, Mod>(simd); b = bilinearFor<Mode::Add, Mod>(simd); break;
    case Mode::Generic: n = nearestFor<Mode::Generic, Mod>(simd); b = bilinearFor<Mode::Generic, Mod>(simd); break;
  }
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
  return fillFor<Mode::Generic>(simd);
}

// ---- geometry ---------------------------------------------------------------------------------

// Maps target pixels (x to the right, y down from the top row; pixel centres at +0.5) to the
// quad's parameters s, t in [0, 1) and to texel coordinates u, v.
struct Mapping {
  double s0 = 0, sx = 0, sy = 0, t0 = 0, tx = 0, ty = 0;
  double u0 = 0, ux = 0, uy = 0, v0 = 0, vx = 0, vy = 0;
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // pixel box to scan, clipped, half-open
};

bool finite(double v) { return std::isfinite(v) && std::fabs(v) < 1e7; }

bool buildMapping(const Rect& quad, const Affine& m, int targetH, const Rect& src, const ClipBox& clip,
                  Mapping& mp) {
  const double vals[] = {m.a, m.b, m.c, m.d, m.tx, m.ty, quad.origin.x, quad.origin.y,
                         quad.size.width, quad.size.height, src.origin.x, src.origin.y,
                         src.size.width, src.size.height};
  for (double v : vals)
    if (!finite(v)) return false;
  if (quad.size.width == 0.0f || quad.size.height == 0.0f) return false;
  // Node space -> pixels with y down: X = a qx + c qy + tx, Y = H - (b qx + d qy + ty).
  const double m00 = m.a, m01 = m.c, m10 = -static_cast<double>(m.b), m11 = -static_cast<double>(m.d);
  const double ox = m.tx, oy = targetH - static_cast<double>(m.ty);
  const double det = m00 * m11 - m01 * m10;
  if (std::fabs(det) < 1e-12) return false;
  const double i00 = m11 / det, i01 = -m01 / det, i10 = -m10 / det, i11 = m00 / det;
  const double qx0 = -(i00 * ox + i01 * oy), qy0 = -(i10 * ox + i11 * oy);
  const double qw = quad.size.width, qh = quad.size.height;
  mp.s0 = (qx0 - quad.origin.x) / qw;
  mp.sx = i00 / qw;
  mp.sy = i01 / qw;
  mp.t0 = (qy0 - quad.origin.y) / qh;
  mp.tx = i10 / qh;
  mp.ty = i11 / qh;
  const double sw = src.size.width, sh = src.size.height;
  mp.u0 = src.origin.x + sw * mp.s0;
  mp.ux = sw * mp.sx;
  mp.uy = sw * mp.sy;
  mp.v0 = src.origin.y + sh - sh * mp.t0;
  mp.vx = -sh * mp.tx;
  mp.vy = -sh * mp.ty;
  // Pixel box of the corners.
  double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
  const double cx[4] = {quad.minX(), quad.maxX(), quad.minX(), quad.maxX()};
  const double cy[4] = {quad.minY(), quad.minY(), quad.maxY(), quad.maxY()};
  for (int k = 0; k < 4; ++k) {
    const double X = m00 * cx[k] + m01 * cy[k] + ox;
    const double Y = m10 * cx[k] + m11 * cy[k] + oy;
    minX = std::min(minX, X);
    maxX = std::max(maxX, X);
    minY = std::min(minY, Y);
    maxY = std::max(maxY, Y);
  }
  mp.x0 = static_cast<int>(std::max<double>(clip.x0, std::floor(minX)));
  mp.x1 = static_cast<int>(std::min<double>(clip.x1, std::ceil(maxX)));
  mp.y0 = static_cast<int>(std::max<double>(clip.y0, std::floor(minY)));
  mp.y1 = static_cast<int>(std::min<double>(clip.y1, std::ceil(maxY)));
  return mp.x0 < mp.x1 && mp.y0 < mp.y1;
}

// Integers X in [lo, hi) with 0 <= a + k X < 1.
bool unitInterval(double a, double k, int lo, int hi, int& outLo, int& outHi) {
  double xa, xb;
  if (std::fabs(k) < 1e-12) {
    if (!(a >= 0.0 && a < 1.0)) return false;
    xa = lo;
    xb = hi;
  } else if (k > 0) {
    xa = std::ceil(-a / k);
    xb = std::ceil((1.0 - a) / k);
  } else {
    xa = std::floor((1.0 - a) / k) + 1.0;
    xb = std::floor(-a / k) + 1.0;
  }
  outLo = static_cast<int>(std::max<double>(lo, xa));
  outHi = static_cast<int>(std::min<double>(hi, xb));
  return outLo < outHi;
}

// Pixel span [xa, xb) of row `y` that the quad covers (pixel centres inside).
bool rowSpan(const Mapping& mp, int y, int& xa, int& xb) {
  const double yc = y + 0.5;
  int a0, a1, b0, b1;
  if (!unitInterval(mp.s0 + mp.sy * yc + mp.sx * 0.5, mp.sx, mp.x0, mp.x1, a0, a1)) return false;
  if (!unitInterval(mp.t0 + mp.ty * yc + mp.tx * 0.5, mp.tx, a0, a1, b0, b1)) return false;
  xa = b0;
  xb = b1;
  return true;
}

// Pixels i in [0, n) of a row whose texel coordinate u + i du (16.16) lies in [lo, hi): [i0, i1).
// False when the coordinates are too far out to say (nothing is then assumed of the row).
bool pixelsWithU(int64_t u, int64_t du, int64_t n, int64_t lo, int64_t hi, int64_t& i0, int64_t& i1) {
  if (std::llabs(u) >= (int64_t{1} << 30) || std::llabs(u + n * du) >= (int64_t{1} << 30)) return false;
  auto ceilDiv = [](int64_t a, int64_t b) { return a / b + ((a % b != 0) && ((a < 0) == (b < 0))); };
  if (du == 0) {
    i0 = 0;
    i1 = lo <= u && u < hi ? n : 0;
  } else if (du > 0) {
    i0 = ceilDiv(lo - u, du);
    i1 = ceilDiv(hi - u, du);
  } else {
    i0 = ceilDiv(u - hi + 1, -du);
    i1 = ceilDiv(u - lo + 1, -du);
  }
  i0 = std::max<int64_t>(i0, 0);
  i1 = std::min<int64_t>(i1, n);
  return true;
}

// Rounds half away from zero, as llround does, without the library call (it runs per row).
inline int32_t toFixed(double v) {
  if (!(v == v)) return 0;  // NaN (callers check their input; this keeps the cast defined)
  const double t = std::clamp(v, -30000.0, 30000.0) * 65536.0;
  return static_cast<int32_t>(t >= 0.0 ? t + 0.5 : t - 0.5);
}

inline bool nearInt(double v, double eps) { return std::fabs(v - std::round(v)) < eps; }

// ---- drawing: prepared draws, run row by row ----------------------------------------------

// Per texel row, the longest run of opaque texels (inclusive; first > last: none), and whether
// every texel is the same. Kept with the texture for the version it was found in: draws under an
// opaque run need not be drawn, and a texture of one colour is drawn as a fill.
class OpaqueRuns final : public TextureResource {
 public:
  // Told apart from every other record this process makes (a frame's draws outlive textures).
  const unsigned long long id = ++made;
  static inline unsigned long long made = 0;
  unsigned version = 0;
  bool stale = true;  // drawn into since the scan (a canvas need not bump its version)
  // Canvases: one step for each time the backend drew into it, with the texels it touched.
  unsigned serial = 0;
  std::vector<std::pair<unsigned, ClipBox>> writes;
  std::vector<int16_t> first, last;
  // Per texel row, the longest run of opaque texels apart from first..last (the other side of a
  // hole or a gap), in the same form; it covers what lies under it as well. Empty where no row
  // has one of at least kSecondRun texels.
  static constexpr int kSecondRun = 16;
  std::vector<int16_t> first2, last2;
  // Per pair of texel rows (row y in pair y / 2), up to kShownRuns runs of texels that are not
  // clear (all four bytes zero) in either row, in order and inclusive, gaps of fewer than
  // kShownGap clear texels kept inside a run. Draws whose clear source leaves a pixel as it is
  // draw only these. Empty where no pair has clear texels at an end or a gap: nothing to leave
  // out. (Pairs, and 16-bit texel numbers, keep the record small next to the texture.)
  static constexpr int kShownRuns = 3, kShownGap = 32, kWidest = 32767;
  struct Shown {
    int16_t n = 0;
    int16_t a[kShownRuns], b[kShownRuns];
  };
  std::vector<Shown> shown;
  const Shown& shownRow(int y) const { return shown[static_cast<size_t>(y) >> 1]; }
  bool uniform = false;
  uint8_t pixel[4] = {0, 0, 0, 0};
  // Canvases: the step the record was found at, and sessions drawing into it still open.
  unsigned scannedSerial = 0;
  int open = 0;
  int width = -1;

  void wrote(const ClipBox& texels) {
    ++serial;
    writes.emplace_back(serial, texels);
    if (writes.size() > 64) writes.erase(writes.begin());
  }
  // The texels the backend drew in steps since+1 to upTo, if it still knows them all.
  bool writtenBetween(unsigned since, unsigned upTo, ClipBox& out) const {
    out = ClipBox();
    if (upTo == since) return true;
    if (writes.empty() || writes.front().first > since + 1) return false;
    bool any = false;
    for (const auto& [step, box] : writes) {
      if (step <= since || step > upTo || box.x0 >= box.x1 || box.y0 >= box.y1) continue;
      if (!any) out = box;
      out.x0 = std::min(out.x0, box.x0);
      out.y0 = std::min(out.y0, box.y0);
      out.x1 = std::max(out.x1, box.x1);
      out.y1 = std::max(out.y1, box.y1);
      any = true;
    }
    return true;
  }

  void scan(const PixelBuffer& pb) {
    uniform = pb.width > 0 && pb.height > 0;
    if (uniform) {
      std::memcpy(pixel, pb.rgba.data(), 4);
      for (size_t i = 4; i < pb.rgba.size() && uniform; i += 4) uniform = std::memcmp(&pb.rgba[i], pixel, 4) == 0;
    }
    first.assign(static_cast<size_t>(pb.height), 1);
    last.assign(static_cast<size_t>(pb.height), 0);
    first2.assign(static_cast<size_t>(pb.height), 1);
    last2.assign(static_cast<size_t>(pb.height), 0);
    shown.assign(pb.width <= kWidest ? (static_cast<size_t>(pb.height) + 1) / 2 : 0, Shown());
    secondSeen_ = false;
    if (!scanRows(pb, 0, pb.height)) {
      shown.clear();
      shown.shrink_to_fit();
    }
    if (!secondSeen_) {
      first2.clear();
      first2.shrink_to_fit();
      last2.clear();
      last2.shrink_to_fit();
    }
  }
  // Rows [y0, y1) again, after drawing into them; a texture of one colour may have become two,
  // one with nothing to leave out may now have some.
  void rescanRows(const PixelBuffer& pb, int y0, int y1) {
    if (uniform || shown.empty()) {
      scan(pb);
      return;
    }
    scanRows(pb, std::max(0, y0), std::min(pb.height, y1));
  }

 private:
  // True when some pair of rows has something to leave out.
  bool scanRows(const PixelBuffer& pb, int y0, int y1) {
    if (pb.width > kWidest) return false;  // no opaque runs either: the record cannot hold them
    for (int y = y0; y < y1; ++y) opaqueRun(pb.row(y), pb.width, y);
    bool any = false;
    for (int g = y0 / 2; g <= (y1 - 1) / 2 && 2 * g < pb.height; ++g) {
      const uint8_t* r0 = pb.row(2 * g);
      const uint8_t* r1 = 2 * g + 1 < pb.height ? pb.row(2 * g + 1) : r0;
      any = shownRuns(r0, r1, pb.width, g) || any;
    }
    return any;
  }
  // The row's two longest runs of opaque texels (a record without room for the second, one that
  // had none, keeps only the first: covering less is never wrong).
  void opaqueRun(const uint8_t* r, int w, int y) {
    int best = 0, bestAt = 0, next = 0, nextAt = 0;
    for (int x = 0; x < w;) {
      if (r[x * 4 + 3] != 255) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < w && r[x * 4 + 3] == 255) ++x;
      if (x - start > best) {
        next = best;
        nextAt = bestAt;
        best = x - start;
        bestAt = start;
      } else if (x - start > next) {
        next = x - start;
        nextAt = start;
      }
    }
    const size_t at = static_cast<size_t>(y);
    first[at] = static_cast<int16_t>(best > 0 ? bestAt : 1);
    last[at] = static_cast<int16_t>(best > 0 ? bestAt + best - 1 : 0);
    const bool second = next >= kSecondRun;
    secondSeen_ = secondSeen_ || second;
    if (!first2.empty()) {
      first2[at] = static_cast<int16_t>(second ? nextAt : 1);
      last2[at] = static_cast<int16_t>(second ? nextAt + next - 1 : 0);
    }
  }
  bool secondSeen_ = false;
  // The runs of pair `g` (rows r0 and r1); true when they leave something out.
  bool shownRuns(const uint8_t* r0, const uint8_t* r1, int w, int g) {
    auto clear = [&](int x) {
      return isZero32(r0 + static_cast<size_t>(x) * 4) && isZero32(r1 + static_cast<size_t>(x) * 4);
    };
    Shown s;
    for (int x = 0; x < w;) {
      while (x < w && clear(x)) ++x;
      if (x >= w) break;
      const int start = x;
      int end = x;
      for (; x < w && x - end <= kShownGap; ++x)
        if (!clear(x)) end = x;
      if (s.n == kShownRuns) {  // full: the narrowest gap (this one's included) closes
        int narrow = s.n - 1;
        int gap = start - s.b[s.n - 1];
        for (int k = 0; k + 1 < s.n; ++k)
          if (s.a[k + 1] - s.b[k] < gap) {
            gap = s.a[k + 1] - s.b[k];
            narrow = k;
          }
        if (narrow == s.n - 1) {
          s.b[s.n - 1] = static_cast<int16_t>(end);
          continue;
        }
        s.b[narrow] = s.b[narrow + 1];
        for (int k = narrow + 1; k + 1 < s.n; ++k) {
          s.a[k] = s.a[k + 1];
          s.b[k] = s.b[k + 1];
        }
        --s.n;
      }
      s.a[s.n] = static_cast<int16_t>(start);
      s.b[s.n] = static_cast<int16_t>(end);
      ++s.n;
    }
    if (!shown.empty()) shown[static_cast<size_t>(g)] = s;
    return s.n != 1 || s.a[0] > 0 || s.b[0] < w - 1;
  }
};

// The texture's opaque runs, found again when its pixels changed; null where another backend
// keeps its own data with the texture.
const OpaqueRuns* opaqueRunsOf(const Texture& t) {
  TextureResource* r = t.backendResource();
  auto* runs = dynamic_cast<OpaqueRuns*>(r);
  if (r != nullptr && runs == nullptr) return nullptr;
  if (runs == nullptr) {
    auto made = std::make_unique<OpaqueRuns>();
    runs = made.get();
    t.setBackendResource(std::move(made));
  }
  if (runs->stale || runs->version != t.version() || runs->first.size() != static_cast<size_t>(t.height())) {
    // A canvas the backend drew into since is looked at again only on the rows it drew.
    ClipBox rows;
    if (runs->version == t.version() && runs->open == 0 && runs->width == t.width() && runs->first.size() == static_cast<size_t>(t.height()) &&
        runs->writtenBetween(runs->scannedSerial, runs->serial, rows)) {
      if (rows.y0 < rows.y1) runs->rescanRows(t.pixels(), rows.y0, rows.y1);
    } else {
      runs->scan(t.pixels());
    }
    runs->width = t.width();
    runs->version = t.version();
    runs->scannedSerial = runs->serial;
    runs->stale = runs->open > 0;
  }
  return runs;
}

// Called when the backend writes into a canvas texture; `texels` what it touched (when known);
// `opened` +1 as a session drawing into it begins, -1 as it ends.
void forgetRuns(const RenderTarget& target, const ClipBox* texels = nullptr, int opened = 0) {
  if (target.kind() != RenderTarget::Kind::Canvas || target.texture() == nullptr) return;
  auto* runs = dynamic_cast<OpaqueRuns*>(target.texture()->backendResource());
  if (runs == nullptr) return;
  runs->stale = true;
  runs->open = std::max(0, runs->open + opened);
  if (texels != nullptr) runs->wrote(*texels);
}

// One texture draw or fill, with everything its rows need computed once.
struct Prepared {
  enum class Kind { Nearest, Bilinear, Fill } kind = Kind::Fill;
  DrawJob j;
  Mapping mp;
  NearestFn nearest = nullptr;
  BilinearFn bilinear = nullptr;
  FillFn fill = nullptr;
  double uc = 0, vc = 0;  // nearest: texel of the target's first pixel centre
  int iuc = 0, ivc = 0;   // nearest: floor(uc), floor(vc)
  int iux = 0, ivy = 0;   // nearest: texel step per pixel and per row
  bool uniform = false;   // every texel alike: drawn with the fill kernel, j.color the sample
  bool replaces = false;  // where its source pixel is opaque, the result ignores the destination
  bool keepsAlpha = false;  // an opaque destination stays opaque
  bool noop = false;        // touches no pixel (a clear texture)
  // Texel for pixel, left to right, unmodulated, once, premultiplied or alpha over: where the
  // texels are opaque the result is the texel itself.
  bool copiesOpaque = false;
  const OpaqueRuns* runs = nullptr;
  // Where a clear source leaves the destination as it is: the texture's record, whose clear
  // texels at the ends of each row are then not drawn.
  const OpaqueRuns* shown = nullptr;
  // The row span's x part, the same on every row of a quad that is not turned.
  bool fixedX = false, fixedXEmpty = false;
  int fixedXa = 0, fixedXb = 0;
  // Not sheared either: the rows it covers are one run [fixedYa, fixedYb), found once.
  bool fixedY = false;
  int fixedYa = 0, fixedYb = 0;
  RefPtr<Texture> texture;  // kept alive until drawn
  const OpaqueRuns* info = nullptr;  // the texture's record (content steps), if ours
  unsigned version = 0, serial = 0;  // the texture's content as drawn
};

// A prepared draw on one row: its pixels [xa, xb) and where its source starts at xa.
struct RowSpan {
  const Prepared* op = nullptr;
  int row = 0, xa = 0, xb = 0, iy = 0;
  int tx = 0;                  // nearest: the texel column at xa
  const uint8_t* t = nullptr;  // nearest: that texel
  int32_t u = 0, v = 0, du = 0, dv = 0;
};

// A bilinear row that is not turned reads two texel rows: pixels whose taps all fall on clear
// texels at the rows' ends are cut from [xa, xb) (r.u then moves with xa). False: none are left.
bool trimClearEnds(const Prepared& p, RowSpan& r, int& xa, int& xb) {
  const DrawJob& j = p.j;
  const int y0 = r.v >> 16;
  int lo = 1, hi = 0;  // texels not clear in either row, inside the clamp box
  for (const int ty : {clampi(y0, j.iy0, j.iy1), clampi(y0 + 1, j.iy0, j.iy1)}) {
    const OpaqueRuns::Shown& row = p.shown->shownRow(ty);
    if (row.n == 0) continue;
    const int a = std::max<int>(row.a[0], j.ix0), b = std::min<int>(row.b[row.n - 1], j.ix1);
    if (a > b) continue;
    if (lo > hi) {
      lo = a;
      hi = b;
    } else {
      lo = std::min(lo, a);
      hi = std::max(hi, b);
    }
  }
  if (lo > hi) return false;
  // Taps clamp to [ix0, ix1]: a pixel at texel x0 reads clamp(x0) and clamp(x0 + 1), which miss
  // [lo, hi] only when x0 + 1 < lo (and lo is past the box's left edge) or x0 > hi (and hi
  // short of its right edge).
  constexpr int64_t kFar = int64_t{1} << 40;
  const int64_t uLo = lo > j.ix0 ? (int64_t{lo} - 1) << 16 : -kFar;
  const int64_t uHi = hi < j.ix1 ? (int64_t{hi} + 1) << 16 : kFar;
  int64_t i0, i1;
  if (!pixelsWithU(r.u, r.du, xb - xa, uLo, uHi, i0, i1)) return true;
  if (i0 >= i1) return false;
  r.u = stepped(r.u, r.du, static_cast<int>(i0));
  xb = xa + static_cast<int>(i1);
  xa += static_cast<int>(i0);
  return true;
}

// A quad that is not turned covers the same pixels of every row it touches: that part of the
// span is found once (the same expression rowSpan() evaluates, whose y term is then zero).
void fixRowX(Prepared& p) {
  const Mapping& mp = p.mp;
  if (mp.sy != 0.0) return;
  p.fixedX = true;
  p.fixedXEmpty = !unitInterval(mp.s0 + mp.sy * 0.5 + mp.sx * 0.5, mp.sx, mp.x0, mp.x1, p.fixedXa, p.fixedXb);
  if (!(std::fabs(mp.tx) < 1e-12) || mp.y0 >= mp.y1) return;
  // Where t does not move along a row, a row is in when 0 <= t < 1 at its centre: the same
  // expression setupRow() would test. It never falls as y grows when ty >= 0 (each rounding
  // step keeps the order) and never rises when ty < 0, so the rows in are one run, and the
  // first row past each bound is found by halving.
  auto t = [&](int y) { return mp.t0 + mp.ty * (y + 0.5) + mp.tx * 0.5; };
  if (!std::isfinite(t(mp.y0)) || !std::isfinite(t(mp.y1 - 1))) return;
  auto firstWhere = [&](auto&& past) {  // the first y in [y0, y1) with past(t(y)), else y1
    int lo = mp.y0, hi = mp.y1;
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      if (past(t(mid))) hi = mid;
      else lo = mid + 1;
    }
    return lo;
  };
  if (mp.ty >= 0.0) {
    p.fixedYa = firstWhere([](double v) { return v >= 0.0; });
    p.fixedYb = firstWhere([](double v) { return v >= 1.0; });
  } else {
    p.fixedYa = firstWhere([](double v) { return v < 1.0; });
    p.fixedYb = firstWhere([](double v) { return v < 0.0; });
  }
  p.fixedY = true;
}

bool setupRow(const Prepared& p, int y, RowSpan& r) {
  int xa, xb;
  if (p.fixedX) {
    // The x part is the same on every row; the row is in or out by the y part alone.
    const Mapping& mp = p.mp;
    int b0, b1;
    if (p.fixedXEmpty) return false;
    if (p.fixedY) {
      if (y < p.fixedYa || y >= p.fixedYb) return false;
      xa = p.fixedXa;
      xb = p.fixedXb;
    } else {
      if (!unitInterval(mp.t0 + mp.ty * (y + 0.5) + mp.tx * 0.5, mp.tx, p.fixedXa, p.fixedXb, b0, b1)) return false;
      xa = b0;
      xb = b1;
    }
  } else if (!rowSpan(p.mp, y, xa, xb)) {
    return false;
  }
  r.op = &p;
  if (p.kind == Prepared::Kind::Nearest) {
    const DrawJob& j = p.j;
    const int iy = p.ivc + p.ivy * y;
    if (iy < j.iy0 || iy > j.iy1) return false;
    // Cuts [xa, xb) to the pixels whose texels lie in [lo, hi]; false when none do.
    int tFirst = p.iuc + p.iux * xa;
    auto keepTexels = [&](int lo, int hi) {
      if (p.iux > 0) {
        if (tFirst < lo) { xa += lo - tFirst; tFirst = lo; }
        xb = std::min(xb, xa + (hi - tFirst) + 1);
      } else {
        if (tFirst > hi) { xa += tFirst - hi; tFirst = hi; }
        xb = std::min(xb, xa + (tFirst - lo) + 1);
      }
      return xa < xb;
    };
    // Inside the clamp box (guards against rounding at the quad's edges).
    if (!keepTexels(j.ix0, j.ix1)) return false;
    if (p.shown != nullptr) {  // only the texels from the row's first to its last that are not clear
      const OpaqueRuns::Shown& row = p.shown->shownRow(iy);
      if (row.n == 0) return false;
      const int sf = std::max<int>(row.a[0], j.ix0), sl = std::min<int>(row.b[row.n - 1], j.ix1);
      if (sf > sl || !keepTexels(sf, sl)) return false;
    }
    r.iy = iy;
    r.tx = tFirst;
    r.t = j.pix + static_cast<size_t>(iy) * j.stride + static_cast<size_t>(tFirst) * 4;
  } else if (p.kind == Prepared::Kind::Bilinear) {
    const Mapping& mp = p.mp;
    const double yc = y + 0.5, xc = xa + 0.5;
    r.u = toFixed(mp.u0 + mp.ux * xc + mp.uy * yc - 0.5);
    r.v = toFixed(mp.v0 + mp.vx * xc + mp.vy * yc - 0.5);
    r.du = toFixed(mp.ux);
    r.dv = toFixed(mp.vx);
    if (p.shown != nullptr && r.dv == 0 && !trimClearEnds(p, r, xa, xb)) return false;
  }
  r.xa = xa;
  r.xb = xb;
  return true;
}

// Draws pixels [x0, x1) of a span (inside [xa, xb)): exactly what drawing the whole span gives there.
void runSpan(const RowSpan& r, uint8_t* row, int x0, int x1) {
  const Prepared& p = *r.op;
  const int k = x0 - r.xa;
  uint8_t* d = row + static_cast<size_t>(x0) * 4;
  if (p.uniform) {  // every sample is the one texel (bilinear weights sum to one exactly)
    p.fill(p.j, d, x1 - x0);
    return;
  }
  switch (p.kind) {
    case Prepared::Kind::Fill: p.fill(p.j, d, x1 - x0); break;
    case Prepared::Kind::Nearest: {
      const uint8_t* t = r.t + static_cast<ptrdiff_t>(k) * p.iux * 4;
      if (p.copiesOpaque) {
        // Texels of the row's opaque run are the result as they are: copied; the rest blended.
        const int t0 = r.tx + k;
        const int a = std::max<int>(p.runs->first[static_cast<size_t>(r.iy)], t0) - t0;
        const int b = std::min<int>(p.runs->last[static_cast<size_t>(r.iy)], t0 + (x1 - x0) - 1) - t0 + 1;
        if (a < b && b - a >= 16) {
          if (a > 0) p.nearest(p.j, t, 1, d, a);
          std::memcpy(d + static_cast<size_t>(a) * 4, t + static_cast<size_t>(a) * 4, static_cast<size_t>(b - a) * 4);
          if (b < x1 - x0) p.nearest(p.j, t + static_cast<size_t>(b) * 4, 1, d + static_cast<size_t>(b) * 4, x1 - x0 - b);
          break;
        }
      }
      p.nearest(p.j, t, p.iux, d, x1 - x0);
      break;
    }
    case Prepared::Kind::Bilinear:
      p.bilinear(p.j, stepped(r.u, r.du, k), stepped(r.v, r.dv, k), r.du, r.dv, d, x1 - x0);
      break;
  }
}

// Asks for the first K cache lines of [p, p + n), or all of them when fewer. A fixed count keeps
// out the branches on each piece's length, which cost warm frames more than the lines past the
// K-th save cold ones. The compiler may delete a loop whose only effect is prefetching (it may
// assume that such a loop ends and does nothing): the empty asm keeps these.
template <int K, bool ForWriting>
GM_ALWAYS_INLINE void prefetchLines(const uint8_t* p, size_t n) {
  const uintptr_t first = reinterpret_cast<uintptr_t>(p) & ~uintptr_t{63};
  const uintptr_t last = (reinterpret_cast<uintptr_t>(p) + n - 1) & ~uintptr_t{63};
  for (int k = 0; k < K; ++k) {
    const uintptr_t at = std::min(first + static_cast<uintptr_t>(k) * 64, last);
#if defined(__GNUC__)
    __builtin_prefetch(reinterpret_cast<const void*>(at), ForWriting ? 1 : 0);
#endif
  }
#if defined(__GNUC__)
  asm volatile("");
#endif
}

// Asks for the memory that drawing pixels [x0, x1) of a span reads and writes.
void prefetchPiece(const RowSpan& r, const uint8_t* row, int x0, int x1) {
  if (x0 >= x1) return;
  const Prepared& p = *r.op;
  const size_t n = static_cast<size_t>(x1 - x0);
  prefetchLines<8, true>(row + static_cast<size_t>(x0) * 4, n * 4);
  if (p.uniform) return;
  const DrawJob& j = p.j;
  if (p.kind == Prepared::Kind::Nearest) {
    const uint8_t* t = r.t + static_cast<ptrdiff_t>(x0 - r.xa) * p.iux * 4;
    prefetchLines<16, false>(p.iux > 0 ? t : t - (n - 1) * 4, n * 4);
  } else if (p.kind == Prepared::Kind::Bilinear && r.dv == 0) {
    const int32_t u0 = stepped(r.u, r.du, x0 - r.xa), u1 = stepped(r.u, r.du, x1 - 1 - r.xa);
    const int a = clampi(std::min(u0, u1) >> 16, j.ix0, j.ix1), b = clampi((std::max(u0, u1) >> 16) + 1, j.ix0, j.ix1);
    const int y0 = r.v >> 16;
    for (const int ty : {clampi(y0, j.iy0, j.iy1), clampi(y0 + 1, j.iy0, j.iy1)})
      prefetchLines<16, false>(j.pix + static_cast<size_t>(ty) * j.stride + static_cast<size_t>(a) * 4, static_cast<size_t>(b - a + 1) * 4);
  }
}

// The pixels [x0, x1) of a texel-for-pixel span that texels [a, b] (inclusive) of its row fall
// on, cut to the span.
void pixelsOfTexels(const RowSpan& r, int a, int b, int& x0, int& x1) {
  if (r.op->iux > 0) {
    x0 = r.xa + (a - r.tx);
    x1 = r.xa + (b - r.tx) + 1;
  } else {
    x0 = r.xa + (r.tx - b);
    x1 = r.xa + (r.tx - a) + 1;
  }
  x0 = std::max(x0, r.xa);
  x1 = std::min(x1, r.xb);
}

// Pixels of the span whose result is the source alone (opaque there): up to two intervals.
struct OpaqueParts {
  int n = 0;
  int a[2], b[2];
  void add(const RowSpan& r, int oa, int ob) {
    oa = std::max(oa, r.xa);
    ob = std::min(ob, r.xb);
    if (oa >= ob) return;
    a[n] = oa;
    b[n] = ob;
    ++n;
  }
};

OpaqueParts opaqueParts(const RowSpan& r) {
  OpaqueParts out;
  const Prepared& p = *r.op;
  if (!p.replaces) return out;
  if (p.kind == Prepared::Kind::Fill) {
    out.add(r, r.xa, r.xb);
    return out;
  }
  if (p.runs == nullptr) return out;
  const DrawJob& j = p.j;
  const OpaqueRuns& runs = *p.runs;
  auto runOf = [&](int ty, int& a, int& b) {
    a = std::max<int>(runs.first[static_cast<size_t>(ty)], j.ix0);
    b = std::min<int>(runs.last[static_cast<size_t>(ty)], j.ix1);
  };
  if (p.kind == Prepared::Kind::Nearest) {
    auto addTexels = [&](int a, int b) {  // texels [a, b] of the row, inclusive
      if (a > b) return;
      int x0, x1;
      pixelsOfTexels(r, a, b, x0, x1);
      out.add(r, x0, x1);
    };
    int a, b;
    runOf(r.iy, a, b);
    addTexels(a, b);
    if (!runs.first2.empty()) {
      const size_t at = static_cast<size_t>(r.iy);
      addTexels(std::max<int>(runs.first2[at], j.ix0), std::min<int>(runs.last2[at], j.ix1));
    }
  } else {
    if (r.dv != 0 || r.du == 0) return out;  // turned: left to be drawn
    const int y0 = r.v >> 16;
    if (y0 < j.iy0 || y0 + 1 > j.iy1) return out;
    int a0, b0, a1, b1;
    runOf(y0, a0, b0);
    runOf(y0 + 1, a1, b1);
    const int64_t A = std::max(a0, a1), B = std::min(b0, b1);  // both taps in [A, B]: x0 in [A, B - 1]
    if (A > B - 1) return out;
    int64_t i0, i1;  // opaque where A << 16 <= u_i < B << 16
    if (!pixelsWithU(r.u, r.du, r.xb - r.xa, A << 16, B << 16, i0, i1) || i0 >= i1) return out;
    out.add(r, r.xa + static_cast<int>(i0), r.xa + static_cast<int>(i1));
  }
  return out;
}

// Calls fn(x0, x1) for the pixels of the span that its texel row's runs of texels that are not
// clear fall on (the whole span where it has no such record or one run).
template <class Fn>
void eachShownPart(const RowSpan& r, Fn&& fn) {
  const Prepared& p = *r.op;
  if (p.kind != Prepared::Kind::Nearest || p.shown == nullptr) {
    fn(r.xa, r.xb);
    return;
  }
  const OpaqueRuns::Shown& row = p.shown->shownRow(r.iy);
  if (row.n <= 1) {
    fn(r.xa, r.xb);
    return;
  }
  for (int k = 0; k < row.n; ++k) {
    int x0, x1;
    pixelsOfTexels(r, row.a[k], row.b[k], x0, x1);
    if (x0 < x1) fn(x0, x1);
  }
}

// Disjoint sorted pixel intervals of a row already decided by draws above.
class Covered {
 public:
  void clear() { n_ = 0; }
  bool whole(int w) const { return n_ == 1 && iv_[0].a <= 0 && iv_[0].b >= w; }
  void add(int a, int b) {
    if (a >= b) return;
    // Intervals [i, k) touch or overlap [a, b) and become one with it (the rest are apart: each
    // starts after the one before ends).
    int i = 0;
    while (i < n_ && iv_[i].b < a) ++i;
    int k = i;
    while (k < n_ && iv_[k].a <= b) ++k;
    if (i < k) {
      a = std::min(a, iv_[i].a);
      b = std::max(b, iv_[k - 1].b);
    }
    const int removed = k - i;
    if (removed == 0) std::copy_backward(iv_ + i, iv_ + n_, iv_ + n_ + 1);
    else if (removed > 1) std::copy(iv_ + k, iv_ + n_, iv_ + i + 1);
    iv_[i] = Iv{a, b};
    n_ += 1 - removed;
    if (n_ > kMax) {  // forget the narrowest: less is skipped, nothing wrong is
      int narrow = 0;
      for (int m = 1; m < n_; ++m)
        if (iv_[m].b - iv_[m].a < iv_[narrow].b - iv_[narrow].a) narrow = m;
      for (int m = narrow; m + 1 < n_; ++m) iv_[m] = iv_[m + 1];
      --n_;
    }
  }
  // Calls fn(x0, x1) for the parts of [a, b) not covered.
  template <class Fn>
  void eachGap(int a, int b, Fn&& fn) const {
    int x = a;
    for (int i = 0; i < n_ && x < b; ++i) {
      const Iv& c = iv_[i];
      if (c.b <= x) continue;
      if (c.a >= b) break;
      if (c.a > x) fn(x, c.a);
      x = std::max(x, c.b);
    }
    if (x < b) fn(x, b);
  }

 private:
  struct Iv {
    int a = 0, b = 0;
  };
  static constexpr int kMax = 8;
  Iv iv_[kMax + 1] = {};
  int n_ = 0;
};

// Draws go into a list and are drawn together, row by row, when the context ends (or before
// anything else touches the target or a texture it drew): on each row, what lies under an opaque
// part of a later draw is not drawn at all. Every pixel that is drawn gets exactly the integers
// drawing everything in order would give it.
class CpuContext final : public RenderContext {
 public:
  explicit CpuContext(PixelBuffer& target) : target_(target) {
    ClipBox all;
    all.x1 = target.width;
    all.y1 = target.height;
    clips_.push_back(all);
  }
  ~CpuContext() override { flush(); }

  void drawTexture(const Texture& texture, const Rect& src, const Rect& quad, const Affine& toTarget,
                   const Color4F& modulate, BlendFunc blend) override {
    add(texture, src, quad, toTarget, modulate, blend, 1);
  }
  void drawTextureRepeated(const Texture& texture, const Rect& src, const Rect& quad,
                           const Affine& toTarget, const Color4F& modulate, BlendFunc blend,
                           int times) override {
    if (&texture.pixels() == &target_) {  // drawn into itself: each pass reads the last one's result
      for (int i = 0; i < times; ++i) add(texture, src, quad, toTarget, modulate, blend, 1);
    } else if (times > 0) {
      add(texture, src, quad, toTarget, modulate, blend, times);
    }
  }
  void fillRect(const Rect& quad, const Affine& toTarget, const Color4F& color,
                BlendFunc blend) override;
  void pushClip(const Rect& rect, const Affine& toTarget) override;
  void popClip() override {
    if (clips_.size() > 1) clips_.pop_back();
  }
  int targetWidth() const override { return target_.width; }
  int targetHeight() const override { return target_.height; }

  // The target's pixels, all of them, are to be `clearPixel` first (the frame's clear).
  void startWithClear(uint32_t clearPixel) {
    clear_ = true;
    clearPixel_ = clearPixel;
  }
  // As startWithClear(), for a target that is not the window: the session then writes it all.
  void startWithClearOfAll(uint32_t clearPixel) {
    startWithClear(clearPixel);
    grow(written_, ClipBox{0, 0, target_.width, target_.height});
  }
  // Whether everything drawn so far leaves opaque pixels opaque.
  bool keptAlpha() const { return keptAlpha_; }
  // Draws what is held; `ending` when the session ends (else something else needs the pixels).
  void flush(bool ending = false);
  // The draws held, before the session's only flush (frames compare them with the last frame's).
  const std::vector<Prepared>& held() const { return ops_; }
  bool flushedBefore() const { return flushedBefore_; }
  bool startsWithClear() const { return clear_; }
  uint32_t clearPixel() const { return clearPixel_; }
  // Only these boxes are drawn (the rest of the target keeps last frame's pixels); empty: all.
  void restrictTo(std::vector<ClipBox> boxes) { damage_ = std::move(boxes); }
  // Nothing held is drawn: the target has it all already.
  void dropAll() {
    ops_.clear();
    clear_ = false;
  }
  // What the session drew over, as a box of the target's pixels; and where it may have lowered
  // an alpha.
  const ClipBox& written() const { return written_; }
  const ClipBox& alphaLowered() const { return alphaLowered_; }

 private:
  bool targetUsable() const {
    return target_.width > 0 && target_.height > 0 &&
           target_.rgba.size() >= static_cast<size_t>(target_.width) * target_.height * 4;
  }
  // `repeats` passes of the same draw in one: each pixel is blended that many times.
  void add(const Texture& texture, const Rect& src, const Rect& quad, const Affine& toTarget,
           const Color4F& modulate, BlendFunc blend, int repeats);
  static void grow(ClipBox& into, const ClipBox& b) {
    if (into.x0 >= into.x1) {
      into = b;
    } else {
      into.x0 = std::min(into.x0, b.x0);
      into.y0 = std::min(into.y0, b.y0);
      into.x1 = std::max(into.x1, b.x1);
      into.y1 = std::max(into.y1, b.y1);
    }
  }
  void push(Prepared&& p) {
    keptAlpha_ = keptAlpha_ && p.keepsAlpha;
    const ClipBox b = p.mp.x0 < p.mp.x1 ? ClipBox{p.mp.x0, p.mp.y0, p.mp.x1, p.mp.y1} : ClipBox();
    grow(written_, b);
    if (!p.keepsAlpha) grow(alphaLowered_, b);
    ops_.push_back(std::move(p));
  }
  PixelBuffer& target_;
  std::vector<ClipBox> clips_;
  std::vector<Prepared> ops_;
  bool clear_ = false;
  uint32_t clearPixel_ = 0;
  bool keptAlpha_ = true;
  bool flushedBefore_ = false;
  std::vector<ClipBox> damage_;
  ClipBox written_, alphaLowered_;
  // Rows go in bands of this many.
  static constexpr int kBand = 32;
  struct Piece {
    int op, span, x0, x1;  // pixels [x0, x1) of spans[span], a row of ops_[op]
  };
  // One thread's working space for drawing a band, kept for the next.
  struct BandWork {
    std::vector<size_t> active;
    std::vector<RowSpan> spans;
    std::vector<Piece> pieces, sorted;
    std::vector<int> counts;
    std::vector<std::pair<int, int>> open;
  };
  // Draws rows [yStart, yStop) of what is held (flush() has put the draws in order_).
  void drawBand(BandWork& wk, int yStart, int yStop);
  std::vector<size_t> order_;
  std::vector<BandWork> work_;
};

// The threads a flush of about `pixels` pixels (its draws' boxes added up) shares its bands with,
// or null when the calling thread draws them all. A small flush (a stamp into a canvas) is not
// worth waking threads for.
WorkCrew* bandCrew(long long pixels) {
  constexpr long long kShared = 1 << 19;
  // Past a few threads the memory is the limit, not the drawing.
  constexpr int kMostWorkers = 3;
  const int threads = detail::g_threads;
  if (threads == 1 || (threads == 0 && pixels < kShared)) return nullptr;
  std::unique_ptr<WorkCrew>& crew = detail::g_crew;
  if (!crew)
    crew = std::make_unique<WorkCrew>(threads > 0 ? threads - 1
                                                  : std::min(kMostWorkers, detail::ImagePool::defaultWorkers()));
  return crew->workers() > 0 ? crew.get() : nullptr;
}

bool keepsAlpha(Mode m) { return m == Mode::PremulOver || m == Mode::Add || m == Mode::AddAlpha; }
bool replacesWhereOpaque(Mode m) { return m == Mode::PremulOver || m == Mode::AlphaOver || m == Mode::Erase; }

void CpuContext::add(const Texture& texture, const Rect& src, const Rect& quad,
                     const Affine& toTarget, const Color4F& modulate, BlendFunc blend, int repeats) {
  const PixelBuffer& pb = texture.pixels();
  if (!targetUsable() || pb.width <= 0 || pb.height <= 0 ||
      pb.rgba.size() < static_cast<size_t>(pb.width) * pb.height * 4)
    return;
  const bool intoItself = &pb == &target_;
  if (intoItself) flush();  // it reads what the draws before it leave
  const Mode mode = classify(blend);
  Prepared p;
  DrawJob& j = p.j;
  j.func = blend;
  j.repeats = repeats;
  const int ma = to256(modulate.a);
  j.mod[0] = to256(std::clamp(modulate.r, 0.0f, 1.0f) * (ma / 256.0f));
  j.mod[1] = to256(std::clamp(modulate.g, 0.0f, 1.0f) * (ma / 256.0f));
  j.mod[2] = to256(std::clamp(modulate.b, 0.0f, 1.0f) * (ma / 256.0f));
  j.mod[3] = ma;
  if (ma == 0 && zeroSourceIsNoop(blend)) return;
  const bool mod = !(j.mod[0] == 256 && j.mod[1] == 256 && j.mod[2] == 256 && j.mod[3] == 256);

  if (!finite(src.origin.x) || !finite(src.origin.y) || !finite(src.size.width) ||
      !finite(src.size.height) || src.size.width == 0.0f || src.size.height == 0.0f)
    return;
  const double sx0 = std::min(src.minX(), src.maxX()), sx1 = std::max(src.minX(), src.maxX());
  const double sy0 = std::min(src.minY(), src.maxY()), sy1 = std::max(src.minY(), src.maxY());
  j.ix0 = std::max(0, static_cast<int>(std::floor(sx0)));
  j.ix1 = std::min(pb.width - 1, static_cast<int>(std::ceil(sx1)) - 1);
  j.iy0 = std::max(0, static_cast<int>(std::floor(sy0)));
  j.iy1 = std::min(pb.height - 1, static_cast<int>(std::ceil(sy1)) - 1);
  if (j.ix0 > j.ix1 || j.iy0 > j.iy1) return;
  j.pix = pb.rgba.data();
  j.stride = pb.width * 4;

  Mapping& mp = p.mp;
  if (!buildMapping(quad, toTarget, target_.height, src, clips_.back(), mp)) return;

  const bool simd = detail::cpuRendererSimd();
  if (mod) pickTextureKernels<true>(mode, simd, p.nearest, p.bilinear);
  else pickTextureKernels<false>(mode, simd, p.nearest, p.bilinear);

  // Pixel centres on texel centres with a one-texel step: no filtering needed.
  p.uc = mp.u0 + 0.5 * mp.ux + 0.5 * mp.uy;
  p.vc = mp.v0 + 0.5 * mp.vx + 0.5 * mp.vy;
  p.iuc = static_cast<int>(std::clamp(std::floor(p.uc), -1e9, 1e9));
  p.ivc = static_cast<int>(std::clamp(std::floor(p.vc), -1e9, 1e9));
  const double eps = 1e-4;
  const bool integral = nearInt(mp.ux, eps) && nearInt(mp.uy, eps) && nearInt(mp.vx, eps) &&
                        nearInt(mp.vy, eps) && nearInt(p.uc - 0.5, 1e-3) && nearInt(p.vc - 0.5, 1e-3);
  // Only steps of -1, 0 and 1 matter here; a huge one must not wrap round to them through the
  // conversion (whose result would then depend on the width of long).
  auto step = [](double v) { return std::fabs(v) < 2.0 ? static_cast<int>(std::lround(v)) : 2; };
  p.iux = step(mp.ux);
  const int iuy = step(mp.uy);
  const int ivx = step(mp.vx);
  p.ivy = step(mp.vy);
  const bool rowCopy = integral && (p.iux == 1 || p.iux == -1) && ivx == 0 && iuy == 0 && (p.ivy == 1 || p.ivy == -1);
  p.kind = rowCopy ? Prepared::Kind::Nearest : Prepared::Kind::Bilinear;
  p.keepsAlpha = keepsAlpha(mode);
  // Only a full-strength source is opaque where its texels are.
  p.replaces = !intoItself && replacesWhereOpaque(mode) && ma == 256;
  const OpaqueRuns* info = intoItself ? nullptr : opaqueRunsOf(texture);
  if (p.replaces) p.runs = info;
  p.info = info;
  p.version = texture.version();
  p.serial = info != nullptr ? info->serial : 0;
  if (info != nullptr && info->uniform && repeats == 1) {
    p.uniform = true;
    for (int c = 0; c < 4; ++c) j.color[c] = mod ? (info->pixel[c] * j.mod[c]) >> 8 : info->pixel[c];
    const bool clear = j.color[0] == 0 && j.color[1] == 0 && j.color[2] == 0 && j.color[3] == 0;
    // A clear texture (an empty canvas layer) leaves every pixel as it is: the draw stays in the
    // list, so that frames still compare draw for draw, but touches no pixel.
    p.noop = clear && zeroSourceIsNoop(blend);  // left out of the rows when drawn
    p.fill = pickFillKernel(mode, simd);
  }
  if (info != nullptr && !info->shown.empty() && !p.uniform && zeroSourceIsNoop(blend)) p.shown = info;
  fixRowX(p);
  p.copiesOpaque = p.kind == Prepared::Kind::Nearest && p.runs != nullptr && !p.uniform && !mod &&
                   repeats == 1 && p.iux == 1 && (mode == Mode::PremulOver || mode == Mode::AlphaOver);
  p.texture = RefPtr<Texture>(const_cast<Texture*>(&texture));  // only read
  push(std::move(p));
  if (intoItself) flush();
}

void CpuContext::fillRect(const Rect& quad, const Affine& toTarget, const Color4F& color,
                          BlendFunc blend) {
  if (!targetUsable()) return;
  Prepared p;
  DrawJob& j = p.j;
  j.func = blend;
  j.color[0] = to8(color.r);
  j.color[1] = to8(color.g);
  j.color[2] = to8(color.b);
  j.color[3] = to8(color.a);
  const Mode mode = classify(blend);
  if (j.color[0] == 0 && j.color[1] == 0 && j.color[2] == 0 && j.color[3] == 0 &&
      zeroSourceIsNoop(blend))
    return;
  if (!buildMapping(quad, toTarget, target_.height, quad, clips_.back(), p.mp)) return;
  p.kind = Prepared::Kind::Fill;
  fixRowX(p);
  p.fill = pickFillKernel(mode, detail::cpuRendererSimd());
  p.keepsAlpha = keepsAlpha(mode);
  p.replaces = replacesWhereOpaque(mode) && j.color[3] == 255;
  push(std::move(p));
}

void CpuContext::flush(bool ending) {
  if (ops_.empty() && !clear_) return;
  if (!ending) flushedBefore_ = true;
  if (!targetUsable()) {
    ops_.clear();
    clear_ = false;
    return;
  }
  const int h = target_.height;
  // Draws by first row; on each row, the draws touching it in drawing order.
  order_.clear();
  for (size_t i = 0; i < ops_.size(); ++i)
    if (!ops_[i].noop) order_.push_back(i);
  std::stable_sort(order_.begin(), order_.end(),
                   [&](size_t a, size_t b) { return ops_[a].mp.y0 < ops_[b].mp.y0; });
  int yEnd = clear_ ? h : 0;
  for (const Prepared& p : ops_) yEnd = std::max(yEnd, p.mp.y1);
  const int yStart = clear_ || order_.empty() ? 0 : ops_[order_[0]].mp.y0;
  const int bands = yStart < yEnd ? (yEnd - yStart + kBand - 1) / kBand : 0;
  // Bands share no pixel, so they may be drawn at once on several threads, unless a draw reads
  // the target (its rows must then be drawn in order) or there is too little to share.
  long long pixels = clear_ ? static_cast<long long>(target_.width) * h : 0;
  bool readsTarget = false;
  for (const Prepared& p : ops_) {
    pixels += static_cast<long long>(std::max(0, p.mp.x1 - p.mp.x0)) * std::max(0, p.mp.y1 - p.mp.y0) * p.j.repeats;
    readsTarget = readsTarget || p.j.pix == target_.rgba.data();
  }
  WorkCrew* crew = readsTarget || bands < 2 ? nullptr : bandCrew(pixels);
  const int slots = crew != nullptr ? crew->workers() + 1 : 1;
  if (static_cast<int>(work_.size()) < slots) work_.resize(static_cast<size_t>(slots));
  auto band = [&](int slot, int b) {
    const int y0 = yStart + b * kBand;
    drawBand(work_[static_cast<size_t>(slot)], y0, std::min(yEnd, y0 + kBand));
  };
  if (crew != nullptr) {
    crew->run(bands, band);
  } else {
    for (int b = 0; b < bands; ++b) band(0, b);
  }
  ops_.clear();
  clear_ = false;
}

void CpuContext::drawBand(BandWork& wk, int yStart, int yStop) {
  const int w = target_.width;
  // The draws under way at the band's first row, in drawing order.
  std::vector<size_t>& active = wk.active;
  active.clear();
  size_t next = 0;
  for (; next < order_.size() && ops_[order_[next]].mp.y0 <= yStart; ++next)
    if (ops_[order_[next]].mp.y1 > yStart) active.push_back(order_[next]);
  std::sort(active.begin(), active.end());
  Covered covered;
  // Rows and columns outside the damage count as covered already: they keep their pixels.
  auto startRow = [&](int row) {
    covered.clear();
    if (damage_.empty()) return true;
    std::vector<std::pair<int, int>>& open = wk.open;
    open.clear();
    for (const ClipBox& b : damage_)
      if (row >= b.y0 && row < b.y1) open.emplace_back(b.x0, b.x1);
    if (open.empty()) return false;
    std::sort(open.begin(), open.end());
    int x = 0;
    for (const auto& [a, b] : open) {
      if (a > x) covered.add(x, a);
      x = std::max(x, b);
    }
    if (x < w) covered.add(x, w);
    return true;
  };
  // First, from the top of the stack down, what each draw shows on each row of the band once
  // the draws above it are done; then the band is drawn a draw at a time, so that each texture
  // is read in long runs.
  std::vector<RowSpan>& spans = wk.spans;
  std::vector<Piece>& pieces = wk.pieces;
  spans.clear();
  pieces.clear();
  for (int y = yStart; y < yStop; ++y) {
    while (next < order_.size() && ops_[order_[next]].mp.y0 <= y) {
      active.insert(std::lower_bound(active.begin(), active.end(), order_[next]), order_[next]);
      ++next;
    }
    active.erase(std::remove_if(active.begin(), active.end(), [&](size_t i) { return ops_[i].mp.y1 <= y; }),
                 active.end());
    if (active.empty() && !clear_) {
      if (next == order_.size()) break;
      // Nothing on the rows up to the next draw's first.
      y = std::min(yStop, ops_[order_[next]].mp.y0) - 1;
      continue;
    }
    if (!startRow(y)) continue;
    for (size_t k = active.size(); k-- > 0;) {
      RowSpan r;
      if (!setupRow(ops_[active[k]], y, r)) continue;
      r.row = y;
      const int s = static_cast<int>(spans.size());
      eachShownPart(r, [&](int a, int b) {
        covered.eachGap(a, b, [&](int x0, int x1) { pieces.push_back({static_cast<int>(active[k]), s, x0, x1}); });
      });
      spans.push_back(r);
      const OpaqueParts opaque = opaqueParts(r);
      for (int k2 = 0; k2 < opaque.n; ++k2) covered.add(opaque.a[k2], opaque.b[k2]);
      if (covered.whole(w)) break;
    }
    if (clear_) {
      uint8_t* row = target_.row(y);
      covered.eachGap(0, w, [&](int x0, int x1) {
        for (int x = x0; x < x1; ++x) std::memcpy(row + static_cast<size_t>(x) * 4, &clearPixel_, 4);
      });
    }
  }
  // The band's pieces in drawing order: by draw, then row (counting sort keeps rows in order).
  std::vector<int>& counts = wk.counts;
  std::vector<Piece>& sorted = wk.sorted;
  counts.assign(ops_.size() + 1, 0);
  for (const Piece& pc : pieces) ++counts[static_cast<size_t>(pc.op) + 1];
  for (size_t i = 1; i < counts.size(); ++i) counts[i] += counts[i - 1];
  sorted.resize(pieces.size());
  for (const Piece& pc : pieces) sorted[static_cast<size_t>(counts[static_cast<size_t>(pc.op)]++)] = pc;
  // Each piece is a row of another texture and target row than the one before, too short a
  // run for the processor to foresee: asking for the memory of the pieces a few ahead keeps it
  // from waiting on each in turn.
  constexpr size_t kAhead = 8;
  for (size_t q = 0; q < sorted.size(); ++q) {
    if (q + kAhead < sorted.size()) {
      const Piece& ahead = sorted[q + kAhead];
      const RowSpan& r = spans[static_cast<size_t>(ahead.span)];
      prefetchPiece(r, target_.row(r.row), ahead.x0, ahead.x1);
    }
    const Piece& pc = sorted[q];
    const RowSpan& r = spans[static_cast<size_t>(pc.span)];
    runSpan(r, target_.row(r.row), pc.x0, pc.x1);
  }
}

void CpuContext::pushClip(const Rect& rect, const Affine& toTarget) {
  clips_.push_back(detail::narrowClip(clips_.back(), rect, toTarget, target_.height));
}

// Copies the outgoing picture where the clockwise sweep from twelve o'clock has not yet passed.
void radialComposite(PixelBuffer& target, const PixelBuffer& outgoing, float progress) {
  const double turn = progress * 2.0 * M_PI;
  const double dx = std::sin(turn), dy = std::cos(turn);
  const bool pastHalf = progress > 0.5f;
  const double cx = target.width * 0.5, cy = target.height * 0.5;
  for (int row = 0; row < target.height; ++row) {
    const double py = (target.height - row - 0.5) - cy;  // y up
    uint8_t* dst = target.row(row);
    const uint8_t* src = outgoing.row(row);
    for (int x = 0; x < target.width; ++x) {
      const double px = x + 0.5 - cx;
      const bool rightHalf = px > 0.0 || (px == 0.0 && py > 0.0);
      const bool beforeHand = px * dy - py * dx < 0.0;
      const bool revealed = pastHalf ? (rightHalf || beforeHand) : (rightHalf && beforeHand);
      if (!revealed) std::memcpy(dst + x * 4, src + x * 4, 4);
    }
  }
}

// A clear colour as the pixel stored (premultiplied bytes).
uint32_t premultipliedPixel(const Color4F& color) {
  const int a = to8(color.a);
  const uint8_t px[4] = {static_cast<uint8_t>(div255(to8(color.r) * a)),
                         static_cast<uint8_t>(div255(to8(color.g) * a)),
                         static_cast<uint8_t>(div255(to8(color.b) * a)), static_cast<uint8_t>(a)};
  uint32_t v;
  std::memcpy(&v, px, 4);
  return v;
}

bool usable(const PixelBuffer& b) {
  return b.width > 0 && b.height > 0 && b.rgba.size() == static_cast<size_t>(b.width) * b.height * 4;
}

// ---- frames --------------------------------------------------------------------------------

// What one draw of a frame was, to tell what the next frame draws differently.
struct DrawnLook {
  // The prepared fields that decide the draw's pixels, compared byte for byte.
  struct Fields {
    int kind, uniform, mod[4], color[4], src, dst, repeats, ix0, ix1, iy0, iy1, stride, iux, ivy;
    int box[4];
    double map[12], uc, vc;
    const void* texture;
    const void* pixels;
  } fields;
  unsigned version = 0;
  // The texture's record: read only while the draw is the current frame's (the texture may go
  // once the frame is drawn); `id` tells a later texture at the same address apart.
  const OpaqueRuns* info = nullptr;
  unsigned long long id = 0;
  bool canvas = false;
  unsigned serial = 0;
  Mapping mp;
  ClipBox box;

  explicit DrawnLook(const Prepared& p) {
    std::memset(&fields, 0, sizeof fields);
    Fields& f = fields;
    f.kind = static_cast<int>(p.kind);
    f.uniform = p.uniform;
    for (int c = 0; c < 4; ++c) {
      f.mod[c] = p.j.mod[c];
      f.color[c] = p.j.color[c];
    }
    f.src = static_cast<int>(p.j.func.src);
    f.dst = static_cast<int>(p.j.func.dst);
    f.repeats = p.j.repeats;
    f.ix0 = p.j.ix0;
    f.ix1 = p.j.ix1;
    f.iy0 = p.j.iy0;
    f.iy1 = p.j.iy1;
    f.stride = p.j.stride;
    f.iux = p.iux;
    f.ivy = p.ivy;
    const Mapping& m = p.mp;
    const double map[12] = {m.s0, m.sx, m.sy, m.t0, m.tx, m.ty, m.u0, m.ux, m.uy, m.v0, m.vx, m.vy};
    std::memcpy(f.map, map, sizeof map);
    f.box[0] = m.x0;
    f.box[1] = m.y0;
    f.box[2] = m.x1;
    f.box[3] = m.y1;
    f.uc = p.uc;
    f.vc = p.vc;
    f.texture = p.texture.get();
    f.pixels = p.j.pix;
    version = p.version;
    info = p.info;
    id = p.info != nullptr ? p.info->id : 0;
    canvas = p.texture && p.texture->isCanvas();
    serial = p.serial;
    mp = m;
    box = ClipBox{m.x0, m.y0, m.x1, m.y1};
  }
  bool sameFields(const DrawnLook& o) const { return std::memcmp(&fields, &o.fields, sizeof fields) == 0; }
};

// Pixels whose samples may read the canvas texels `t` (a margin of one texel and one pixel).
ClipBox pixelsReading(const DrawnLook& d, const ClipBox& t) {
  const Mapping& m = d.mp;
  const double det = m.ux * m.vy - m.uy * m.vx;
  if (!(std::fabs(det) > 1e-12)) return d.box;
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  const double us[2] = {t.x0 - 1.0, t.x1 + 1.0}, vs[2] = {t.y0 - 1.0, t.y1 + 1.0};
  for (double u : us)
    for (double v : vs) {
      const double X = (m.vy * (u - m.u0) - m.uy * (v - m.v0)) / det;
      const double Y = (-m.vx * (u - m.u0) + m.ux * (v - m.v0)) / det;
      x0 = std::min(x0, X);
      x1 = std::max(x1, X);
      y0 = std::min(y0, Y);
      y1 = std::max(y1, Y);
    }
  auto clampi = [](double v) { return static_cast<int>(std::clamp(v, -1e6, 1e6)); };
  ClipBox b{clampi(std::floor(x0)) - 1, clampi(std::floor(y0)) - 1, clampi(std::ceil(x1)) + 1, clampi(std::ceil(y1)) + 1};
  b.x0 = std::max(b.x0, d.box.x0);
  b.y0 = std::max(b.y0, d.box.y0);
  b.x1 = std::min(b.x1, d.box.x1);
  b.y1 = std::min(b.y1, d.box.y1);
  return b;
}

long long area(const ClipBox& b) {
  return b.x0 < b.x1 && b.y0 < b.y1 ? static_cast<long long>(b.x1 - b.x0) * (b.y1 - b.y0) : 0;
}

ClipBox unite(const ClipBox& a, const ClipBox& b) {
  if (area(a) == 0) return b;
  if (area(b) == 0) return a;
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// The pixels where frame `now` can differ from frame `before` (same clear, same window), with
// the boxes `also`: up to four boxes, or false when that is most of the window anyway.
bool changedPixels(const std::vector<DrawnLook>& before, const std::vector<DrawnLook>& now, int w,
                   int h, const std::vector<ClipBox>& also, std::vector<ClipBox>& out) {
  std::vector<ClipBox> boxes = also;
  // Whether two draws give the same pixels but where a canvas they read was drawn into since
  // (`part`: those pixels, or empty).
  auto same = [&](const DrawnLook& a, const DrawnLook& b, ClipBox& part) {
    part = ClipBox();
    // A texture without a record of ours cannot be told from a later one at its address.
    if (!a.sameFields(b) || a.id != b.id || (b.fields.texture != nullptr && b.id == 0)) return false;
    if (a.serial == b.serial && a.version == b.version) return true;
    // A canvas is drawn into through the backend (each time a step, and maybe a version):
    // only the pixels reading what was drawn changed.
    ClipBox texels;
    if (b.info == nullptr || !b.canvas || b.serial < a.serial || b.version - a.version > b.serial - a.serial ||
        !b.info->writtenBetween(a.serial, b.serial, texels))
      return false;
    part = pixelsReading(b, texels);
    return true;
  };
  // Draws matched in order (a few skipped on either side where one came or went); whatever is
  // not matched changed where it lies.
  size_t i = 0, j = 0;
  ClipBox part;
  while (i < before.size() && j < now.size()) {
    if (same(before[i], now[j], part)) {
      boxes.push_back(part);
      ++i;
      ++j;
      continue;
    }
    bool resync = false;
    for (size_t d = 1; d <= 8 && !resync; ++d) {
      if (i + d < before.size() && same(before[i + d], now[j], part)) {
        for (size_t k = i; k < i + d; ++k) boxes.push_back(before[k].box);
        i += d;
        resync = true;
      } else if (j + d < now.size() && same(before[i], now[j + d], part)) {
        for (size_t k = j; k < j + d; ++k) boxes.push_back(now[k].box);
        j += d;
        resync = true;
      }
    }
    if (resync) continue;
    boxes.push_back(before[i++].box);
    boxes.push_back(now[j++].box);
  }
  for (; i < before.size(); ++i) boxes.push_back(before[i].box);
  for (; j < now.size(); ++j) boxes.push_back(now[j].box);
  boxes.erase(std::remove_if(boxes.begin(), boxes.end(), [](const ClipBox& b) { return area(b) == 0; }), boxes.end());
  if (boxes.size() > 64) {
    ClipBox all;
    for (const ClipBox& b : boxes) all = unite(all, b);
    boxes.assign(1, all);
  }
  // Overlapping boxes become one; then the pair that grows least, until four are left.
  auto meet = [](const ClipBox& p, const ClipBox& q) {
    return p.x0 < q.x1 && q.x0 < p.x1 && p.y0 < q.y1 && q.y0 < p.y1;
  };
  for (;;) {
    size_t bi = 0, bj = 0;
    bool found = false;
    for (size_t i = 0; i < boxes.size() && !found; ++i)
      for (size_t j = i + 1; j < boxes.size() && !found; ++j)
        if (meet(boxes[i], boxes[j])) {
          bi = i;
          bj = j;
          found = true;
        }
    if (!found) {
      if (boxes.size() <= 4) break;
      long long best = -1;
      for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j) {
          const long long growth = area(unite(boxes[i], boxes[j])) - area(boxes[i]) - area(boxes[j]);
          if (best < 0 || growth < best) {
            best = growth;
            bi = i;
            bj = j;
          }
        }
    }
    boxes[bi] = unite(boxes[bi], boxes[bj]);
    boxes.erase(boxes.begin() + static_cast<long>(bj));
  }
  long long total = 0;
  for (ClipBox& b : boxes) {
    b.x0 = std::max(b.x0, 0);
    b.y0 = std::max(b.y0, 0);
    b.x1 = std::min(b.x1, w);
    b.y1 = std::min(b.y1, h);
    total += area(b);
  }
  if (total * 2 > static_cast<long long>(w) * h) return false;
  out = std::move(boxes);
  return true;
}

// The window's pixels are the backend's own. Its clear waits for the frame's first drawing
// session (which then leaves out what that session covers); making it opaque is skipped when
// nothing drawn since an opaque clear can have lowered an alpha. A frame handed out is copied
// and the window keeps it: the next frame of one session is drawn only where its draws differ
// from this one's (a draw changed, moved, came or went; a canvas drawn into where it was).
class CpuBackend final : public RenderBackend {
 public:
  const char* name() const override { return "cpu"; }
  RenderContext& begin(const RenderTarget& target) override {
    flushAll();  // the new target may be a texture the open sessions drew
    forgetRuns(target, nullptr, 1);
    const bool window = target.kind() == RenderTarget::Kind::Window;
    if (window && ++frameSessions_ > 1) frameWhole_ = false;
    if (window && !clearPending_) kept_ = false;  // drawn over outside a frame: not the kept one
    stack_.push_back({std::make_unique<CpuContext>(pixelsOf(target)), target});
    if (window && clearPending_) {
      stack_.back().context->startWithClear(clearPixel_);
      clearPending_ = false;
    }
    return *stack_.back().context;
  }
  void end() override {
    if (stack_.empty()) return;
    Session s = std::move(stack_.back());
    stack_.pop_back();
    CpuContext& ctx = *s.context;
    const bool window = s.target.kind() == RenderTarget::Kind::Window;
    if (window && frameWhole_ && ctx.startsWithClear() && !ctx.flushedBefore()) {
      // The frame's one session: drawn only where it differs from the last frame kept.
      now_.clear();
      for (const Prepared& p : ctx.held()) now_.emplace_back(p);
      std::vector<ClipBox> boxes;
      damage_.clear();
      // Where the last frame may have lowered an alpha is drawn again: its opaque pass (if it
      // had one) is in the kept pixels there, and this frame may not get one.
      if (kept_ && keptClear_ == ctx.clearPixel() &&
          changedPixels(last_, now_, window_.width, window_.height, keptLowAlpha_, boxes)) {
        damage_ = boxes;
        if (boxes.empty()) ctx.dropAll();  // the same frame again: the window has it
        else ctx.restrictTo(std::move(boxes));
      }
      ctx.flush(true);
      // The window now holds this frame's drawing: the next frame is drawn over it.
      last_.swap(now_);
      now_.clear();
      keptClear_ = ctx.clearPixel();
      keptLowAlpha_.clear();
      if (!ctx.keptAlpha()) keptLowAlpha_.push_back(ctx.alphaLowered());
      uint8_t clearBytes[4];
      const uint32_t clearPixel = ctx.clearPixel();
      std::memcpy(clearBytes, &clearPixel, 4);
      kept_ = clearBytes[3] == 255;  // over a translucent clear every pixel's alpha is the pass's
    } else if (window) {
      frameWhole_ = false;
      kept_ = false;
    }
    ctx.flush(true);
    if (window && !ctx.keptAlpha()) {
      lowAlpha_.push_back(ctx.alphaLowered());
      if (lowAlpha_.size() > 16) lowAlphaAll_ = true;
    }
    if (s.target.kind() == RenderTarget::Kind::Canvas) forgetRuns(s.target, &ctx.written(), -1);
  }
  RenderContext& beginCleared(const RenderTarget& target, const Color4F& color) override {
    if (target.kind() == RenderTarget::Kind::Window) {  // the window's clear waits for its frame anyway
      clear(target, color);
      return begin(target);
    }
    RenderContext& ctx = begin(target);
    // Filled as the session's draws are drawn: only what they leave uncovered.
    static_cast<CpuContext&>(ctx).startWithClearOfAll(premultipliedPixel(color));
    return ctx;
  }
  void clear(const RenderTarget& target, const Color4F& color) override {
    flushAll();
    PixelBuffer& buf = pixelsOf(target);
    const ClipBox whole{0, 0, buf.width, buf.height};
    forgetRuns(target, &whole);
    const int a = to8(color.a);
    const uint32_t v = premultipliedPixel(color);
    if (target.kind() == RenderTarget::Kind::Window) {
      if (lowAlphaAll_) kept_ = false;  // the frame before may be translucent anywhere
      lowAlphaAll_ = a != 255;
      lowAlpha_.clear();
      // A new frame.
      frameSessions_ = 0;
      frameWhole_ = true;
      damage_.clear();
      if (!windowSessionOpen()) {
        clearPending_ = true;
        clearPixel_ = v;
        return;
      }
      frameWhole_ = false;
      kept_ = false;
    }
    const size_t n = buf.rgba.size() / 4;
    uint8_t* p = buf.rgba.data();
    for (size_t i = 0; i < n; ++i) std::memcpy(p + i * 4, &v, 4);
  }
  void radialWipe(const RenderTarget& target, const RenderTarget& outgoing, float progress) override {
    PixelBuffer& dst = settled(target);
    const ClipBox whole{0, 0, dst.width, dst.height};
    forgetRuns(target, &whole);
    const PixelBuffer& src = settled(outgoing);
    if (&dst == &src || !usable(dst) || src.width != dst.width || src.height != dst.height ||
        src.rgba.size() != dst.rgba.size())
      return;
    if (target.kind() == RenderTarget::Kind::Window) {
      lowAlphaAll_ = true;
      frameWhole_ = false;
      kept_ = false;
    }
    radialComposite(dst, src, progress);
  }
  void makeOpaque(const RenderTarget& target) override {
    PixelBuffer& buf = settled(target);
    const ClipBox whole{0, 0, buf.width, buf.height};
    forgetRuns(target, &whole);
    std::vector<ClipBox> boxes{whole};
    if (target.kind() == RenderTarget::Kind::Window) {
      // Only where something drawn since an opaque clear may have lowered an alpha.
      if (!lowAlphaAll_) boxes.swap(lowAlpha_);
      lowAlpha_.clear();
      lowAlphaAll_ = false;
    }
    for (const ClipBox& b : boxes)
      for (int y = std::max(0, b.y0); y < std::min(buf.height, b.y1); ++y) {
        uint8_t* p = buf.row(y);
        for (int x = std::max(0, b.x0); x < std::min(buf.width, b.x1); ++x) p[x * 4 + 3] = 255;
      }
  }
  bool readPixels(const RenderTarget& target, PixelBuffer& out) override {
    const PixelBuffer& buf = settled(target);
    if (&buf == &out) return usable(out);
    out = buf;
    stats_.readbackBytes += out.rgba.size();
    return usable(out);
  }
  // Only a read, as readPixels is: the window keeps its frame and what is known of it.
  bool lendFrame(const RenderTarget& target, const std::function<bool(const PixelBuffer&)>& use) override {
    const PixelBuffer& buf = settled(target);
    return usable(buf) && use(buf);
  }
  bool takeFrame(const RenderTarget& window, PixelBuffer& out) override {
    if (window.kind() != RenderTarget::Kind::Window) return readPixels(window, out);
    PixelBuffer& buf = settled(window);
    if (kept_ && frameWhole_ && frameSessions_ == 1 && !lowAlphaAll_ && lowAlpha_.empty()) {
      out = buf;  // the window keeps the frame to draw the next one over
    } else {
      std::swap(buf, out);
      kept_ = false;
      lowAlphaAll_ = true;
    }
    frameWhole_ = false;
    return usable(out);
  }

 private:
  struct Session {
    std::unique_ptr<CpuContext> context;
    RenderTarget target;
  };
  void flushAll() {
    for (Session& s : stack_) s.context->flush();
  }
  bool windowSessionOpen() const {
    return std::any_of(stack_.begin(), stack_.end(),
                       [](const Session& s) { return s.target.kind() == RenderTarget::Kind::Window; });
  }
  // The target's pixels with every drawing asked for so far done.
  PixelBuffer& settled(const RenderTarget& target) {
    flushAll();
    PixelBuffer& buf = pixelsOf(target);
    if (target.kind() == RenderTarget::Kind::Window && clearPending_) {
      clearPending_ = false;
      frameWhole_ = false;
      kept_ = false;
      const size_t n = buf.rgba.size() / 4;
      uint8_t* p = buf.rgba.data();
      for (size_t i = 0; i < n; ++i) std::memcpy(p + i * 4, &clearPixel_, 4);
    }
    return buf;
  }
  // The pixels a target names; the window's are the backend's own, sized on first use.
  PixelBuffer& pixelsOf(const RenderTarget& target) {
    switch (target.kind()) {
      case RenderTarget::Kind::Buffer: return *target.buffer();
      case RenderTarget::Kind::Canvas: {
        // A canvas another backend drew (and keeps elsewhere) starts here as a clear one.
        PixelBuffer& p = target.texture()->mutablePixels();
        if (!usable(p) && p.width > 0 && p.height > 0) p.resize(p.width, p.height);
        return p;
      }
      case RenderTarget::Kind::Window: break;
    }
    const int w = std::max(0, target.width()), h = std::max(0, target.height());
    if (window_.width != w || window_.height != h || !usable(window_)) {
      window_.resize(w, h);
      lowAlphaAll_ = true;
      kept_ = false;
    }
    return window_;
  }
  // A stack, so that a render texture can be drawn into while another target is being drawn.
  std::vector<Session> stack_;
  PixelBuffer window_;
  bool clearPending_ = false;
  uint32_t clearPixel_ = 0;
  // Where the window's alpha may be below opaque: everywhere, or in these boxes.
  bool lowAlphaAll_ = true;
  std::vector<ClipBox> lowAlpha_;
  // The frame being drawn: its window sessions, whether it is still one cleared session drawn
  // once, its draws, and where it was drawn (empty: everywhere).
  int frameSessions_ = 0;
  bool frameWhole_ = false;
  std::vector<DrawnLook> now_;
  std::vector<ClipBox> damage_;
  // The frame the window keeps.
  bool kept_ = false;
  uint32_t keptClear_ = 0;
  std::vector<ClipBox> keptLowAlpha_;
  std::vector<DrawnLook> last_;
};

}  // namespace

std::unique_ptr<RenderBackend> makeCpuRenderer() { return std::make_unique<CpuBackend>(); }

}  // namespace gm
