// Frame costs in the page (engine steps, drawing and upload of one animation frame), kept for
// the page's figures: the page reads them as JSON through glimmora_frame_stats().
#pragma once

#include <string>
#include <vector>

namespace gm {
namespace web {

class FrameStats {
 public:
  void add(double milliseconds, int steps);
  // {"frames":N,"steps":N,"mean_ms":x,"p50_ms":x,"p95_ms":x,"max_ms":x} over the kept frames.
  std::string json() const;
  void reset();

 private:
  static constexpr size_t kKept = 1200;
  std::vector<double> ms_;
  size_t next_ = 0;
  long long frames_ = 0, steps_ = 0;
};

FrameStats& frameStats();

}  // namespace web
}  // namespace gm
