// Geometry of a quad: the mapping from target pixels to the quad's parameters and texels, the
// pixels of a row it covers (pixel centres inside, decided in doubles), and the 16.16 fixed point
// the kernels step in. Pure functions of their arguments; knows nothing of pixels or kernels.
// Private to the CPU backend.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "glimmora/math.h"
#include "render/clip_box.h"

namespace gm {
namespace cpu {

using detail::ClipBox;

// Maps target pixels (x to the right, y down from the top row; pixel centres at +0.5) to the
// quad's parameters s, t in [0, 1) and to texel coordinates u, v.
struct Mapping {
  double s0 = 0, sx = 0, sy = 0, t0 = 0, tx = 0, ty = 0;
  double u0 = 0, ux = 0, uy = 0, v0 = 0, vx = 0, vy = 0;
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // pixel box to scan, clipped, half-open
};

inline bool finite(double v) { return std::isfinite(v) && std::fabs(v) < 1e7; }

// The mapping of `quad` (node space, drawn through `m` into a target `targetH` pixels high) with
// `src` its texel rectangle, cut to `clip`; false when it covers no pixel or cannot be computed.
bool buildMapping(const Rect& quad, const Affine& m, int targetH, const Rect& src, const ClipBox& clip,
                  Mapping& mp);

// Integers X in [lo, hi) with 0 <= a + k X < 1.
inline bool unitInterval(double a, double k, int lo, int hi, int& outLo, int& outHi) {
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
inline bool rowSpan(const Mapping& mp, int y, int& xa, int& xb) {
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
