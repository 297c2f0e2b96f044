// Geometry of a quad: the mapping from target pixels to the quad's parameters and texels, its
// outline and the pixels of a row it covers, and the 16.16 fixed point the kernels step in. Pure
// functions of their arguments; knows nothing of pixels or kernels. Private to the CPU backend.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "glimmora/math.h"
#include "render/clip_box.h"
#include "render/quad_corners.h"

namespace gm {
namespace cpu {

using detail::ClipBox;

// A quad's outline as both backends rasterise it (render/quad_corners.h): its corners snapped to
// 1/16 pixel, rows counted from the top. A pixel is covered when its centre is inside every edge,
// a centre on an edge when that is a left edge or a top one. Decided in integers, so alike on
// every processor.
struct Outline {
  // Edge k: inside where a X + b Y + c + on > 0, X and Y the pixel centre in grid steps (y down);
  // `on` is 1 on a left or top edge (a centre on it is in), else 0.
  int64_t a[4] = {}, b[4] = {}, c[4] = {}, on[4] = {};
  // The edges that are neither vertical nor horizontal; the others are in the pixel box already.
  int sloped[4] = {}, slopedCount = 0;
  int64_t x[4] = {}, y[4] = {};  // the corners in grid steps, y down
};

// Maps target pixels (x to the right, y down from the top row; pixel centres at +0.5) to the
// quad's parameters s, t and to texel coordinates u, v (sampling); which pixels it covers is its
// outline's.
struct Mapping {
  double s0 = 0, sx = 0, sy = 0, t0 = 0, tx = 0, ty = 0;
  double u0 = 0, ux = 0, uy = 0, v0 = 0, vx = 0, vy = 0;
  Outline outline;
  // The pixels to scan, clipped, half-open: every covered pixel is inside, and on a quad whose
  // edges are all vertical or horizontal exactly the covered ones.
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

inline bool finite(double v) { return std::isfinite(v) && std::fabs(v) < 1e7; }

// The mapping of `quad` (node space, drawn through `m` into a target `targetH` pixels high) with
// `src` its texel rectangle, cut to `clip`; false when it covers no pixel or cannot be computed.
bool buildMapping(const Rect& quad, const Affine& m, int targetH, const Rect& src, const ClipBox& clip,
                  Mapping& mp);

inline int64_t floorDiv(int64_t n, int64_t d) {  // d > 0
  return n / d - (n % d != 0 && n < 0);
}
inline int64_t ceilDiv(int64_t n, int64_t d) { return -floorDiv(-n, d); }  // d > 0

// Narrows [lo, hi) to the whole pixels v (columns or rows) whose centres, 16 v + 8 in grid steps,
// pass an edge test g (16 v + 8) + k > 0 with g != 0 (k the rest of the edge's terms).
inline void keepInside(int64_t g, int64_t k, int64_t& lo, int64_t& hi) {
  const int64_t rest = 8 * g + k;  // 16 g v + rest > 0
  if (g > 0) lo = std::max(lo, floorDiv(-rest, 16 * g) + 1);
  else hi = std::min(hi, ceilDiv(rest, -16 * g));
}

// Pixel span [xa, xb) of row `y` (inside the pixel box) that the quad covers.
inline bool rowSpan(const Mapping& mp, int y, int& xa, int& xb) {
  const Outline& o = mp.outline;
  int64_t lo = mp.x0, hi = mp.x1;
  const int64_t yc = 16 * static_cast<int64_t>(y) + 8;
  for (int i = 0; i < o.slopedCount && lo < hi; ++i) {
    const int e = o.sloped[i];
    keepInside(o.a[e], o.b[e] * yc + o.c[e] + o.on[e], lo, hi);
  }
  xa = static_cast<int>(lo);
  xb = static_cast<int>(hi);
  return lo < hi;
}

// Pixels i in [0, n) of a row whose texel coordinate u + i du (16.16) lies in [lo, hi): [i0, i1).
// False when the coordinates are too far out to say (nothing is then assumed of the row).
inline bool pixelsWithU(int64_t u, int64_t du, int64_t n, int64_t lo, int64_t hi, int64_t& i0, int64_t& i1) {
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

}  // namespace cpu
}  // namespace gm
