// A prepared draw on one row: finding its span (the pixels it covers and where its source starts,
// its clear ends cut off), drawing a piece of the span with its kernel (an opaque run copied), and
// asking for the memory of a piece ahead and of a draw's records for a band. Per row and piece, so
// inline; included by the band drawing (cpu_context.cpp) alone. Writes only the target row it is
// given. Private to the CPU backend.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "render/cpu/prepared_draw.h"

#if GM_CPU_SIMD && defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace gm {
namespace cpu {

// A bilinear row that is not turned reads two texel rows: pixels whose taps all fall on clear
// texels at the rows' ends are cut from [xa, xb) (r.u then moves with xa). False: none are left.
inline bool trimClearEnds(const Prepared& p, RowSpan& r, int& xa, int& xb) {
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

inline bool setupRow(const Prepared& p, int y, RowSpan& r) {
  int xa, xb;
  if (!rowSpan(p.mp, y, xa, xb)) return false;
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

// Copies n texels (source and destination apart). An opaque run is a few hundred bytes to a few
// kilobytes. From about 2 KiB on, the C library's copy on x86-64 takes the string move
// instruction, with which the play area's whole list drew 7 to 9 % slower on this project's
// machines than with 16-byte moves whose stores never straddle a cache line; shorter runs and
// other processors keep the library's copy.
inline void copyTexels(uint8_t* d, const uint8_t* s, size_t n) {
#if GM_CPU_SIMD && defined(__x86_64__)
  const size_t bytes = n * 4;
  if (bytes < 2048) {
    std::memcpy(d, s, bytes);
    return;
  }
  // The first and last 16 bytes stored as they fall, the rest in stores that never straddle a
  // cache line (the rows' pieces start anywhere).
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + bytes - 16));
  size_t i = 16 - (reinterpret_cast<uintptr_t>(d) & 15);
  for (; i + 64 <= bytes; i += 64) {
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 16));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 32));
    const __m128i v3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 48));
    _mm_store_si128(reinterpret_cast<__m128i*>(d + i), v0);
    _mm_store_si128(reinterpret_cast<__m128i*>(d + i + 16), v1);
    _mm_store_si128(reinterpret_cast<__m128i*>(d + i + 32), v2);
    _mm_store_si128(reinterpret_cast<__m128i*>(d + i + 48), v3);
  }
  for (; i + 16 <= bytes; i += 16)
    _mm_store_si128(reinterpret_cast<__m128i*>(d + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), first);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d + bytes - 16), last);
#else
  std::memcpy(d, s, n * 4);
#endif
}

// Draws pixels [x0, x1) of a span (inside [xa, xb)): exactly what drawing the whole span gives there.
inline void runSpan(const RowSpan& r, uint8_t* row, int x0, int x1) {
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
          copyTexels(d + static_cast<size_t>(a) * 4, t + static_cast<size_t>(a) * 4, static_cast<size_t>(b - a));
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

// The lines asked for at a piece's start: the processor's own prefetching follows a piece once
// it runs. 8 of each texel row and 4 of the target row gave the same cold lists as 16 and 8 and
// warm ones 2 to 4 % faster (the play area's list, measured against each other).
constexpr int kTexelLines = 8, kTargetLines = 4;

// Asks for the memory that drawing pixels [x0, x1) of a span reads and writes.
inline void prefetchPiece(const RowSpan& r, const uint8_t* row, int x0, int x1) {
  if (x0 >= x1) return;
  const Prepared& p = *r.op;
  const size_t n = static_cast<size_t>(x1 - x0);
  prefetchLines<kTargetLines, true>(row + static_cast<size_t>(x0) * 4, n * 4);
  if (p.uniform) return;
  const DrawJob& j = p.j;
  if (p.kind == Prepared::Kind::Nearest) {
    const uint8_t* t = r.t + static_cast<ptrdiff_t>(x0 - r.xa) * p.iux * 4;
    prefetchLines<kTexelLines, false>(p.iux > 0 ? t : t - (n - 1) * 4, n * 4);
  } else if (p.kind == Prepared::Kind::Bilinear && r.dv == 0) {
    const int32_t u0 = stepped(r.u, r.du, x0 - r.xa), u1 = stepped(r.u, r.du, x1 - 1 - r.xa);
    const int a = clampi(std::min(u0, u1) >> 16, j.ix0, j.ix1), b = clampi((std::max(u0, u1) >> 16) + 1, j.ix0, j.ix1);
    const int y0 = r.v >> 16;
    for (const int ty : {clampi(y0, j.iy0, j.iy1), clampi(y0 + 1, j.iy0, j.iy1)})
      prefetchLines<kTexelLines, false>(j.pix + static_cast<size_t>(ty) * j.stride + static_cast<size_t>(a) * 4, static_cast<size_t>(b - a + 1) * 4);
  }
}

// Asks for the parts of a texel-for-pixel draw's records that laying out rows [y0, y1) reads:
// a band's rows of one draw are a few lines of each, not yet in the cache when the draw's turn
// comes (the frame's texels have gone through it since).
inline void prefetchRecords(const Prepared& p, int y0, int y1) {
  if (p.kind != Prepared::Kind::Nearest || y0 >= y1) return;
  const DrawJob& j = p.j;
  int a = p.ivc + p.ivy * y0, b = p.ivc + p.ivy * (y1 - 1);
  if (a > b) std::swap(a, b);
  a = std::max(a, j.iy0);
  b = std::min(b, j.iy1);
  if (a > b) return;
  const size_t n = static_cast<size_t>(b - a + 1);
  if (p.shown != nullptr)
    prefetchLines<5, false>(reinterpret_cast<const uint8_t*>(&p.shown->shownRow(a)), (n / 2 + 1) * sizeof(OpaqueRuns::Shown));
  if (p.runs != nullptr) {
    const OpaqueRuns& runs = *p.runs;
    prefetchLines<2, false>(reinterpret_cast<const uint8_t*>(&runs.first[static_cast<size_t>(a)]), n * 2);
    prefetchLines<2, false>(reinterpret_cast<const uint8_t*>(&runs.last[static_cast<size_t>(a)]), n * 2);
    if (!runs.first2.empty()) {
      prefetchLines<2, false>(reinterpret_cast<const uint8_t*>(&runs.first2[static_cast<size_t>(a)]), n * 2);
      prefetchLines<2, false>(reinterpret_cast<const uint8_t*>(&runs.last2[static_cast<size_t>(a)]), n * 2);
    }
  }
}

}  // namespace cpu
}  // namespace gm
