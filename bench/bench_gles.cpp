// The GLES renderer's figures over a whole headless play-through, every frame drawn: draw calls
// against their lower bound (runs of equal texture, blend, clip and target in drawing order),
// texture bytes uploaded, CPU time spent submitting, against the CPU renderer's whole frame for
// the same frame of a CPU play-through in the same run; and the CPU-side memory the GLES path
// keeps so that a context loss loses nothing; and what keeping canvases against a context lost
// without warning costs (the browser's setting: every 30 frames, canvases drawn into since read
// back).
//
//   bench_gles [TOP]   both play-throughs (CPU first, then GLES on a headless EGL context); TOP
//                      frames with the most draw calls are listed
//
// Frame times on llvmpipe are for information only (there is no GPU here). Standard output.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "glimmora/application.h"
#include "glimmora/director.h"
#include "glimmora/engine.h"
#include "glimmora/layer.h"
#include "glimmora/node.h"
#include "glimmora/render.h"
#include "glimmora/texture.h"
#include "headless/driver.h"
#include "headless/options.h"
#include "bench_launch.h"
#include "shell/native_entry.h"

namespace {

using Clock = std::chrono::steady_clock;

struct FrameFigures {
  std::string where;  // "play area", "celebration" or "other"
  double drawMs = 0;  // renderFrame with the read-back of the picture
  gm::RenderStats stats;  // the frame's update (canvas stamps) and drawing
};

struct BenchState {
  std::map<uint64_t, FrameFigures> frames;
};
BenchState g_run;

bool hasBalloons(gm::Node* n) {
  if (n->getName().rfind("Balloon_", 0) == 0) return true;
  for (gm::Node* c : n->getChildren())
    if (hasBalloons(c)) return true;
  return false;
}

std::string where() {
  gm::Director& d = gm::director();
  gm::Scene* s = d.getRunningScene();
  if (s == nullptr || d.isInTransition()) return "other";
  if (hasBalloons(s)) return "celebration";
  return s->traceName() == "RodiRir" ? "play area" : "other";
}

}  // namespace

namespace gm {
namespace headless {

// Every frame drawn and measured; screenshots not rendered (they would only redraw a frame).
class BenchDriver : public Driver {
 public:
  using Driver::Driver;

  bool runFrames(uint64_t count, std::string& error) {
    RenderBackend& be = Engine::get().renderer();
    for (uint64_t i = 0; i < count; ++i) {
      be.resetStats();
      if (!Driver::runFrames(1, error)) return false;
      FrameFigures f;
      f.where = where();
      const Clock::time_point t0 = Clock::now();
      director().renderFrame(frame_);
      f.drawMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      f.stats = be.stats();
      g_run.frames[frames()] = f;
    }
    return true;
  }
  bool writeShot(const std::string&, std::string&) { return true; }

 private:
  PixelBuffer frame_;
};

}  // namespace headless
}  // namespace gm

#define Driver BenchDriver
#include "app/autoplay.cpp"  // NOLINT(bugprone-suspicious-include)
#undef Driver

namespace {

using gm::headless::BenchDriver;

constexpr int kKeepCanvasesEvery = 30;  // as the web presenter

struct RunResult {
  int status = 1;
  std::map<uint64_t, FrameFigures> frames;
  size_t keptBytes = 0;   // decoded texture pixels held on the CPU at the end
  size_t textures = 0;
};

RunResult play(const std::string& renderer) {
  gm::headless::Options o;
  o.headless = true;
  o.store = "/tmp/bench_gles_" + std::to_string(::getpid()) + ".store";
  std::remove(o.store.c_str());
  o.storeGiven = true;
  o.language = "en";
  o.assets = GLIMMORA_ASSET_DIR;
  o.autoplay = "/tmp/bench_gles_shots_" + std::to_string(::getpid());
  o.java = false;
  o.javaGiven = true;
  o.renderer = renderer;
  o.keepCanvasesEvery = kKeepCanvasesEvery;
  g_run = BenchState();
  RunResult r;
  BenchDriver driver(o, nullptr, launchGame);
  driver.startEngine();
  if (renderer == "gles" && std::string(gm::Engine::get().renderer().name()) != "gles") {
    std::fprintf(stderr, "bench_gles: no GLES renderer on this machine\n");
    driver.shutdown();
    return r;
  }
  r.status = Player(driver, o.autoplay, false).play();
  r.keptBytes = gm::Engine::get().textures().decodedBytes();
  driver.shutdown();
  std::remove(o.store.c_str());
  r.frames = std::move(g_run.frames);
  return r;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * (v.size() - 1) + 0.5)];
}

void report(const RunResult& cpu, const RunResult& gpu, int top) {
  for (const char* what : {"play area", "celebration", "other"}) {
    std::vector<double> calls, runs, excess, uploads, submit, own, cpuMs, ratio, ownRatio, gpuMs, keepMs;
    double keepTotal = 0, submitTotal = 0, cpuTotal = 0;
    unsigned long long keepBytes = 0;
    size_t uploadFrames = 0, reuploadFrames = 0, n = 0;
    unsigned long long reuploads = 0;
    for (const auto& [frame, g] : gpu.frames) {
      if (g.where != what) continue;
      auto c = cpu.frames.find(frame);
      if (c == cpu.frames.end()) continue;
      ++n;
      calls.push_back(static_cast<double>(g.stats.drawCalls));
      runs.push_back(static_cast<double>(g.stats.batchRuns));
      excess.push_back(g.stats.batchRuns ? static_cast<double>(g.stats.drawCalls) / g.stats.batchRuns : 1.0);
      uploads.push_back(static_cast<double>(g.stats.textureUploadBytes));
      uploadFrames += g.stats.textureUploadBytes > 0;
      reuploadFrames += g.stats.textureReuploads > 0;
      reuploads += g.stats.textureReuploads;
      const double ownMs = (g.stats.submitSeconds - g.stats.driverSeconds) * 1000.0;
      submit.push_back(g.stats.submitSeconds * 1000.0);
      own.push_back(ownMs);
      cpuMs.push_back(c->second.drawMs);
      ratio.push_back(c->second.drawMs > 0 ? g.stats.submitSeconds * 1000.0 / c->second.drawMs : 0);
      ownRatio.push_back(c->second.drawMs > 0 ? ownMs / c->second.drawMs : 0);
      gpuMs.push_back(g.drawMs);
      if (g.stats.canvasKeepBytes > 0) keepMs.push_back(g.stats.canvasKeepSeconds * 1000.0);
      keepTotal += g.stats.canvasKeepSeconds * 1000.0;
      keepBytes += g.stats.canvasKeepBytes;
      submitTotal += g.stats.submitSeconds * 1000.0;
      cpuTotal += c->second.drawMs;
    }
    if (n == 0) continue;
    std::printf("%s: %zu frames\n", what, n);
    std::printf("  draw calls per frame: median %.0f, max %.0f; lower bound median %.0f, max %.0f; "
                "calls / bound at most %.3f\n",
                percentile(calls, 0.5), percentile(calls, 1), percentile(runs, 0.5), percentile(runs, 1),
                percentile(excess, 1));
    std::printf("  texture bytes uploaded: %zu of %zu frames upload anything (first draws of textures); "
                "median %.0f, max %.0f; %llu re-uploads of changed pixels in %zu frames\n",
                uploadFrames, n, percentile(uploads, 0.5), percentile(uploads, 1), reuploads, reuploadFrames);
    std::printf("  CPU submission per frame: median %.3f ms (p95 %.3f); the CPU renderer's whole frame: "
                "median %.3f ms (p95 %.3f); submission / CPU frame: median %.3f, p95 %.3f\n",
                percentile(submit, 0.5), percentile(submit, 0.95), percentile(cpuMs, 0.5),
                percentile(cpuMs, 0.95), percentile(ratio, 0.5), percentile(ratio, 0.95));
    std::printf("  of which the engine's own (outside the driver's calls): median %.3f ms (p95 %.3f); "
                "/ CPU frame: median %.3f, p95 %.3f\n",
                percentile(own, 0.5), percentile(own, 0.95), percentile(ownRatio, 0.5), percentile(ownRatio, 0.95));
    std::printf("  llvmpipe frame with read-back (information only): median %.3f ms\n", percentile(gpuMs, 0.5));
    std::printf("  canvases kept against a loss without warning (every %d frames): %zu frames read %.1f MiB "
                "back, each median %.3f ms, max %.3f; per frame on average %.4f ms = %.3f of the GLES "
                "submission and %.3f of the CPU renderer's frame (means of the same frames)\n",
                kKeepCanvasesEvery, keepMs.size(), keepBytes / 1048576.0, percentile(keepMs, 0.5),
                percentile(keepMs, 1), keepTotal / n, submitTotal > 0 ? keepTotal / submitTotal : 0,
                cpuTotal > 0 ? keepTotal / cpuTotal : 0);
  }
  std::vector<std::pair<unsigned long long, uint64_t>> busiest;
  for (const auto& [frame, g] : gpu.frames) busiest.emplace_back(g.stats.drawCalls, frame);
  std::sort(busiest.rbegin(), busiest.rend());
  for (int i = 0; i < top && i < static_cast<int>(busiest.size()); ++i) {
    const FrameFigures& g = gpu.frames.at(busiest[i].second);
    std::printf("  frame %llu (%s): %llu draw calls, bound %llu, %llu draws, %llu target switches\n",
                static_cast<unsigned long long>(busiest[i].second), g.where.c_str(),
                g.stats.drawCalls, g.stats.batchRuns, g.stats.draws, g.stats.targetSwitches);
  }
  std::printf("CPU-side memory kept for a context loss: %.1f MiB of decoded texture pixels (the same "
              "the CPU renderer holds: %.1f MiB); canvases kept as above have CPU copies as well\n",
              gpu.keptBytes / 1048576.0, cpu.keptBytes / 1048576.0);
}

}  // namespace

int main(int argc, char** argv) {
  const int top = argc > 1 ? std::atoi(argv[1]) : 5;
  const RunResult cpu = play("cpu");
  const RunResult gpu = play("gles");
  if (cpu.status != 0 || gpu.status != 0) {
    std::fprintf(stderr, "bench_gles: a play-through did not reach the celebration\n");
    return 1;
  }
  std::printf("frames: %zu (CPU play-through), %zu (GLES play-through)\n", cpu.frames.size(), gpu.frames.size());
  report(cpu, gpu, top);
  return 0;
}
