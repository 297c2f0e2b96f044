// Finding a texture's record of its texels, and keeping it up to date as the backend draws into
// canvases.
#include "render/cpu/opaque_runs.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "render/cpu/blend.h"

namespace gm {
namespace cpu {

// Every row starts in the "none" form (first 1, last 0). The second-run and shown lists are sized
// before the rows are read, since the row helpers store only into lists that are not empty, and
// are released afterwards if nothing was worth keeping.
void OpaqueRuns::scan(const PixelBuffer& pb) {
  uniform = pb.width > 0 && pb.height > 0;
  if (uniform) {
    std::memcpy(pixel, pb.rgba.data(), 4);
    for (size_t i = 4; i < pb.rgba.size() && uniform; i += 4) uniform = std::memcmp(&pb.rgba[i], pixel, 4) == 0;
  }
  first.assign(static_cast<size_t>(pb.height), 1);
  last.assign(static_cast<size_t>(pb.height), 0);
  first2.assign(static_cast<size_t>(pb.height), 1);
  last2.assign(static_cast<size_t>(pb.height), 0);
  shown.assign(pb.width <= kWidest ? (static_cast<size_t>(pb.height) + 1) / 2 : 0, Shown());
  secondSeen_ = false;
  if (!scanRows(pb, 0, pb.height)) {
    shown.clear();
    shown.shrink_to_fit();
  }
  if (!secondSeen_) {
    first2.clear();
    first2.shrink_to_fit();
    last2.clear();
    last2.shrink_to_fit();
  }
}

void OpaqueRuns::rescanRows(const PixelBuffer& pb, int y0, int y1) {
  // With shown empty there are no stored runs for the pairs that were not drawn into, and uniform
  // speaks for every texel, so neither can be mended from a few rows.
  if (uniform || shown.empty()) {
    scan(pb);
    return;
  }
  scanRows(pb, std::max(0, y0), std::min(pb.height, y1));
}

bool OpaqueRuns::scanRows(const PixelBuffer& pb, int y0, int y1) {
  if (pb.width > kWidest) return false;  // no opaque runs either: the record cannot hold them
  for (int y = y0; y < y1; ++y) opaqueRun(pb.row(y), pb.width, y);
  bool any = false;
  // Pairs are redone whole even when one row changed: y0 = 5, y1 = 6 gives g = 2, which reads rows
  // 4 and 5. The last row of an odd height is paired with itself.
  for (int g = y0 / 2; g <= (y1 - 1) / 2 && 2 * g < pb.height; ++g) {
    const uint8_t* r0 = pb.row(2 * g);
    const uint8_t* r1 = 2 * g + 1 < pb.height ? pb.row(2 * g + 1) : r0;
    // The call stands left of || so that it runs for each pair; the other way round, the first
    // true would leave later pairs unfilled.
    any = shownRuns(r0, r1, pb.width, g) || any;
  }
  return any;
}

void OpaqueRuns::opaqueRun(const uint8_t* r, int w, int y) {
  int best = 0, bestAt = 0, next = 0, nextAt = 0;
  for (int x = 0; x < w;) {
    if (r[x * 4 + 3] != 255) {
      ++x;
      continue;
    }
    const int start = x;
    while (x < w && r[x * 4 + 3] == 255) ++x;
    // A new longest run hands the old one down to second place. Runs 0..19, 30..79 and 90..109 end
    // as first..last = 30..79 and first2..last2 = 0..19, as a tie keeps the earlier run.
    if (x - start > best) {
      next = best;
      nextAt = bestAt;
      best = x - start;
      bestAt = start;
    } else if (x - start > next) {
      next = x - start;
      nextAt = start;
    }
  }
  const size_t at = static_cast<size_t>(y);
  first[at] = static_cast<int16_t>(best > 0 ? bestAt : 1);
  last[at] = static_cast<int16_t>(best > 0 ? bestAt + best - 1 : 0);
  const bool second = next >= kSecondRun;
  secondSeen_ = secondSeen_ || second;
  if (!first2.empty()) {
    first2[at] = static_cast<int16_t>(second ? nextAt : 1);
    last2[at] = static_cast<int16_t>(second ? nextAt + next - 1 : 0);
  }
}

bool OpaqueRuns::shownRuns(const uint8_t* r0, const uint8_t* r1, int w, int g) {
  auto clear = [&](int x) {
    return isZero32(r0 + static_cast<size_t>(x) * 4) && isZero32(r1 + static_cast<size_t>(x) * 4);
  };
  Shown s;
  for (int x = 0; x < w;) {
    while (x < w && clear(x)) ++x;
    if (x >= w) break;
    const int start = x;
    int end = x;
    // A run at end = 10 goes on if texel 42 shows (31 clear between), but stops at x = 43 after 32
    // clear ones.
    for (; x < w && x - end <= kShownGap; ++x)
      if (!clear(x)) end = x;
    // With 0..9, 50..59, 200..209 held and 300..309 found, the distances are 41, 141 and 91: the
    // first two become 0..59, the third moves down and the new run takes the freed slot.
    if (s.n == kShownRuns) {  // full: the narrowest gap (this one's included) closes
      int narrow = s.n - 1;
      int gap = start - s.b[s.n - 1];
      for (int k = 0; k + 1 < s.n; ++k)
        if (s.a[k + 1] - s.b[k] < gap) {
          gap = s.a[k + 1] - s.b[k];
          narrow = k;
        }
      if (narrow == s.n - 1) {
        s.b[s.n - 1] = static_cast<int16_t>(end);
        continue;
      }
      s.b[narrow] = s.b[narrow + 1];
      for (int k = narrow + 1; k + 1 < s.n; ++k) {
        s.a[k] = s.a[k + 1];
        s.b[k] = s.b[k + 1];
      }
      --s.n;
    }
    s.a[s.n] = static_cast<int16_t>(start);
    s.b[s.n] = static_cast<int16_t>(end);
    ++s.n;
  }
  if (!shown.empty()) shown[static_cast<size_t>(g)] = s;
  // A wholly clear pair (no runs) counts as something to leave out; one run from 0 to w - 1 does
  // not.
  return s.n != 1 || s.a[0] > 0 || s.b[0] < w - 1;
}

const OpaqueRuns* opaqueRunsOf(const Texture& t) {
  TextureResource* r = t.backendResource();
  auto* runs = dynamic_cast<OpaqueRuns*>(r);
  if (r != nullptr && runs == nullptr) return nullptr;
  if (runs == nullptr) {
    auto made = std::make_unique<OpaqueRuns>();
    runs = made.get();
    t.setBackendResource(std::move(made));
  }
  if (runs->stale || runs->version != t.version() || runs->first.size() != static_cast<size_t>(t.height())) {
    // A canvas the backend drew into since is looked at again only on the rows it drew.
    ClipBox rows;
    // Rows alone will do only if no session is open, the size and version are unchanged and every
    // step since the scan is still listed. Scanned at step 4 and now at 6, the list must reach
    // back to 5.
    if (runs->version == t.version() && runs->open == 0 && runs->width == t.width() && runs->first.size() == static_cast<size_t>(t.height()) &&
        runs->writtenBetween(runs->scannedSerial, runs->serial, rows)) {
      if (rows.y0 < rows.y1) runs->rescanRows(t.pixels(), rows.y0, rows.y1);
    } else {
      runs->scan(t.pixels());
    }
    runs->width = t.width();
    runs->version = t.version();
    runs->scannedSerial = runs->serial;
    // An open session may draw more, so the record stays stale and is checked again at the next
    // call.
    runs->stale = runs->open > 0;
  }
  return runs;
}

std::shared_ptr<const std::vector<uint8_t>> tintedTexels(const Texture& t, const int mod[4]) {
  auto* runs = dynamic_cast<OpaqueRuns*>(t.backendResource());
  const PixelBuffer& pb = t.pixels();
  if (runs == nullptr || t.isCanvas() || mod[3] != 256 || static_cast<long long>(pb.width) * pb.height > kMostTinted)
    return nullptr;
  OpaqueRuns::Tint& tint = runs->tint;
  if (!std::equal(mod, mod + 4, tint.mod)) {
    std::copy(mod, mod + 4, tint.mod);
    tint.times = 0;
    tint.texels.reset();
  }
  // times is kept here, so a tint already in steady use is copied again at once from the new
  // content. Draws holding the old copy keep it alive through their own pointer.
  if (tint.texels != nullptr && tint.version != t.version()) tint.texels.reset();
  // A tint asked for once (a fade, a flash) is multiplied in as it is drawn.
  if (tint.texels == nullptr && ++tint.times >= 2) {
    auto texels = std::make_shared<std::vector<uint8_t>>(pb.rgba.size());
    uint8_t* out = texels->data();
    // A byte of 200 with mod 128 becomes 100; alpha, with mod 256, comes out unchanged.
    for (size_t i = 0; i < pb.rgba.size(); i += 4)
      for (int c = 0; c < 4; ++c) out[i + c] = static_cast<uint8_t>((pb.rgba[i + c] * mod[c]) >> 8);
    tint.texels = std::move(texels);
    tint.version = t.version();
  }
  return tint.texels;
}

void forgetRuns(const RenderTarget& target, const ClipBox* texels, int opened) {
  if (target.kind() != RenderTarget::Kind::Canvas || target.texture() == nullptr) return;
  auto* runs = dynamic_cast<OpaqueRuns*>(target.texture()->backendResource());
  if (runs == nullptr) return;
  runs->stale = true;
  // A session that began before the record existed was not counted, so its end must not take open
  // below zero.
  runs->open = std::max(0, runs->open + opened);
  if (texels != nullptr) runs->wrote(*texels);
}

}  // namespace cpu
}  // namespace gm
