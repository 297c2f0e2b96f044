// The AVX2 kernels of the commonest pair (premultiplied over): the SSE2 arithmetic, eight pixels
// at a time, compiled for AVX2 function by function (the rest of the program is not) and chosen
// only where the processor has it. Rows they do not take, and the ends of rows, go to the SSE2
// kernels with the upper register halves cleared. Included by kernels.cpp alone.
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

}  // namespace cpu
}  // namespace gm
