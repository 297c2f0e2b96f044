// The SSE2 kernels: two or four pixels at a time in 16-bit lanes, the scalar kernels' integers.
// Included by kernels.cpp alone (and by kernels_avx2.h, whose rows end in these); reads the
// DrawJob and texels, writes the row it is given.
#pragma once

#include "render/cpu/kernels.h"
#include "render/cpu/kernels_scalar.h"

#if GM_CPU_SIMD
#include <emmintrin.h>
#endif

namespace gm {
namespace cpu {

#if GM_CPU_SIMD
// div255() in 16-bit lanes, x <= 65025: with t = x + 128, (t + (t >> 8)) >> 8 is (t * 257) >> 16
// for every t below 65536, one unsigned high multiply.
inline __m128i div255v(__m128i x) {
  return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(128)), _mm_set1_epi16(257));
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

}  // namespace cpu
}  // namespace gm
