// The AVX2 kernels of the commonest pair (premultiplied over): the scalar kernels' integers, eight
// pixels at a time, compiled for AVX2 function by function (the rest of the program is not) and
// chosen only where the processor has it. Rows they do not take (repeated draws, mirrored texel
// rows), bilinear pixels whose taps are clamped, and the ends of rows go to the SSE2 kernels with
// the upper register halves cleared. Included by kernels.cpp alone.
#pragma once

#include "render/cpu/kernels_sse2.h"

#if GM_CPU_WIDE
#include <immintrin.h>
#endif

namespace gm {
namespace cpu {

#if GM_CPU_WIDE
#define GM_WIDE __attribute__((target("avx2")))

// div255v(), sixteen lanes.
GM_WIDE inline __m256i div255w(__m256i x) {
  return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}

// SSE2 code that runs while the upper halves of the 256-bit registers hold data is several times
// slower on some processors, and stays so after returning (pixman's and zlib's too). The compiler
// clears them before a call but not before a tail call, so the wide kernels clear them before
// handing a row over to an SSE2 kernel.
GM_WIDE inline void leaveWide() { _mm256_zeroupper(); }

// Premultiplied over in 16-bit lanes (two pixels a 128-bit half); each pixel's alpha spread over
// its four lanes by one byte shuffle.
GM_WIDE inline __m256i overW(__m256i s, __m256i d) {
  const __m256i spread = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15,
                                          6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
  const __m256i a = _mm256_shuffle_epi8(s, spread);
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
  // Eight pixels; with `tail`, only the lanes of `lanes` (the others' texels read as clear, their
  // pixels neither read nor written).
  auto block = [&](const uint8_t* tt, uint8_t* out, bool tail, __m256i lanes) GM_WIDE {
    auto load = [&](const uint8_t* p) GM_WIDE {
      return tail ? _mm256_maskload_epi32(reinterpret_cast<const int*>(p), lanes)
                  : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    };
    auto store = [&](__m256i v) GM_WIDE {
      if (tail) _mm256_maskstore_epi32(reinterpret_cast<int*>(out), lanes, v);
      else _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), v);
    };
    const __m256i s = load(tt);
    if (_mm256_testz_si256(s, s)) return;  // nothing to add
    if (fullAlpha && _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(s, alphaMask), alphaMask)) == -1) {
      if (Mod) {
        const __m256i slo = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(s, zero), m), 8);
        const __m256i shi = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(s, zero), m), 8);
        store(_mm256_packus_epi16(slo, shi));
      } else {
        store(s);
      }
      return;
    }
    __m256i slo = _mm256_unpacklo_epi8(s, zero), shi = _mm256_unpackhi_epi8(s, zero);
    if (Mod) {
      slo = _mm256_srli_epi16(_mm256_mullo_epi16(slo, m), 8);
      shi = _mm256_srli_epi16(_mm256_mullo_epi16(shi, m), 8);
    }
    const __m256i dv = load(out);
    const __m256i lo = overW(slo, _mm256_unpacklo_epi8(dv, zero));
    const __m256i hi = overW(shi, _mm256_unpackhi_epi8(dv, zero));
    store(_mm256_packus_epi16(lo, hi));
  };
  int i = 0;
  for (; i + 8 <= n; i += 8) block(t + static_cast<size_t>(i) * 4, d + static_cast<size_t>(i) * 4, false, zero);
  if (i < n) {  // the last pixels through the same block, the lanes past the end masked off
    const __m256i lanes = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    block(t + static_cast<size_t>(i) * 4, d + static_cast<size_t>(i) * 4, true, lanes);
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

// The vertical step for pixels P (low half) and P + 4 (high half), as verticalW() gives it: with
// the row's own weights where it is not turned; on a turned row with each pixel's own, `wb`
// holding in each pixel's 32-bit lane the bytes (127 - fy, fy) twice, so that one multiply-add of
// the interleaved taps gives t * (127 - fy) + b * fy, and adding t the filter's t * (128 - fy) +
// b * fy (at most 32 640: neither step saturates).
template <bool Turned, bool Hi, int P>
GM_WIDE inline __m256i verticalPairW(__m256i t, __m256i b, __m256i wt, __m256i wb) {
  if constexpr (Turned) {
    const __m256i z = _mm256_setzero_si256();
    const __m256i w = _mm256_shuffle_epi32(wb, P * 0x55);
    const __m256i tb = Hi ? _mm256_unpackhi_epi8(t, b) : _mm256_unpacklo_epi8(t, b);
    const __m256i tt = Hi ? _mm256_unpackhi_epi8(t, z) : _mm256_unpacklo_epi8(t, z);
    const __m256i v = _mm256_add_epi16(_mm256_maddubs_epi16(tb, w), tt);
    return _mm256_unpacklo_epi16(v, _mm256_srli_si256(v, 8));
  } else {
    return verticalW<Hi>(t, b, wt, wb);
  }
}

// Horizontal step: pixel P's weights for the low lane, P + 4's for the high one (each half's
// 32-bit lane P of `wx`).
template <int P>
GM_WIDE inline __m256i horizontalW(__m256i lr, __m256i wx) {
  return _mm256_srai_epi32(_mm256_madd_epi16(lr, _mm256_shuffle_epi32(wx, P * 0x55)), 14);
}

// Eight bilinear pixels of premultiplied over. Lanes of the tap vectors hold pixels {0, 1, 4, 5}
// (`*A`) and {2, 3, 6, 7} (`*B`) as left|right texel pairs, the order in which a 32-byte
// destination unpacks into 16-bit lanes; `wx` holds each pixel's horizontal weights, `wt` and
// `wb` the vertical ones (see verticalPairW(); a turned row's are all in `wb`). The integers are
// bilinearSample()'s.
template <bool Mod, bool Turned>
GM_WIDE inline void bilinearOver8W(__m256i topA, __m256i topB, __m256i botA, __m256i botB,
                                   __m256i wt, __m256i wb, __m256i wx, __m256i m, bool fullAlpha, uint8_t* d) {
  const __m256i z = _mm256_setzero_si256();
  const __m256i any = _mm256_or_si256(_mm256_or_si256(topA, topB), _mm256_or_si256(botA, botB));
  if (_mm256_testz_si256(any, any)) return;  // every tap clear: no change
  __m256i sA = _mm256_packs_epi32(horizontalW<0>(verticalPairW<Turned, false, 0>(topA, botA, wt, wb), wx),
                                  horizontalW<1>(verticalPairW<Turned, true, 1>(topA, botA, wt, wb), wx));
  __m256i sB = _mm256_packs_epi32(horizontalW<2>(verticalPairW<Turned, false, 2>(topB, botB, wt, wb), wx),
                                  horizontalW<3>(verticalPairW<Turned, true, 3>(topB, botB, wt, wb), wx));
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

// Whether all `count` 16.16 coordinates from `c` stepping `dc` lie in [lo << 16, hi << 16): each
// pixel's two taps (texels c >> 16 and the next) inside the clamp box [lo, hi], no step wrapped.
inline bool unclampedRun(int32_t c, int32_t dc, int count, int lo, int hi) {
  const int64_t last = static_cast<int64_t>(c) + (count - 1) * static_cast<int64_t>(dc);
  const int64_t end = std::min(int64_t{hi} << 16, int64_t{INT32_MAX} + 1);  // also below 2^31
  return std::min<int64_t>(c, last) >= (int64_t{lo} << 16) && std::max<int64_t>(c, last) < end;
}

inline uint64_t texelPair(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

GM_WIDE inline __m256i pairsW(const uint64_t* q, int p0, int p1, int p2, int p3) {
  return _mm256_setr_epi64x(static_cast<long long>(q[p0]), static_cast<long long>(q[p1]),
                            static_cast<long long>(q[p2]), static_cast<long long>(q[p3]));
}

// Turned rows (both coordinates step): eight pixels a step, each with its texel pairs from its
// own two texel rows and its own weights. A row's pixels whose taps all lie inside the clamp box
// are one run (the box is convex, the row a straight line): the pixels before it, and from the
// first block of eight that leaves it on (the row's tail with them), go through the SSE2 kernel.
template <bool Mod>
GM_WIDE void bilinearTurnedOverRowW(const DrawJob& j, int32_t u, int32_t v, int32_t du, int32_t dv, uint8_t* d,
                                    int n) {
  // Texel offsets in 32 bits: a texture of 2 GiB or more (never one of ours) is drawn by SSE2.
  int i = static_cast<int64_t>(j.iy1) * j.stride <= INT32_MAX ? 0 : n;
  for (; i < n; ++i)
    if (unclampedRun(stepped(u, du, i), du, 1, j.ix0, j.ix1) && unclampedRun(stepped(v, dv, i), dv, 1, j.iy0, j.iy1)) break;
  if (i > 0) {
    leaveWide();
    bilinearRowV<Mode::PremulOver, Mod>(j, u, v, du, dv, d, i);
    u = stepped(u, du, i);
    v = stepped(v, dv, i);
    d += static_cast<size_t>(i) * 4;
  }
  const __m256i m = modVectorW(j);
  const bool fullAlpha = !Mod || j.mod[3] == 256;  // an opaque sample stays opaque
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i stepsU = _mm256_mullo_epi32(_mm256_set1_epi32(du), lane);
  const __m256i stepsV = _mm256_mullo_epi32(_mm256_set1_epi32(dv), lane);
  const __m256i stride = _mm256_set1_epi32(j.stride);
  const __m256i c127 = _mm256_set1_epi32(127), c128 = _mm256_set1_epi32(128);
  for (; i + 8 <= n && unclampedRun(u, du, 8, j.ix0, j.ix1) && unclampedRun(v, dv, 8, j.iy0, j.iy1);
       i += 8, d += 32, u = stepped(u, du, 8), v = stepped(v, dv, 8)) {
    const __m256i uu = _mm256_add_epi32(_mm256_set1_epi32(u), stepsU);
    const __m256i vv = _mm256_add_epi32(_mm256_set1_epi32(v), stepsV);
    alignas(32) int32_t at[8];  // each pixel's top left tap, in bytes from the first texel
    _mm256_store_si256(reinterpret_cast<__m256i*>(at),
                       _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(vv, 16), stride),
                                        _mm256_slli_epi32(_mm256_srai_epi32(uu, 16), 2)));
    uint64_t t[8], b[8];
    for (int k = 0; k < 8; ++k) {
      t[k] = texelPair(j.pix + at[k]);
      b[k] = texelPair(j.pix + at[k] + j.stride);
    }
    const __m256i fx = _mm256_and_si256(_mm256_srli_epi32(uu, 9), c127);
    const __m256i fy = _mm256_and_si256(_mm256_srli_epi32(vv, 9), c127);
    const __m256i wx = _mm256_or_si256(_mm256_slli_epi32(fx, 16), _mm256_sub_epi32(c128, fx));
    const __m256i wy16 = _mm256_or_si256(_mm256_slli_epi32(fy, 8), _mm256_sub_epi32(c127, fy));
    const __m256i wy = _mm256_or_si256(_mm256_slli_epi32(wy16, 16), wy16);
    bilinearOver8W<Mod, true>(pairsW(t, 0, 1, 4, 5), pairsW(t, 2, 3, 6, 7), pairsW(b, 0, 1, 4, 5),
                              pairsW(b, 2, 3, 6, 7), wy, wy, wx, m, fullAlpha, d);
  }
  leaveWide();
  if (i < n) bilinearRowV<Mode::PremulOver, Mod>(j, u, v, du, dv, d, n - i);
}

// Rows not turned: blocks of eight whose taps all lie inside the clamp box take the wide path;
// the others and the tail go through the SSE2 kernel, which gives every pixel the same integers.
// Turned rows go to the kernel above, repeated draws to the SSE2 one.
template <bool Mod>
GM_WIDE void bilinearOverRowW(const DrawJob& j, int32_t u, int32_t v, int32_t du, int32_t dv, uint8_t* d,
                              int n) {
  if (j.repeats != 1) {
    leaveWide();
    bilinearRowV<Mode::PremulOver, Mod>(j, u, v, du, dv, d, n);
    return;
  }
  if (dv != 0) {
    bilinearTurnedOverRowW<Mod>(j, u, v, du, dv, d, n);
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
    if (!unclampedRun(u, du, 8, j.ix0, j.ix1)) {  // a tap clamped: SSE2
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
      uint64_t t[8], b[8];
      for (int k = 0; k < 8; ++k) {
        const size_t x = static_cast<size_t>(stepped(u, du, k) >> 16) * 4;
        t[k] = texelPair(r0 + x);
        b[k] = texelPair(r1 + x);
      }
      topA = pairsW(t, 0, 1, 4, 5);
      topB = pairsW(t, 2, 3, 6, 7);
      botA = pairsW(b, 0, 1, 4, 5);
      botB = pairsW(b, 2, 3, 6, 7);
    }
    bilinearOver8W<Mod, false>(topA, topB, botA, botB, wt, wb, wx, m, fullAlpha, d);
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

}  // namespace cpu
}  // namespace gm
