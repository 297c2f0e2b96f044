// The frame-cost ring and its summary.
#include "web/frame_stats.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdio>

namespace gm {
namespace web {

// Once 1200 costs are held, each new one overwrites the oldest at next_, while frames_ and steps_
// go on counting everything since the last reset. The mean, percentiles and maximum therefore
// describe the kept costs alone.
void FrameStats::add(double milliseconds, int steps) {
  if (ms_.size() < kKept) {
    ms_.push_back(milliseconds);
  } else {
    ms_[next_] = milliseconds;
    next_ = (next_ + 1) % kKept;
  }
  ++frames_;
  steps_ += steps;
}

std::string FrameStats::json() const {
  std::vector<double> sorted = ms_;
  std::sort(sorted.begin(), sorted.end());
  double sum = 0;
  for (double v : sorted) sum += v;
  auto at = [&](double q) {
    // Ten costs and q = 0.95 give index 9, the largest; the min keeps the index within the vector.
    return sorted.empty() ? 0.0 : sorted[std::min(sorted.size() - 1, static_cast<size_t>(q * sorted.size()))];
  };
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "{\"frames\":%lld,\"steps\":%lld,\"mean_ms\":%.3f,\"p50_ms\":%.3f,\"p95_ms\":%.3f,\"max_ms\":%.3f}",
                frames_, steps_, sorted.empty() ? 0.0 : sum / sorted.size(), at(0.5), at(0.95),
                sorted.empty() ? 0.0 : sorted.back());
  return buf;
}

void FrameStats::reset() {
  ms_.clear();
  next_ = 0;
  frames_ = steps_ = 0;
}

FrameStats& frameStats() {
  static FrameStats s;
  return s;
}

}  // namespace web
}  // namespace gm

extern "C" EMSCRIPTEN_KEEPALIVE const char* glimmora_frame_stats(int reset) {
  // Static, so the pointer handed to the page stays valid until the next call replaces the text.
  static std::string last;
  last = gm::web::frameStats().json();
  if (reset) gm::web::frameStats().reset();
  return last.c_str();
}
