// A session's held draws drawn in bands of rows, with occlusion, on the calling thread or shared
// with the drawing crew; and the crew itself (how many threads, when a flush is worth sharing).
#include "render/cpu/cpu_context.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "media/image_pool.h"
#include "render/cpu/occlusion.h"
#include "render/cpu/render_cpu.h"
#include "render/cpu/row_spans.h"
#include "render/cpu/work_crew.h"

namespace gm {
namespace detail {
namespace {
// Renderers on several threads share the crew (it shares itself out one call at a time).
std::mutex g_crewMutex;
int g_threads = 0;
std::unique_ptr<WorkCrew> g_crew;  // made at the first flush that shares its bands
}  // namespace
void setCpuRendererThreads(int threads) {
  threads = threads < 0 ? 0 : threads;
  std::lock_guard<std::mutex> lock(g_crewMutex);
  if (threads != g_threads) g_crew.reset();
  g_threads = threads;
}
int cpuRendererThreadsStarted() {
  std::lock_guard<std::mutex> lock(g_crewMutex);
  return g_crew ? g_crew->threadsStarted() : 0;
}
}  // namespace detail

namespace cpu {

using detail::WorkCrew;

namespace {

// The threads a flush of about `pixels` pixels (its draws' boxes added up) shares its bands with,
// or null when the calling thread draws them all. A small flush (a stamp into a canvas) is not
// worth waking threads for.
WorkCrew* bandCrew(long long pixels) {
  constexpr long long kShared = 1 << 19;
  // Past a few threads the memory is the limit, not the drawing.
  constexpr int kMostWorkers = 3;
  std::lock_guard<std::mutex> lock(detail::g_crewMutex);
  const int threads = detail::g_threads;
  if (threads == 1 || (threads == 0 && pixels < kShared)) return nullptr;
  std::unique_ptr<WorkCrew>& crew = detail::g_crew;
  if (!crew)
    crew = std::make_unique<WorkCrew>(threads > 0 ? threads - 1
                                                  : std::min(kMostWorkers, detail::ImagePool::defaultWorkers()));
  return crew->workers() > 0 ? crew.get() : nullptr;
}

}  // namespace

void CpuContext::add(const Texture& texture, const Rect& src, const Rect& quad,
                     const Affine& toTarget, const Color4F& modulate, BlendFunc blend, int repeats) {
  const PixelBuffer& pb = texture.pixels();
  if (!targetUsable() || pb.width <= 0 || pb.height <= 0 ||
      pb.rgba.size() < static_cast<size_t>(pb.width) * pb.height * 4)
    return;
  const bool intoItself = &pb == &target_;
  if (intoItself) flush();  // it reads what the draws before it leave
  Prepared p;
  if (!prepareTextureDraw(texture, src, quad, toTarget, modulate, blend, repeats, target_.height, clips_.back(),
                          intoItself, p))
    return;
  // and only that: a copy, as a GPU has to read it, not the pixels this draw is writing.
  std::vector<uint8_t> before;
  if (intoItself) {
    before = pb.rgba;
    p.j.pix = before.data();
  }
  push(std::move(p));
  if (intoItself) flush();
}

void CpuContext::fillRect(const Rect& quad, const Affine& toTarget, const Color4F& color,
                          BlendFunc blend) {
  if (!targetUsable()) return;
  Prepared p;
  if (!prepareFill(quad, toTarget, color, blend, target_.height, clips_.back(), p)) return;
  push(std::move(p));
}

void CpuContext::flush(bool ending) {
  if (ops_.empty() && !clear_) return;
  if (!ending) flushedBefore_ = true;
  if (!targetUsable()) {
    ops_.clear();
    clear_ = false;
    return;
  }
  const int h = target_.height;
  int yStart = clear_ ? 0 : h, yEnd = clear_ ? h : 0;
  for (const Prepared& p : ops_) {
    if (p.noop) continue;
    yStart = std::min(yStart, p.mp.y0);
    yEnd = std::max(yEnd, p.mp.y1);
  }
  const int bands = yStart < yEnd ? (yEnd - yStart + kBand - 1) / kBand : 0;
  // Bands share no pixel, so they may be drawn at once on several threads, unless there is too
  // little to share. (No draw reads the target: one drawn into itself reads a copy.)
  long long pixels = clear_ ? static_cast<long long>(target_.width) * h : 0;
  for (const Prepared& p : ops_)
    pixels += static_cast<long long>(std::max(0, p.mp.x1 - p.mp.x0)) * std::max(0, p.mp.y1 - p.mp.y0) * p.j.repeats;
  WorkCrew* crew = bands < 2 ? nullptr : bandCrew(pixels);
  const int slots = crew != nullptr ? crew->workers() + 1 : 1;
  if (static_cast<int>(work_.size()) < slots) work_.resize(static_cast<size_t>(slots));
  auto band = [&](int slot, int b) {
    const int y0 = yStart + b * kBand;
    drawBand(work_[static_cast<size_t>(slot)], y0, std::min(yEnd, y0 + kBand));
  };
  if (crew != nullptr) {
    crew->run(bands, band);
  } else {
    for (int b = 0; b < bands; ++b) band(0, b);
  }
  ops_.clear();
  clear_ = false;
}

void CpuContext::drawBand(BandWork& wk, int yStart, int yStop) {
  static_assert(kBand <= 32, "a band's open rows are the bits of one word");
  const int w = target_.width;
  // Per row of the band, the pixels the draws above have decided; the rows still open.
  Covered covered[kBand];
  uint32_t openRows = 0;
  // Rows and columns outside the damage count as covered already: they keep their pixels.
  for (int y = yStart; y < yStop; ++y) {
    Covered& c = covered[y - yStart];
    if (!damage_.empty()) {
      std::vector<std::pair<int, int>>& boxes = wk.open;
      boxes.clear();
      for (const ClipBox& b : damage_)
        if (y >= b.y0 && y < b.y1) boxes.emplace_back(b.x0, b.x1);
      if (boxes.empty()) continue;
      std::sort(boxes.begin(), boxes.end());
      int x = 0;
      for (const auto& [a, b] : boxes) {
        if (a > x) c.add(x, a);
        x = std::max(x, b);
      }
      if (x < w) c.add(x, w);
      if (c.whole(w)) continue;
    }
    openRows |= uint32_t{1} << (y - yStart);
  }
  const uint32_t rowsDrawn = openRows;  // the clear goes where the draws leave these rows open
  // First, a draw at a time from the top of the stack down, what each shows on each row of the
  // band once the draws above it are done; each draw's pieces come out together, in row order.
  std::vector<RowSpan>& spans = wk.spans;
  std::vector<Piece>& pieces = wk.pieces;
  std::vector<std::pair<size_t, size_t>>& runs = wk.runs;
  spans.clear();
  pieces.clear();
  runs.clear();
  // The draws touching the band, from the top down; the records of the one below are asked for
  // while one is laid out.
  const size_t none = ops_.size();
  auto nextBelow = [&](size_t k) {
    while (k-- > 0) {
      const Prepared& p = ops_[k];
      if (!p.noop && p.mp.y1 > yStart && p.mp.y0 < yStop) return k;
    }
    return none;
  };
  auto askRecords = [&](size_t k) {
    if (k != none) prefetchRecords(ops_[k], std::max(yStart, ops_[k].mp.y0), std::min(yStop, ops_[k].mp.y1));
  };
  size_t k = nextBelow(ops_.size());
  askRecords(k);
  while (k != none && openRows != 0) {
    const Prepared& p = ops_[k];
    const size_t below = nextBelow(k);
    askRecords(below);
    const size_t first = pieces.size();
    const int y1 = std::min(yStop, p.mp.y1);
    for (int y = std::max(yStart, p.mp.y0); y < y1; ++y) {
      const uint32_t bit = uint32_t{1} << (y - yStart);
      if ((openRows & bit) == 0) continue;
      const int s = static_cast<int>(spans.size());
      RowSpan& r = spans.emplace_back();
      if (!setupRow(p, y, r)) {
        spans.pop_back();
        continue;
      }
      r.row = y;
      Covered& c = covered[y - yStart];
      eachShownPart(r, [&](int a, int b) {
        c.eachGap(a, b, [&](int x0, int x1) { pieces.push_back({static_cast<int>(k), s, x0, x1}); });
      });
      const OpaqueParts opaque = opaqueParts(r);
      for (int k2 = 0; k2 < opaque.n; ++k2) c.add(opaque.a[k2], opaque.b[k2]);
      if (c.whole(w)) openRows &= ~bit;
    }
    if (pieces.size() > first) runs.emplace_back(first, pieces.size());
    k = below;
  }
  if (clear_) {
    for (int y = yStart; y < yStop; ++y) {
      if ((rowsDrawn & (uint32_t{1} << (y - yStart))) == 0) continue;
      uint8_t* row = target_.row(y);
      covered[y - yStart].eachGap(0, w, [&](int x0, int x1) {
        for (int x = x0; x < x1; ++x) std::memcpy(row + static_cast<size_t>(x) * 4, &clearPixel_, 4);
      });
    }
  }
  // Then the band is drawn a draw at a time, bottom draw first, so that each texture is read in
  // long runs.
  std::vector<Piece>& sorted = wk.sorted;
  sorted.resize(pieces.size());
  size_t at = 0;
  for (size_t g = runs.size(); g-- > 0;) {
    std::copy(pieces.begin() + static_cast<ptrdiff_t>(runs[g].first), pieces.begin() + static_cast<ptrdiff_t>(runs[g].second),
              sorted.begin() + static_cast<ptrdiff_t>(at));
    at += runs[g].second - runs[g].first;
  }
  // Each piece is a row of another texture and target row than the one before, too short a
  // run for the processor to foresee: asking for the memory of the pieces a few ahead keeps it
  // from waiting on each in turn.
  constexpr size_t kAhead = 8;
  for (size_t q = 0; q < sorted.size(); ++q) {
    if (q + kAhead < sorted.size()) {
      const Piece& next = sorted[q + kAhead];
      const RowSpan& r = spans[static_cast<size_t>(next.span)];
      prefetchPiece(r, target_.row(r.row), next.x0, next.x1);
    }
    const Piece& pc = sorted[q];
    const RowSpan& r = spans[static_cast<size_t>(pc.span)];
    runSpan(r, target_.row(r.row), pc.x0, pc.x1);
  }
}

void CpuContext::pushClip(const Rect& rect, const Affine& toTarget) {
  clips_.push_back(detail::narrowClip(clips_.back(), rect, toTarget, target_.height));
}

}  // namespace cpu
}  // namespace gm
