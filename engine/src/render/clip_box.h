// Engine-private: a clip (the list view's box) in target pixels, rounded the same way by every
// renderer backend, so that they clip the same rows and columns.
#pragma once

#include <algorithm>
#include <cmath>

#include "glimmora/math.h"

namespace gm {
namespace detail {

struct ClipBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // pixels, rows from the top, half-open
};

// `parent` narrowed to the box of `rect` mapped by `toTarget` into a target `height` pixels
// high; a box that cannot be computed (not finite) clips everything away.
inline ClipBox narrowClip(const ClipBox& parent, const Rect& rect, const Affine& toTarget, int height) {
  const Rect box = toTarget.applyToRect(rect);
  ClipBox c = parent;
  auto ok = [](double v) { return std::isfinite(v) && std::fabs(v) < 1e7; };
  auto px = [](double v) { return std::clamp(std::lround(v), -1000000L, 1000000L); };
  if (ok(box.minX()) && ok(box.maxX()) && ok(box.minY()) && ok(box.maxY())) {
    const long x0 = px(box.minX()), x1 = px(box.maxX());
    const long y0 = height - px(box.maxY()), y1 = height - px(box.minY());
    c.x0 = static_cast<int>(std::max<long>(c.x0, x0));
    c.x1 = static_cast<int>(std::min<long>(c.x1, x1));
    c.y0 = static_cast<int>(std::max<long>(c.y0, y0));
    c.y1 = static_cast<int>(std::min<long>(c.y1, y1));
  } else {
    c.x1 = c.x0;
  }
  if (c.x1 < c.x0) c.x1 = c.x0;
  if (c.y1 < c.y0) c.y1 = c.y0;
  return c;
}

}  // namespace detail
}  // namespace gm
