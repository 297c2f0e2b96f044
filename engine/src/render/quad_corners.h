// Engine-private: where a quad's corners lie as every renderer backend rasterises them, so that
// the CPU reference and a GPU decide each edge alike. A GPU snaps vertices to its sub-pixel grid
// (GLES 2 promises at least 4 bits, 1/16 pixel; llvmpipe takes 8) and then decides exactly; the
// CPU used to decide in doubles, so an edge a hair from a pixel centre (117.4992) went one way on
// the CPU and the other on the GPU, a whole row at a time. Both backends now snap the corners to
// 1/16 pixel first: such a corner is exact on every grid of 4 bits or more (and in a float), so
// the GPU decides on the same numbers the CPU does. A pixel centre exactly on an edge is taken by
// left edges and by top ones (rows counted from the top), as GL's rasterisers do on a target
// stored top row first.
#pragma once

#include <cmath>
#include <cstdint>

#include "glimmora/math.h"

namespace gm {
namespace detail {

constexpr int kSubpixels = 16;  // grid steps a pixel

// A quad's corners in order as (s, t) in its rectangle: bottom-left, bottom-right, top-right,
// top-left (the GPU draws triangles 0 1 2 and 0 2 3).
constexpr double kCornerS[4] = {0, 1, 1, 0}, kCornerT[4] = {0, 0, 1, 1};

// Corner k of `quad` (node space) through `m`, in target pixels with y up, unsnapped.
inline void quadCorner(const Rect& quad, const Affine& m, int k, double& x, double& y) {
  const double qx = quad.origin.x + quad.size.width * kCornerS[k];
  const double qy = quad.origin.y + quad.size.height * kCornerT[k];
  x = m.a * qx + m.c * qy + m.tx;
  y = m.b * qx + m.d * qy + m.ty;
}

// A coordinate in target pixels to the nearest grid step (halves up), within +-2^24 pixels so that
// the CPU's edge arithmetic stays inside 64 bits (a corner that far off is off any target).
inline int64_t snapToGrid(double v) {
  constexpr double kFar = 16777216.0 * kSubpixels;
  const double g = std::floor(v * kSubpixels + 0.5);
  if (!(g > -kFar)) return static_cast<int64_t>(-kFar);  // NaN too
  if (g > kFar) return static_cast<int64_t>(kFar);
  return static_cast<int64_t>(g);
}

// The corners of `quad` through `m` snapped, in grid steps (1/16 pixel), y up.
inline void snappedCorners(const Rect& quad, const Affine& m, int64_t (&x)[4], int64_t (&y)[4]) {
  for (int k = 0; k < 4; ++k) {
    double cx, cy;
    quadCorner(quad, m, k, cx, cy);
    x[k] = snapToGrid(cx);
    y[k] = snapToGrid(cy);
  }
}

}  // namespace detail
}  // namespace gm
