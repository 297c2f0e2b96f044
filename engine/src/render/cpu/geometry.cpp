// Building a quad's mapping (once a draw; the per-row steps are inline in geometry.h).
#include "render/cpu/geometry.h"

#include <algorithm>

namespace gm {
namespace cpu {

bool buildMapping(const Rect& quad, const Affine& m, int targetH, const Rect& src, const ClipBox& clip,
                  Mapping& mp) {
  const double vals[] = {m.a, m.b, m.c, m.d, m.tx, m.ty, quad.origin.x, quad.origin.y,
                         quad.size.width, quad.size.height, src.origin.x, src.origin.y,
                         src.size.width, src.size.height};
  for (double v : vals)
    if (!finite(v)) return false;
  if (quad.size.width == 0.0f || quad.size.height == 0.0f) return false;
  // Node space -> pixels with y down: X = a qx + c qy + tx, Y = H - (b qx + d qy + ty).
  const double m00 = m.a, m01 = m.c, m10 = -static_cast<double>(m.b), m11 = -static_cast<double>(m.d);
  const double ox = m.tx, oy = targetH - static_cast<double>(m.ty);
  const double det = m00 * m11 - m01 * m10;
  if (std::fabs(det) < 1e-12) return false;
  const double i00 = m11 / det, i01 = -m01 / det, i10 = -m10 / det, i11 = m00 / det;
  const double qx0 = -(i00 * ox + i01 * oy), qy0 = -(i10 * ox + i11 * oy);
  const double qw = quad.size.width, qh = quad.size.height;
  mp.s0 = (qx0 - quad.origin.x) / qw;
  mp.sx = i00 / qw;
  mp.sy = i01 / qw;
  mp.t0 = (qy0 - quad.origin.y) / qh;
  mp.tx = i10 / qh;
  mp.ty = i11 / qh;
  const double sw = src.size.width, sh = src.size.height;
  mp.u0 = src.origin.x + sw * mp.s0;
  mp.ux = sw * mp.sx;
  mp.uy = sw * mp.sy;
  mp.v0 = src.origin.y + sh - sh * mp.t0;
  mp.vx = -sh * mp.tx;
  mp.vy = -sh * mp.ty;
  // The outline: corners snapped as every backend snaps them, rows from the top.
  Outline& o = mp.outline;
  int64_t yUp[4];
  detail::snappedCorners(quad, m, o.x, yUp);
  const int64_t height = static_cast<int64_t>(targetH) * detail::kSubpixels;
  for (int k = 0; k < 4; ++k) o.y[k] = height - yUp[k];
  int64_t area = 0;  // twice the signed area
  for (int k = 0; k < 4; ++k) area += o.x[k] * o.y[(k + 1) % 4] - o.x[(k + 1) % 4] * o.y[k];
  if (area == 0) return false;  // no inside at all (the GPU draws nothing either)
  const int64_t sense = area > 0 ? 1 : -1;
  int64_t x0 = o.x[0], x1 = o.x[0], y0 = o.y[0], y1 = o.y[0];
  for (int k = 1; k < 4; ++k) {
    x0 = std::min(x0, o.x[k]);
    x1 = std::max(x1, o.x[k]);
    y0 = std::min(y0, o.y[k]);
    y1 = std::max(y1, o.y[k]);
  }
  // Every covered centre lies inside the corners' box: columns [floor(x0), ceil(x1)) in pixels.
  int64_t xLo = std::max<int64_t>(clip.x0, floorDiv(x0, detail::kSubpixels));
  int64_t xHi = std::min<int64_t>(clip.x1, ceilDiv(x1, detail::kSubpixels));
  int64_t yLo = std::max<int64_t>(clip.y0, floorDiv(y0, detail::kSubpixels));
  int64_t yHi = std::min<int64_t>(clip.y1, ceilDiv(y1, detail::kSubpixels));
  o.slopedCount = 0;
  for (int k = 0; k < 4; ++k) {
    const int n = (k + 1) % 4;
    const int64_t dx = o.x[n] - o.x[k], dy = o.y[n] - o.y[k];
    // Inside where the cross product of the edge and the centre's offset has the area's sign.
    o.a[k] = -sense * dy;
    o.b[k] = sense * dx;
    o.c[k] = sense * (dy * o.x[k] - dx * o.y[k]);
    // A centre on the edge: in when nudged right (a left edge), or, along a horizontal edge,
    // nudged down (a top edge).
    o.on[k] = o.a[k] > 0 || (o.a[k] == 0 && o.b[k] > 0) ? 1 : 0;
    if (dx == 0 && dy == 0) {
      o.a[k] = o.b[k] = 0;
      o.c[k] = 1;  // two corners in one place: no edge, nothing left out
    } else if (o.b[k] == 0) {
      keepInside(o.a[k], o.c[k] + o.on[k], xLo, xHi);  // vertical: the same columns on every row
    } else if (o.a[k] == 0) {
      keepInside(o.b[k], o.c[k] + o.on[k], yLo, yHi);  // horizontal: the same rows throughout
    } else {
      o.sloped[o.slopedCount++] = k;
    }
  }
  mp.x0 = static_cast<int>(xLo);
  mp.x1 = static_cast<int>(std::max(xLo, xHi));
  mp.y0 = static_cast<int>(yLo);
  mp.y1 = static_cast<int>(std::max(yLo, yHi));
  return mp.x0 < mp.x1 && mp.y0 < mp.y1;
}

}  // namespace cpu
}  // namespace gm
