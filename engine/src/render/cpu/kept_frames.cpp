// Telling where a frame's draws differ from the kept frame's.
#include "render/cpu/kept_frames.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gm {
namespace cpu {

DrawnLook::DrawnLook(const Prepared& p) {
  std::memset(&fields, 0, sizeof fields);
  Fields& f = fields;
  f.kind = static_cast<int>(p.kind);
  f.uniform = p.uniform;
  // A draw from a tinted copy is told by the texture and tint it asked for (a copy made later
  // may take an earlier one's address).
  for (int c = 0; c < 4; ++c) {
    f.mod[c] = p.tinted != nullptr ? p.tint[c] : p.j.mod[c];
    f.color[c] = p.j.color[c];
  }
  f.src = static_cast<int>(p.j.func.src);
  f.dst = static_cast<int>(p.j.func.dst);
  f.repeats = p.j.repeats;
  f.ix0 = p.j.ix0;
  f.ix1 = p.j.ix1;
  f.iy0 = p.j.iy0;
  f.iy1 = p.j.iy1;
  f.stride = p.j.stride;
  f.iux = p.iux;
  f.ivy = p.ivy;
  const Mapping& m = p.mp;
  const double map[12] = {m.s0, m.sx, m.sy, m.t0, m.tx, m.ty, m.u0, m.ux, m.uy, m.v0, m.vx, m.vy};
  std::memcpy(f.map, map, sizeof map);
  f.box[0] = m.x0;
  f.box[1] = m.y0;
  f.box[2] = m.x1;
  f.box[3] = m.y1;
  f.uc = p.uc;
  f.vc = p.vc;
  for (int k = 0; k < 4; ++k) {
    f.corners[2 * k] = m.outline.x[k];
    f.corners[2 * k + 1] = m.outline.y[k];
  }
  f.texture = p.texture.get();
  f.pixels = p.tinted != nullptr ? p.texture->pixels().rgba.data() : p.j.pix;
  version = p.version;
  info = p.info;
  id = p.info != nullptr ? p.info->id : 0;
  canvas = p.texture && p.texture->isCanvas();
  serial = p.serial;
  mp = m;
  box = ClipBox{m.x0, m.y0, m.x1, m.y1};
}

namespace {

// Pixels whose samples may read the canvas texels `t` (a margin of one texel and one pixel).
ClipBox pixelsReading(const DrawnLook& d, const ClipBox& t) {
  const Mapping& m = d.mp;
  const double det = m.ux * m.vy - m.uy * m.vx;
  if (!(std::fabs(det) > 1e-12)) return d.box;
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  const double us[2] = {t.x0 - 1.0, t.x1 + 1.0}, vs[2] = {t.y0 - 1.0, t.y1 + 1.0};
  for (double u : us)
    for (double v : vs) {
      const double X = (m.vy * (u - m.u0) - m.uy * (v - m.v0)) / det;
      const double Y = (-m.vx * (u - m.u0) + m.ux * (v - m.v0)) / det;
      x0 = std::min(x0, X);
      x1 = std::max(x1, X);
      y0 = std::min(y0, Y);
      y1 = std::max(y1, Y);
    }
  auto clampi = [](double v) { return static_cast<int>(std::clamp(v, -1e6, 1e6)); };
  ClipBox b{clampi(std::floor(x0)) - 1, clampi(std::floor(y0)) - 1, clampi(std::ceil(x1)) + 1, clampi(std::ceil(y1)) + 1};
  b.x0 = std::max(b.x0, d.box.x0);
  b.y0 = std::max(b.y0, d.box.y0);
  b.x1 = std::min(b.x1, d.box.x1);
  b.y1 = std::min(b.y1, d.box.y1);
  return b;
}

long long area(const ClipBox& b) {
  return b.x0 < b.x1 && b.y0 < b.y1 ? static_cast<long long>(b.x1 - b.x0) * (b.y1 - b.y0) : 0;
}

ClipBox unite(const ClipBox& a, const ClipBox& b) {
  if (area(a) == 0) return b;
  if (area(b) == 0) return a;
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

}  // namespace

bool changedPixels(const std::vector<DrawnLook>& before, const std::vector<DrawnLook>& now, int w,
                   int h, const std::vector<ClipBox>& also, std::vector<ClipBox>& out) {
  std::vector<ClipBox> boxes = also;
  // Whether two draws give the same pixels but where a canvas they read was drawn into since
  // (`part`: those pixels, or empty).
  auto same = [&](const DrawnLook& a, const DrawnLook& b, ClipBox& part) {
    part = ClipBox();
    // A texture without a record of ours cannot be told from a later one at its address.
    if (!a.sameFields(b) || a.id != b.id || (b.fields.texture != nullptr && b.id == 0)) return false;
    if (a.serial == b.serial && a.version == b.version) return true;
    // A canvas is drawn into through the backend (each time a step, and maybe a version):
    // only the pixels reading what was drawn changed.
    ClipBox texels;
    if (b.info == nullptr || !b.canvas || b.serial < a.serial || b.version - a.version > b.serial - a.serial ||
        !b.info->writtenBetween(a.serial, b.serial, texels))
      return false;
    part = pixelsReading(b, texels);
    return true;
  };
  // Draws matched in order (a few skipped on either side where one came or went); whatever is
  // not matched changed where it lies.
  size_t i = 0, j = 0;
  ClipBox part;
  while (i < before.size() && j < now.size()) {
    if (same(before[i], now[j], part)) {
      boxes.push_back(part);
      ++i;
      ++j;
      continue;
    }
    bool resync = false;
    for (size_t d = 1; d <= 8 && !resync; ++d) {
      if (i + d < before.size() && same(before[i + d], now[j], part)) {
        for (size_t k = i; k < i + d; ++k) boxes.push_back(before[k].box);
        i += d;
        resync = true;
      } else if (j + d < now.size() && same(before[i], now[j + d], part)) {
        for (size_t k = j; k < j + d; ++k) boxes.push_back(now[k].box);
        j += d;
        resync = true;
      }
    }
    if (resync) continue;
    boxes.push_back(before[i++].box);
    boxes.push_back(now[j++].box);
  }
  for (; i < before.size(); ++i) boxes.push_back(before[i].box);
  for (; j < now.size(); ++j) boxes.push_back(now[j].box);
  boxes.erase(std::remove_if(boxes.begin(), boxes.end(), [](const ClipBox& b) { return area(b) == 0; }), boxes.end());
  if (boxes.size() > 64) {
    ClipBox all;
    for (const ClipBox& b : boxes) all = unite(all, b);
    boxes.assign(1, all);
  }
  // Overlapping boxes become one; then the pair that grows least, until four are left.
  auto meet = [](const ClipBox& p, const ClipBox& q) {
    return p.x0 < q.x1 && q.x0 < p.x1 && p.y0 < q.y1 && q.y0 < p.y1;
  };
  for (;;) {
    size_t bi = 0, bj = 0;
    bool found = false;
    for (size_t i = 0; i < boxes.size() && !found; ++i)
      for (size_t j = i + 1; j < boxes.size() && !found; ++j)
        if (meet(boxes[i], boxes[j])) {
          bi = i;
          bj = j;
          found = true;
        }
    if (!found) {
      if (boxes.size() <= 4) break;
      long long best = -1;
      for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j) {
          const long long growth = area(unite(boxes[i], boxes[j])) - area(boxes[i]) - area(boxes[j]);
          if (best < 0 || growth < best) {
            best = growth;
            bi = i;
            bj = j;
          }
        }
    }
    boxes[bi] = unite(boxes[bi], boxes[bj]);
    boxes.erase(boxes.begin() + static_cast<long>(bj));
  }
  long long total = 0;
  for (ClipBox& b : boxes) {
    b.x0 = std::max(b.x0, 0);
    b.y0 = std::max(b.y0, 0);
    b.x1 = std::min(b.x1, w);
    b.y1 = std::min(b.y1, h);
    total += area(b);
  }
  if (total * 2 > static_cast<long long>(w) * h) return false;
  out = std::move(boxes);
  return true;
}

}  // namespace cpu
}  // namespace gm
