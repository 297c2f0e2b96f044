// Speed and memory of whole headless play-throughs, driven by the autoplay's own player (the
// same touches a `--autoplay` run makes). Not a Google Benchmark: one play-through is the unit,
// and the figures are its wall time, its frame times and its memory.
//
//   bench_playthrough speed [RUNS [skip]]  simulated time over wall time, screenshots skipped,
//                                    then (unless `skip`) with the screenshots rendered and
//                                    encoded (not written)
//   bench_playthrough frames [TOP]   every frame drawn: update and draw times per frame, their
//                                    median and maximum, and the TOP busiest frames named
//   bench_playthrough verify [TOP]  as frames, and each frame compared with the same scene drawn
//                                    whole by a renderer of its own (what the window keeps
//                                    between frames must never show)
//   bench_playthrough explain F...  replays and, at each frame F, times the drawing of every
//                                    subtree of the scene: where a busy frame's time goes
//   bench_playthrough peers [REPS]  the draw lists of three of the game's frames (the play area,
//                                    a zoomed paint step, the celebration) drawn by our CPU
//                                    renderer, pixman and cairo, REPS times each, interleaved
//                                    (with DIR: the three pictures of each, side by side)
//   bench_playthrough memory [VISITS] peak resident memory against the texture cache's decoded
//                                    bytes; then VISITS play-throughs in one process, each ended
//                                    by the home button, with the memory after each
//   ... reference                    any of these with images decoded as before the fast decoder
//                                    and its pool (libpng on the engine thread): the baseline
//
// Run it pinned to one core for frame times (taskset -c N). Everything goes to standard output.
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <type_traits>
#include <vector>

#include "glimmora/application.h"
#include "glimmora/director.h"
#include "glimmora/engine.h"
#include "glimmora/layer.h"
#include "glimmora/node.h"
#include "glimmora/sprite.h"
#include "glimmora/texture.h"
#include "media/image_codecs.h"
#include "render/frame_render.h"
#include "headless/driver.h"
#include "headless/options.h"
#include "bench_launch.h"
#include "peer_replay.h"
#include "play_area/rodirir.h"
#include "shell/native_entry.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One frame as the bench saw it.
struct FrameRecord {
  uint64_t frame = 0;
  double updateMs = 0;
  double drawMs = 0;
  size_t decodedGrowth = 0;  // bytes of images decoded in the frame
  std::string where;  // scene, step, the last milestone before it, transition
};

enum class ShotMode { Skip, Render, Write };

struct BenchState {
  ShotMode shots = ShotMode::Skip;
  std::vector<uint64_t> explainFrames;
  bool drawEveryFrame = false;
  double shotSeconds = 0;
  int shotCount = 0;
  std::string lastShot = "start";
  size_t peakDecoded = 0;
  int decodeThreads = 0;
  double slowestUpdateMs = 0;  // frames not drawn: the longest update and its frame
  uint64_t slowestUpdateFrame = 0;
  std::vector<FrameRecord> records;
  gm::PixelBuffer frameBuffer;
  // `peers`: the recorded frames, and how long the zoom of step 13 has held still.
  bool recordPeers = false;
  // `verify`: each drawn frame against the same scene drawn whole by a renderer of its own.
  bool verify = false;
  std::unique_ptr<gm::RenderBackend> reference;
  gm::PixelBuffer referenceFrame;
  uint64_t verified = 0, mismatches = 0, firstMismatch = 0;
  std::vector<std::pair<std::string, peers::DrawList>> peerLists;
  int settledZoomFrames = 0;
  float lastZoom = 0;
};

BenchState g_bench;

int countShown(gm::Node* node) {
  if (!node->isVisible()) return 0;
  int n = 1;
  for (gm::Node* c : node->getChildren()) n += countShown(c);
  return n;
}

std::string describeScreen() {
  gm::Director& d = gm::director();
  gm::Scene* scene = d.getRunningScene();
  std::string s = scene ? scene->traceName() : std::string("none");
  if (RodiRir* play = RodiRir::current()) {
    if (s == "RodiRir") s += " step " + std::to_string(play->Active_Tool);
  }
  s += ", after " + g_bench.lastShot;
  if (d.isInTransition()) s += ", in transition";
  if (scene) s += ", " + std::to_string(countShown(scene)) + " nodes shown";
  return s;
}

// Time of drawing one subtree alone into a cleared buffer: the best of a few tries.
double subtreeMs(gm::Node* node, gm::PixelBuffer& buffer) {
  double best = 1e9;
  for (int k = 0; k < 5; ++k) {
    std::fill(buffer.rgba.begin(), buffer.rgba.end(), 0);
    const Clock::time_point t0 = Clock::now();
    gm::detail::renderNodeInto(buffer, node);
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  return best;
}

// Prints the subtrees that take at least 0.2 ms, with the time the node itself adds.
double explainNode(gm::Node* node, const std::string& path, int depth, gm::PixelBuffer& buffer) {
  if (!node->isVisible()) return 0;
  const double total = subtreeMs(node, buffer);
  if (total < 0.2) return total;
  const std::string own = node->getName().empty() ? node->getTypeName() : node->getName();
  const std::string here = path.empty() ? own : path + "/" + own;
  double children = 0;
  std::vector<std::string> lines;
  for (gm::Node* c : node->getChildren()) children += subtreeMs(c, buffer);
  const gm::Rect w = node->getWorldBoundingBox();
  std::string texture;
  if (auto* sprite = dynamic_cast<gm::Sprite*>(node)) {
    if (sprite->getTexture()) texture = " texture " + sprite->getTexture()->name();
  }
  std::printf("    %*s%-50s subtree %6.3f ms, own %6.3f ms, %s, box %.0f x %.0f, scale %.2f x %.2f, "
              "rot %.1f, opacity %d%s\n",
              depth * 2, "", here.c_str(), total, std::max(0.0, total - children),
              node->getTypeName(), w.size.width, w.size.height, node->getScaleX(),
              node->getScaleY(), node->getRotation(), node->getOpacity(), texture.c_str());
  for (gm::Node* c : node->getChildren()) explainNode(c, here, depth + 1, buffer);
  return total;
}

void verifyFrame() {
  gm::Director& d = gm::director();
  gm::Scene* scene = d.getRunningScene();
  if (scene == nullptr || d.isInTransition()) return;
  gm::PixelBuffer& ref = g_bench.referenceFrame;
  const gm::PixelBuffer& got = g_bench.frameBuffer;
  ref.resize(got.width, got.height);
  gm::RenderBackend& be = *g_bench.reference;
  be.clear(ref, gm::Color4F(0, 0, 0, 1));
  gm::RenderContext& ctx = be.begin(ref);
  scene->visit(ctx, gm::Affine::identity(), gm::DrawParams());
  be.end();
  be.makeOpaque(ref);
  ++g_bench.verified;
  if (ref.rgba != got.rgba) {
    if (g_bench.mismatches++ == 0) g_bench.firstMismatch = d.getFrameCount();
  }
}

void recordPeerList(const std::string& what) {
  gm::Scene* scene = gm::director().getRunningScene();
  if (!scene || gm::director().isInTransition()) return;
  const gm::PixelBuffer& fb = g_bench.frameBuffer;
  g_bench.peerLists.emplace_back(what, peers::record(scene, fb.width, fb.height));
}

// The zoomed paint step: step 13 (the character at scale 1.4), a second after the zoom settled.
void notePeerFrame() {
  RodiRir* play = RodiRir::current();
  if (!play || play->Active_Tool != 13 || play->Char_Layer == nullptr) return;
  const float zoom = play->Char_Layer->getScale();
  g_bench.settledZoomFrames = zoom == g_bench.lastZoom && zoom > 1.3f ? g_bench.settledZoomFrames + 1 : 0;
  g_bench.lastZoom = zoom;
  if (g_bench.settledZoomFrames == 60) recordPeerList("zoomed paint step (step 13)");
}

void explainFrame(uint64_t frame) {
  gm::Scene* scene = gm::director().getRunningScene();
  if (!scene) return;
  std::printf("frame %llu (t=%.3f): %s\n", static_cast<unsigned long long>(frame), frame / 60.0,
              describeScreen().c_str());
  explainNode(scene, "", 0, g_bench.frameBuffer);
}

}  // namespace

namespace gm {
namespace headless {

// The driver the player runs against: frames can be drawn one by one and timed, and the
// screenshots skipped, rendered only, or written.
class BenchDriver : public Driver {
 public:
  using Driver::Driver;

  bool runFrames(uint64_t count, std::string& error) {
    for (uint64_t i = 0; i < count; ++i) {
      if (!g_bench.drawEveryFrame) {
        const Clock::time_point t0 = Clock::now();
        if (!Driver::runFrames(1, error)) return false;
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (ms > g_bench.slowestUpdateMs) {
          g_bench.slowestUpdateMs = ms;
          g_bench.slowestUpdateFrame = frames();
        }
        noteTextures();
        if (g_bench.recordPeers) notePeerFrame();
        const auto& ex = g_bench.explainFrames;
        if (std::find(ex.begin(), ex.end(), frames()) != ex.end()) explainFrame(frames());
        continue;
      }
      FrameRecord r;
      const size_t decodedBefore = Engine::get().textures().decodedBytes();
      const Clock::time_point t0 = Clock::now();
      if (!Driver::runFrames(1, error)) return false;
      const Clock::time_point t1 = Clock::now();
      director().renderFrame(g_bench.frameBuffer);
      const Clock::time_point t2 = Clock::now();
      r.frame = frames();
      r.updateMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
      r.drawMs = std::chrono::duration<double, std::milli>(t2 - t1).count();
      if (g_bench.verify) verifyFrame();
      r.where = describeScreen();
      const size_t decodedAfter = Engine::get().textures().decodedBytes();
      r.decodedGrowth = decodedAfter > decodedBefore ? decodedAfter - decodedBefore : 0;
      g_bench.records.push_back(std::move(r));
      noteTextures();
    }
    return true;
  }

  bool writeShot(const std::string& path, std::string& error) {
    const size_t slash = path.rfind('/');
    g_bench.lastShot = slash == std::string::npos ? path : path.substr(slash + 1);
    ++g_bench.shotCount;
    if (g_bench.recordPeers) {
      if (g_bench.lastShot == "02_play_area.png") recordPeerList("play area");
      if (g_bench.lastShot == "99_completion.png") recordPeerList("celebration");
    }
    const Clock::time_point t0 = Clock::now();
    bool ok = true;
    if (g_bench.shots == ShotMode::Write) {
      ok = Driver::writeShot(path, error);
    } else if (g_bench.shots == ShotMode::Render) {
      PixelBuffer frame;
      frame.resize(window().width, window().height);
      director().renderFrame(frame);
      std::vector<uint8_t> png;
      ok = encodePng(frame, png);
      if (!ok) error = "could not encode the frame as PNG";
      offerShotFrame(std::move(frame));
    }
    g_bench.shotSeconds += secondsSince(t0);
    return ok;
  }

 private:
  static void noteTextures() {
    g_bench.peakDecoded = std::max(g_bench.peakDecoded, Engine::get().textures().decodedBytes());
    g_bench.decodeThreads = Engine::get().textures().decodeThreads();
  }
};

}  // namespace headless
}  // namespace gm

// The player itself, unchanged, compiled against the bench driver.
#define Driver BenchDriver
#include "app/autoplay.cpp"  // NOLINT(bugprone-suspicious-include)
#undef Driver

namespace {

using gm::headless::BenchDriver;

struct Memory {
  long rssKb = 0;
  long hwmKb = 0;
};

Memory readMemory() {
  Memory m;
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 6, "VmRSS:") == 0) m.rssKb = std::atol(line.c_str() + 6);
    if (line.compare(0, 6, "VmHWM:") == 0) m.hwmKb = std::atol(line.c_str() + 6);
  }
  return m;
}

// Bytes malloc has handed out, including the large blocks it maps on their own (textures).
size_t heapInUse() {
  const struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd;
}

double mb(double bytes) { return bytes / (1024.0 * 1024.0); }

// A store file of its own, so that runs start alike and nothing of the user's is touched.
std::string freshStore() {
  const std::string path = "/tmp/bench_playthrough_" + std::to_string(::getpid()) + ".store";
  std::remove(path.c_str());
  return path;
}

gm::headless::Options benchOptions(const std::string& shotDir) {
  gm::headless::Options o;
  o.headless = true;
  o.store = freshStore();
  o.storeGiven = true;
  o.language = "en";
  o.assets = GLIMMORA_ASSET_DIR;
  o.autoplay = shotDir;
  o.java = false;
  o.javaGiven = true;
  return o;
}

std::string shotFolder() {
  const std::string dir = "/tmp/bench_playthrough_shots_" + std::to_string(::getpid());
  ::mkdir(dir.c_str(), 0755);
  return dir;
}

// The player's status. With the screenshots skipped, no contact sheet either, when the player
// can leave it out (it draws the frame again for its thumbnails).
int runPlayer(BenchDriver& driver, const std::string& dir) {
  if constexpr (std::is_constructible_v<Player, BenchDriver&, std::string, bool>) {
    return Player(driver, dir, g_bench.shots != ShotMode::Skip).play();
  } else {
    return Player(driver, dir).play();
  }
}

// One play-through in a fresh engine; returns the autoplay's status.
int playOnce(const gm::headless::Options& options, uint64_t* frames) {
  std::remove(options.store.c_str());  // every run starts as a first launch
  BenchDriver driver(options, nullptr, launchGame);
  driver.startEngine();
  const int status = runPlayer(driver, options.autoplay);
  if (frames) *frames = driver.frames();
  driver.shutdown();
  return status;
}

int speed(int runs, bool skippedOnly) {
  const gm::headless::Options options = benchOptions(shotFolder());
  struct Mode {
    ShotMode shots;
    const char* name;
  };
  const Mode modes[] = {{ShotMode::Skip, "screenshots skipped"},
                        {ShotMode::Render, "screenshots rendered and encoded, not written"}};
  for (const Mode& mode : modes) {
    if (skippedOnly && mode.shots != ShotMode::Skip) continue;
    std::vector<double> ratios;
    for (int i = 0; i < runs; ++i) {
      g_bench = BenchState();
      g_bench.shots = mode.shots;
      uint64_t frames = 0;
      const Clock::time_point t0 = Clock::now();
      const int status = playOnce(options, &frames);
      const double wall = secondsSince(t0);
      if (status != 0) {
        std::printf("play-through failed (status %d)\n", status);
        return 1;
      }
      const double simulated = static_cast<double>(frames) / 60.0;
      ratios.push_back(simulated / wall);
      std::printf("%s: %llu frames = %.1f s simulated in %.3f s wall (%.3f s in %d screenshots)"
                  ": %.0fx real time; slowest update %.3f ms (frame %llu), %d image decoding threads\n",
                  mode.name, static_cast<unsigned long long>(frames), simulated, wall,
                  g_bench.shotSeconds, g_bench.shotCount, simulated / wall, g_bench.slowestUpdateMs,
                  static_cast<unsigned long long>(g_bench.slowestUpdateFrame), g_bench.decodeThreads);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("%s: median %.0fx real time over %d runs\n", mode.name,
                ratios[ratios.size() / 2], runs);
  }
  return 0;
}

// One play-through with the bench's frame buffer at the window's size; false (said) on failure.
bool playAtWindowSize() {
  const gm::headless::Options options = benchOptions(shotFolder());
  const gm::headless::WindowSize w = gm::headless::windowForScreen(options.screenWidth,
                                                                   options.screenHeight);
  g_bench.frameBuffer.resize(w.width, w.height);
  const int status = playOnce(options, nullptr);
  if (status != 0) std::printf("play-through failed (status %d)\n", status);
  return status == 0;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5));
  return v[i];
}

int frames(int top, bool verify) {
  g_bench = BenchState();
  g_bench.drawEveryFrame = true;
  g_bench.verify = verify;
  if (verify) g_bench.reference = gm::makeCpuRenderer();
  if (!playAtWindowSize()) return 1;
  std::printf("image decoding threads started: %d\n", g_bench.decodeThreads);
  std::vector<FrameRecord>& recs = g_bench.records;
  std::vector<double> total, update, draw;
  for (const FrameRecord& r : recs) {
    total.push_back(r.updateMs + r.drawMs);
    update.push_back(r.updateMs);
    draw.push_back(r.drawMs);
  }
  const size_t over = static_cast<size_t>(
      std::count_if(total.begin(), total.end(), [](double ms) { return ms > 1000.0 / 60.0; }));
  std::printf("%zu frames, each updated and drawn (768 x 1024)\n", recs.size());
  std::printf("update+draw: median %.3f ms, p99 %.3f ms, max %.3f ms; %zu frames over 16.7 ms\n",
              percentile(total, 0.5), percentile(total, 0.99), percentile(total, 1.0), over);
  std::printf("update alone: median %.3f ms, max %.3f ms; draw alone: median %.3f ms, max %.3f ms\n",
              percentile(update, 0.5), percentile(update, 1.0), percentile(draw, 0.5),
              percentile(draw, 1.0));
  std::vector<size_t> order(recs.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return total[a] > total[b]; });
  if (verify)
    std::printf("verified %llu frames against whole redraws: %llu differ (first: frame %llu)\n",
                static_cast<unsigned long long>(g_bench.verified),
                static_cast<unsigned long long>(g_bench.mismatches),
                static_cast<unsigned long long>(g_bench.firstMismatch));
  std::printf("busiest frames:\n");
  for (int i = 0; i < top && i < static_cast<int>(order.size()); ++i) {
    const FrameRecord& r = recs[order[i]];
    std::string loaded;
    if (r.decodedGrowth > 0) {
      char text[64];
      std::snprintf(text, sizeof text, ", %.1f MB of images decoded", mb(r.decodedGrowth));
      loaded = text;
    }
    std::printf("  frame %6llu (t=%8.3f): %7.3f ms (update %7.3f, draw %6.3f)  %s%s\n",
                static_cast<unsigned long long>(r.frame), r.frame / 60.0, r.updateMs + r.drawMs,
                r.updateMs, r.drawMs, r.where.c_str(), loaded.c_str());
  }
  return 0;
}

int explain(const std::vector<uint64_t>& which) {
  g_bench = BenchState();
  g_bench.explainFrames = which;
  return playAtWindowSize() ? 0 : 1;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// The three pictures of a list side by side in one PNG: ours, pixman's, cairo's.
void writePeerPictures(const std::string& dir, size_t index, const gm::PixelBuffer& ours,
                       const std::vector<uint32_t>& pixman, const std::vector<uint32_t>& cairo) {
  gm::PixelBuffer sheet;
  sheet.resize(ours.width * 3, ours.height);
  const uint32_t* peer[2] = {pixman.data(), cairo.data()};
  for (int y = 0; y < ours.height; ++y) {
    std::memcpy(sheet.row(y), ours.row(y), static_cast<size_t>(ours.width) * 4);
    for (int k = 0; k < 2; ++k)
      std::memcpy(sheet.row(y) + static_cast<size_t>(ours.width) * 4 * (k + 1),
                  peer[k] + static_cast<size_t>(y) * ours.width, static_cast<size_t>(ours.width) * 4);
  }
  std::string error;
  const std::string path = dir + "/peers_" + std::to_string(index) + ".png";
  if (!gm::writePngFile(sheet, path, error)) std::printf("%s\n", error.c_str());
}

int peerFrames(int reps, const std::string& pictureDir) {
  g_bench = BenchState();
  g_bench.recordPeers = true;
  if (!playAtWindowSize()) return 1;
  std::unique_ptr<gm::RenderBackend> cpu = gm::makeCpuRenderer();
  size_t index = 0;
  for (const auto& [what, list] : g_bench.peerLists) {
    gm::PixelBuffer ours;
    ours.resize(list.width, list.height);
    std::vector<uint32_t> pixmanPixels(static_cast<size_t>(list.width) * list.height);
    std::vector<uint32_t> cairoPixels(pixmanPixels.size());
    peers::PixmanReplay pixman(list);
    peers::CairoReplay cairo(list);
    std::vector<double> tOurs, tPixman, tCairo;
    auto timeMs = [](auto&& fn) {
      const Clock::time_point t0 = Clock::now();
      fn();
      return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    };
    for (int r = -1; r < reps; ++r) {  // the first round warms caches and is not counted
      const double a = timeMs([&] { peers::replayCpu(*cpu, list, ours); });
      const double b = timeMs([&] { pixman.run(pixmanPixels.data()); });
      const double c = timeMs([&] { cairo.run(cairoPixels.data()); });
      if (r < 0) continue;
      tOurs.push_back(a);
      tPixman.push_back(b);
      tCairo.push_back(c);
    }
    if (!pictureDir.empty())
      writePeerPictures(pictureDir, index, ours, pixmanPixels, cairoPixels);
    ++index;
    const double mo = median(tOurs), mp = median(tPixman), mc = median(tCairo);
    std::printf("%s: %zu calls; medians of %d: ours %.3f ms, pixman %.3f ms, cairo %.3f ms; ours / "
                "best peer = %.2f (pixman %.2f, cairo %.2f); mean difference from ours per "
                "channel: pixman %.2f, cairo %.2f\n",
                what.c_str(), list.draws(), reps, mo, mp, mc, mo / std::min(mp, mc), mo / mp, mo / mc,
                peers::meanDifference(ours, pixmanPixels.data()),
                peers::meanDifference(ours, cairoPixels.data()));
  }
  if (g_bench.peerLists.size() != 3) {
    std::printf("expected three frames, recorded %zu\n", g_bench.peerLists.size());
    return 1;
  }
  return 0;
}

int memory(int visits) {
  const Memory before = readMemory();
  const size_t heapBefore = heapInUse();
  const gm::headless::Options options = benchOptions(shotFolder());
  g_bench = BenchState();
  g_bench.shots = ShotMode::Write;
  BenchDriver driver(options, nullptr, launchGame);
  driver.startEngine();
  std::printf("before the engine: rss %.1f MB, heap in use %.1f MB\n", before.rssKb / 1024.0,
              mb(static_cast<double>(heapBefore)));
  for (int visit = 1; visit <= visits; ++visit) {
    Player player(driver, options.autoplay, false);
    const int status = player.play();
    if (status != 0) {
      std::printf("play-through %d failed (status %d)\n", visit, status);
      return 1;
    }
    if (visit == 1) {
      const Memory m = readMemory();
      const size_t decoded = g_bench.peakDecoded;
      std::printf("first play-through: peak rss %.1f MB (%.1f MB above the start), texture cache "
                  "at most %.1f MB decoded: peak rss / decoded = %.2f, growth / decoded = %.2f\n",
                  m.hwmKb / 1024.0, (m.hwmKb - before.rssKb) / 1024.0, mb(decoded),
                  m.hwmKb * 1024.0 / decoded, (m.hwmKb - before.rssKb) * 1024.0 / decoded);
    }
    if (!player.goHome()) {
      std::printf("visit %d: no way back to the main screen\n", visit);
      return 1;
    }
    const Memory m = readMemory();
    std::printf("after visit %2d (back on the main screen): rss %.1f MB, peak rss %.1f MB, heap "
                "in use %zu bytes, texture cache %.1f MB decoded, %llu frames\n",
                visit, m.rssKb / 1024.0, m.hwmKb / 1024.0, heapInUse(),
                mb(static_cast<double>(gm::Engine::get().textures().decodedBytes())),
                static_cast<unsigned long long>(driver.frames()));
    std::fflush(stdout);
  }
  driver.shutdown();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A last word "reference" decodes every image as before the fast decoder and its pool: libpng
  // on the engine thread, the baseline for the same run.
  if (argc > 2 && std::string(argv[argc - 1]) == "reference") {
    gm::detail::setReferenceDecoding(true);
    --argc;
  }
  const std::string mode = argc > 1 ? argv[1] : "";
  const int n = argc > 2 ? std::atoi(argv[2]) : 0;
  if (mode == "speed") return speed(n > 0 ? n : 5, argc > 3 && std::string(argv[3]) == "skip");
  if (mode == "frames") return frames(n > 0 ? n : 10, false);
  if (mode == "verify") return frames(n > 0 ? n : 3, true);
  if (mode == "memory") return memory(n > 0 ? n : 20);
  if (mode == "peers") return peerFrames(n > 0 ? n : 100, argc > 3 ? argv[3] : "");
  if (mode == "explain" && argc > 2) {
    std::vector<uint64_t> which;
    for (int i = 2; i < argc; ++i) which.push_back(std::strtoull(argv[i], nullptr, 10));
    return explain(which);
  }
  std::fprintf(stderr, "usage: %s speed [RUNS [skip]] | frames [TOP] | verify [TOP] | explain FRAME... | peers [REPS [DIR]] | memory [VISITS]"
                       " [reference]\n", argv[0]);
  return 2;
}
