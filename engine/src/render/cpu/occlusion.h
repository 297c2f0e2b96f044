// Occlusion on one row: the pixels of a span whose result is the source alone (so that nothing
// under them need be drawn), the parts of a span its texel row's shown runs fall on, and the
// intervals of a row already decided by the draws above. Per row, so inline; included by the
// band drawing (cpu_context.cpp) alone. Reads prepared draws and records; writes no pixel.
// Private to the CPU backend.
#pragma once

#include <algorithm>
#include <cstdint>

#include "render/cpu/prepared_draw.h"

namespace gm {
namespace cpu {

// The pixels [x0, x1) of a texel-for-pixel span that texels [a, b] (inclusive) of its row fall
// on, cut to the span.
inline void pixelsOfTexels(const RowSpan& r, int a, int b, int& x0, int& x1) {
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

inline OpaqueParts opaqueParts(const RowSpan& r) {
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
    int a, b;
  };
  static constexpr int kMax = 8;
  Iv iv_[kMax + 1];  // only the first n_ are ever read: left unset, a band's rows start cheaply
  int n_ = 0;
};

}  // namespace cpu
}  // namespace gm
