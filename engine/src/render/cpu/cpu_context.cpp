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
  // Draws by first row; on each row, the draws touching it in drawing order.
  order_.clear();
  for (size_t i = 0; i < ops_.size(); ++i)
    if (!ops_[i].noop) order_.push_back(i);
  std::stable_sort(order_.begin(), order_.end(),
                   [&](size_t a, size_t b) { return ops_[a].mp.y0 < ops_[b].mp.y0; });
  int yEnd = clear_ ? h : 0;
  for (const Prepared& p : ops_) yEnd = std::max(yEnd, p.mp.y1);
  const int yStart = clear_ || order_.empty() ? 0 : ops_[order_[0]].mp.y0;
  const int bands = yStart < yEnd ? (yEnd - yStart + kBand - 1) / kBand : 0;
  // Bands share no pixel, so they may be drawn at once on several threads, unless a draw reads
  // the target (its rows must then be drawn in order) or there is too little to share.
  long long pixels = clear_ ? static_cast<long long>(target_.width) * h : 0;
  bool readsTarget = false;
  for (const Prepared& p : ops_) {
    pixels += static_cast<long long>(std::max(0, p.mp.x1 - p.mp.x0)) * std::max(0, p.mp.y1 - p.mp.y0) * p.j.repeats;
    readsTarget = readsTarget || p.j.pix == target_.rgba.data();
  }
  WorkCrew* crew = readsTarget || bands < 2 ? nullptr : bandCrew(pixels);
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
  const int w = target_.width;
  // The draws under way at the band's first row, in drawing order.
  std::vector<size_t>& active = wk.active;
  active.clear();
  size_t next = 0;
  for (; next < order_.size() && ops_[order_[next]].mp.y0 <= yStart; ++next)
    if (ops_[order_[next]].mp.y1 > yStart) active.push_back(order_[next]);
  std::sort(active.begin(), active.end());
  Covered covered;
  // Rows and columns outside the damage count as covered already: they keep their pixels.
  auto startRow = [&](int row) {
    covered.clear();
    if (damage_.empty()) return true;
    std::vector<std::pair<int, int>>& open = wk.open;
    open.clear();
    for (const ClipBox& b : damage_)
      if (row >= b.y0 && row < b.y1) open.emplace_back(b.x0, b.x1);
    if (open.empty()) return false;
    std::sort(open.begin(), open.end());
    int x = 0;
    for (const auto& [a, b] : open) {
      if (a > x) covered.add(x, a);
      x = std::max(x, b);
    }
    if (x < w) covered.add(x, w);
    return true;
  };
  // First, from the top of the stack down, what each draw shows on each row of the band once
  // the draws above it are done; then the band is drawn a draw at a time, so that each texture
  // is read in long runs.
  std::vector<RowSpan>& spans = wk.spans;
  std::vector<Piece>& pieces = wk.pieces;
  spans.clear();
  pieces.clear();
  for (int y = yStart; y < yStop; ++y) {
    while (next < order_.size() && ops_[order_[next]].mp.y0 <= y) {
      active.insert(std::lower_bound(active.begin(), active.end(), order_[next]), order_[next]);
      ++next;
    }
    active.erase(std::remove_if(active.begin(), active.end(), [&](size_t i) { return ops_[i].mp.y1 <= y; }),
                 active.end());
    if (active.empty() && !clear_) {
      if (next == order_.size()) break;
      // Nothing on the rows up to the next draw's first.
      y = std::min(yStop, ops_[order_[next]].mp.y0) - 1;
      continue;
    }
    if (!startRow(y)) continue;
    for (size_t k = active.size(); k-- > 0;) {
      RowSpan r;
      if (!setupRow(ops_[active[k]], y, r)) continue;
      r.row = y;
      const int s = static_cast<int>(spans.size());
      eachShownPart(r, [&](int a, int b) {
        covered.eachGap(a, b, [&](int x0, int x1) { pieces.push_back({static_cast<int>(active[k]), s, x0, x1}); });
      });
      spans.push_back(r);
      const OpaqueParts opaque = opaqueParts(r);
      for (int k2 = 0; k2 < opaque.n; ++k2) covered.add(opaque.a[k2], opaque.b[k2]);
      if (covered.whole(w)) break;
    }
    if (clear_) {
      uint8_t* row = target_.row(y);
      covered.eachGap(0, w, [&](int x0, int x1) {
        for (int x = x0; x < x1; ++x) std::memcpy(row + static_cast<size_t>(x) * 4, &clearPixel_, 4);
      });
    }
  }
  // The band's pieces in drawing order: by draw, then row (counting sort keeps rows in order).
  std::vector<int>& counts = wk.counts;
  std::vector<Piece>& sorted = wk.sorted;
  counts.assign(ops_.size() + 1, 0);
  for (const Piece& pc : pieces) ++counts[static_cast<size_t>(pc.op) + 1];
  for (size_t i = 1; i < counts.size(); ++i) counts[i] += counts[i - 1];
  sorted.resize(pieces.size());
  for (const Piece& pc : pieces) sorted[static_cast<size_t>(counts[static_cast<size_t>(pc.op)]++)] = pc;
  // Each piece is a row of another texture and target row than the one before, too short a
  // run for the processor to foresee: asking for the memory of the pieces a few ahead keeps it
  // from waiting on each in turn.
  constexpr size_t kAhead = 8;
  for (size_t q = 0; q < sorted.size(); ++q) {
    if (q + kAhead < sorted.size()) {
      const Piece& ahead = sorted[q + kAhead];
      const RowSpan& r = spans[static_cast<size_t>(ahead.span)];
      prefetchPiece(r, target_.row(r.row), ahead.x0, ahead.x1);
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
