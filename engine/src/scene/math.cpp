// Geometry helpers that need more than a line: transformed boxes and GL blend numbers.
#include "glimmora/math.h"

#include <algorithm>

namespace gm {

Rect Affine::applyToRect(const Rect& r) const {
  // All four corners are needed because a rotation can make any of them the extreme one. A 2 x 1
  // box at the origin turned 90 degrees clockwise spans x 0 to 1 and y -2 to 0.
  const Vec2 p[4] = {apply(Vec2(r.minX(), r.minY())), apply(Vec2(r.maxX(), r.minY())),
                     apply(Vec2(r.minX(), r.maxY())), apply(Vec2(r.maxX(), r.maxY()))};
  float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
  for (const Vec2& q : p) {
    x0 = std::min(x0, q.x);
    x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y);
    y1 = std::max(y1, q.y);
  }
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

namespace {
bool knownFactor(int gl) {
  switch (gl) {
    case 0: case 1: case 0x0300: case 0x0301: case 0x0302: case 0x0303:
    case 0x0304: case 0x0305: case 0x0306: case 0x0307:
      return true;
    default:
      return false;
  }
}
}  // namespace

BlendFunc BlendFunc::fromGL(int src, int dst) {
  // One unknown number replaces the whole pair, so a valid factor is never combined with half of
  // the default.
  if (!knownFactor(src) || !knownFactor(dst)) return premultiplied();
  return {static_cast<BlendFactor>(src), static_cast<BlendFactor>(dst)};
}

}  // namespace gm
