// Building a quad's mapping (once a draw; the per-row steps are inline in geometry.h).
#include "render/cpu/geometry.h"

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
  // Pixel box of the corners.
  double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
  const double cx[4] = {quad.minX(), quad.maxX(), quad.minX(), quad.maxX()};
  const double cy[4] = {quad.minY(), quad.minY(), quad.maxY(), quad.maxY()};
  for (int k = 0; k < 4; ++k) {
    const double X = m00 * cx[k] + m01 * cy[k] + ox;
    const double Y = m10 * cx[k] + m11 * cy[k] + oy;
    minX = std::min(minX, X);
    maxX = std::max(maxX, X);
    minY = std::min(minY, Y);
    maxY = std::max(maxY, Y);
  }
  mp.x0 = static_cast<int>(std::max<double>(clip.x0, std::floor(minX)));
  mp.x1 = static_cast<int>(std::min<double>(clip.x1, std::ceil(maxX)));
  mp.y0 = static_cast<int>(std::max<double>(clip.y0, std::floor(minY)));
  mp.y1 = static_cast<int>(std::min<double>(clip.y1, std::ceil(maxY)));
  return mp.x0 < mp.x1 && mp.y0 < mp.y1;
}

}  // namespace cpu
}  // namespace gm
