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
//   bench_playthrough peers [REPS [DIR]]  the draw lists of three of the game's frames (the play
//                                    area, a zoomed paint step, the celebration) drawn by our CPU
//                                    renderer, pixman and cairo, measured three ways: interleaved
//                                    (ours, pixman, cairo, ours, ...: REPS rounds), warm (each
//                                    renderer REPS times in a row, in turns of 10) and cold (the
//                                    caches emptied before every draw; at most 25 rounds); with
//                                    DIR the three pictures of each, side by side. Then the frames
//                                    in sequence, as `peers sequence` with its defaults.
//   bench_playthrough peers lists [REPS [DIR]]  the three lists alone
//   bench_playthrough peers sequence [FRAMES [PASSES]]  from each of the three moments, the next
//                                    FRAMES (60) frames as the game draws them, replayed PASSES (3)
//                                    times: ours into a window that keeps its frames and redraws
//                                    what changed, pixman and cairo whole (they track no damage);
//                                    each of ours' frames must equal the list drawn whole (exit 1)
//   bench_playthrough memory [VISITS] peak resident memory against the texture cache's decoded
//                                    bytes; then VISITS play-throughs in one process, each ended
//                                    by the home button, with the memory after each
//   ... reference                    any of these with images decoded as before the fast decoder
//                                    and its pool (libpng on the engine thread): the baseline
//
// Run it pinned to one core for frame times (taskset -c N). On more cores our renderer draws the
// bands of a large list on up to four threads; pixman and cairo stay on one. Everything goes to
// standard output.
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
#include <functional>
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
#include "render/cpu/render_cpu.h"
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

// `peers`: the frames the game draws from one of the moments on (the first is the moment itself).
struct PeerSequence {
  std::string what;
  std::vector<peers::DrawList> frames;
  peers::SequenceRecorder recorder;
  bool open = true;
  std::string endedEarly;  // why it has fewer frames than asked for
  int changedWithoutVersion = 0, recopied = 0, canvasesRecopied = 0;
};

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
  std::vector<PeerSequence> sequences;
  int sequenceFrames = 0;  // frames recorded after each moment; 0: no sequences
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

void closeSequence(PeerSequence& s, const std::string& why) {
  s.open = false;
  s.endedEarly = why;
  s.changedWithoutVersion = s.recorder.changedWithoutVersion();
  s.recopied = s.recorder.recopied();
  s.canvasesRecopied = s.recorder.canvasesRecopied();
  s.recorder = peers::SequenceRecorder();  // lets go of the game's textures
}

// One more frame of every sequence still recording, as the frame just updated would be drawn.
void extendSequences() {
  for (PeerSequence& s : g_bench.sequences) {
    if (!s.open) continue;
    gm::Scene* scene = gm::director().getRunningScene();
    if (!scene || gm::director().isInTransition()) {
      closeSequence(s, "a scene transition began");
      continue;
    }
    const gm::PixelBuffer& fb = g_bench.frameBuffer;
    s.frames.push_back(s.recorder.record(scene, fb.width, fb.height));
    if (s.frames.size() > static_cast<size_t>(g_bench.sequenceFrames)) closeSequence(s, "");
  }
}

bool sequencesOpen() {
  return std::any_of(g_bench.sequences.begin(), g_bench.sequences.end(), [](const PeerSequence& s) { return s.open; });
}

void recordPeerList(const std::string& what) {
  gm::Scene* scene = gm::director().getRunningScene();
  if (!scene || gm::director().isInTransition()) return;
  const gm::PixelBuffer& fb = g_bench.frameBuffer;
  g_bench.peerLists.emplace_back(what, peers::record(scene, fb.width, fb.height));
  if (g_bench.sequenceFrames <= 0) return;
  g_bench.sequences.emplace_back();
  PeerSequence& s = g_bench.sequences.back();
  s.what = what;
  s.frames.push_back(s.recorder.record(scene, fb.width, fb.height));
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
        if (g_bench.recordPeers) {
          extendSequences();
          notePeerFrame();
        }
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
      std::vector<uint8_t> png;
      ok = encodeShot(png, error);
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

// One play-through in a fresh engine; returns the autoplay's status. `after` runs once the
// player is done, before the engine stops.
int playOnce(const gm::headless::Options& options, uint64_t* frames,
             const std::function<void(BenchDriver&)>& after = nullptr) {
  std::remove(options.store.c_str());  // every run starts as a first launch
  BenchDriver driver(options, nullptr, launchGame);
  driver.startEngine();
  const int status = runPlayer(driver, options.autoplay);
  if (status == 0 && after) after(driver);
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
bool playAtWindowSize(const std::function<void(BenchDriver&)>& after = nullptr) {
  const gm::headless::Options options = benchOptions(shotFolder());
  const gm::headless::WindowSize w = gm::headless::windowForScreen(options.screenWidth,
                                                                   options.screenHeight);
  g_bench.frameBuffer.resize(w.width, w.height);
  const int status = playOnce(options, nullptr, after);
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

double msOf(const std::function<void()>& fn) {
  const Clock::time_point t0 = Clock::now();
  fn();
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Empties the processor's caches, outside any timing: writes and then reads a buffer of twice the
// last-level cache (at least 64 MiB), a word in every cache line.
class CacheFlush {
 public:
  CacheFlush() {
    const long l3 = sysconf(_SC_LEVEL3_CACHE_SIZE);
    lastLevel_ = l3 > 0 ? static_cast<size_t>(l3) : 0;
    words_.resize(std::max<size_t>(2 * lastLevel_, size_t{64} << 20) / sizeof(uint64_t));
  }
  void operator()() {
    ++round_;
    for (size_t i = 0; i < words_.size(); i += kLineWords) words_[i] = round_ + i;
    uint64_t sum = 0;
    for (size_t i = 0; i < words_.size(); i += kLineWords) sum += words_[i];
    sink_ = sink_ + sum;
  }
  size_t bytes() const { return words_.size() * sizeof(uint64_t); }
  size_t lastLevel() const { return lastLevel_; }

 private:
  static constexpr size_t kLineWords = 64 / sizeof(uint64_t);
  std::vector<uint64_t> words_;
  size_t lastLevel_ = 0;
  uint64_t round_ = 0;
  volatile uint64_t sink_ = 0;
};

struct PeerTimes {
  std::vector<double> ours, pixman, cairo;
};

// The medians, each with its quartiles (a wide span: the machine was busy meanwhile), and the ratios.
// With `paired`, the i-th times of the three were taken together (the same round or turn): the
// median of their ratios leaves out a change of the machine's speed that outlasts a round.
void printPeerLine(const std::string& head, const PeerTimes& t, bool paired) {
  const double mo = median(t.ours), mp = median(t.pixman), mc = median(t.cairo);
  auto q = [](const std::vector<double>& v) {
    char text[48];
    std::snprintf(text, sizeof text, "%.3f..%.3f", percentile(v, 0.25), percentile(v, 0.75));
    return std::string(text);
  };
  std::string rounds;
  if (paired) {
    std::vector<double> r;
    for (size_t i = 0; i < t.ours.size() && i < t.pixman.size() && i < t.cairo.size(); ++i)
      r.push_back(t.ours[i] / std::min(t.pixman[i], t.cairo[i]));
    char text[64];
    std::snprintf(text, sizeof text, "; round by round: %.2f", median(r));
    rounds = text;
  }
  std::printf("  %s, medians of %zu: ours %.3f ms, pixman %.3f ms, cairo %.3f ms; ours / best peer = %.2f "
              "(pixman %.2f, cairo %.2f)%s; quartiles: ours %s, pixman %s, cairo %s\n",
              head.c_str(), t.ours.size(), mo, mp, mc, mo / std::min(mp, mc), mo / mp, mo / mc, rounds.c_str(),
              q(t.ours).c_str(), q(t.pixman).c_str(), q(t.cairo).c_str());
}

// Cold draws are fewer: every one of them waits for a flush of the whole cache.
constexpr int kMaxColdRounds = 25;
// Warm draws come in runs of this many in a row (the first of each not counted: it finds the other
// renderers' data), the three renderers' runs taking turns, so that a change in the load of the
// machine, which others share, falls on all three alike.
constexpr int kWarmRun = 10;

// The three recorded lists, each drawn by the three renderers interleaved, warm and cold.
void measureLists(int reps, const std::string& pictureDir) {
  std::unique_ptr<gm::RenderBackend> cpu = gm::makeCpuRenderer();
  CacheFlush flush;
  const int coldRounds = std::min(reps, kMaxColdRounds);
  std::printf("peer lists: each drawn by ours (CPU, into a buffer: the whole list every time), pixman and cairo\n"
              "  interleaved: ours, pixman, cairo, ours, ...: each finds the other two's data in the caches\n"
              "  warm: each renderer draws the list %d times in a row (in turns of %d, the first of each not "
              "counted): the caches hold what it drew last time\n"
              "  cold: before every draw the caches are emptied (%.0f MiB written and read; last-level cache "
              "%.0f MiB as sysconf says)\n",
              reps, kWarmRun, mb(static_cast<double>(flush.bytes())), mb(static_cast<double>(flush.lastLevel())));
  size_t index = 0;
  // Named, not a structured binding: the lambdas below capture `list`, which C++17 allows only
  // of a variable (GCC takes it anyway, clang refuses it).
  for (const auto& entry : g_bench.peerLists) {
    const std::string& what = entry.first;
    const peers::DrawList& list = entry.second;
    gm::PixelBuffer ours;
    ours.resize(list.width, list.height);
    std::vector<uint32_t> pixmanPixels(static_cast<size_t>(list.width) * list.height);
    std::vector<uint32_t> cairoPixels(pixmanPixels.size());
    peers::PixmanReplay pixman(list);
    peers::CairoReplay cairo(list);
    const std::function<void()> draw[3] = {[&] { peers::replayCpu(*cpu, list, ours); },
                                           [&] { pixman.run(pixmanPixels.data()); },
                                           [&] { cairo.run(cairoPixels.data()); }};
    auto slot = [](PeerTimes& t, int k) -> std::vector<double>& { return k == 0 ? t.ours : k == 1 ? t.pixman : t.cairo; };
    PeerTimes interleaved, warm, cold;
    for (int r = -1; r < reps; ++r)  // the first round warms caches and is not counted
      for (int k = 0; k < 3; ++k) {
        const double ms = msOf(draw[k]);
        if (r >= 0) slot(interleaved, k).push_back(ms);
      }
    for (int done = 0; done < reps; done += kWarmRun)
      for (int k = 0; k < 3; ++k)
        for (int r = -1; r < std::min(kWarmRun, reps - done); ++r) {
          const double ms = msOf(draw[k]);
          if (r >= 0) slot(warm, k).push_back(ms);
        }
    for (int r = 0; r < coldRounds; ++r)
      for (int k = 0; k < 3; ++k) {
        flush();
        slot(cold, k).push_back(msOf(draw[k]));
      }
    if (!pictureDir.empty())
      writePeerPictures(pictureDir, index, ours, pixmanPixels, cairoPixels);
    ++index;
    std::printf("%s: %zu calls, %d x %d; mean difference from ours per channel: pixman %.2f, cairo %.2f\n",
                what.c_str(), list.draws(), list.width, list.height,
                peers::meanDifference(ours, pixmanPixels.data()), peers::meanDifference(ours, cairoPixels.data()));
    printPeerLine("interleaved", interleaved, true);
    printPeerLine("warm", warm, true);
    printPeerLine("cold", cold, true);
  }
  // Pixman and cairo draw on the calling thread; ours shares a large list's bands with a crew
  // when the process may use more than one processor (pin it to one core to compare alike).
  const int threads = gm::detail::cpuRendererThreadsStarted() + 1;
  std::printf("ours drew these lists on %d thread%s, pixman and cairo on one\n", threads, threads == 1 ? "" : "s");
}

size_t pixelsChanged(const gm::PixelBuffer& a, const gm::PixelBuffer& b) {
  size_t n = 0;
  for (size_t i = 0; i + 3 < a.rgba.size(); i += 4) n += std::memcmp(&a.rgba[i], &b.rgba[i], 4) != 0;
  return n;
}

// Each sequence replayed `passes` times, frame by frame: ours into a window as the game draws its
// frames, pixman and cairo whole; every frame of ours checked against the list drawn whole by a
// renderer of its own. False (said in one line) if any differ.
bool measureSequences(int passes) {
  std::printf("frames in sequence: ours draws into a window as the game does (clear, begin, the draws, end, "
              "make opaque, take the frame, which copies it out): the window keeps the frame and draws "
              "again only what changed; pixman and cairo have no damage tracking of their own and draw "
              "every frame whole; interleaved per frame (ours, pixman, cairo)\n");
  for (const PeerSequence& s : g_bench.sequences) {
    const size_t n = s.frames.size() > 0 ? s.frames.size() - 1 : 0;
    if (n == 0) {
      std::printf("%s: no frames recorded after the moment (%s)\n", s.what.c_str(), s.endedEarly.c_str());
      return false;
    }
    const int w = s.frames[0].width, h = s.frames[0].height;
    std::unique_ptr<gm::RenderBackend> cpu = gm::makeCpuRenderer();
    std::unique_ptr<gm::RenderBackend> wholeCpu = gm::makeCpuRenderer();
    peers::PixmanReplay pixman;
    peers::CairoReplay cairo;
    for (const peers::DrawList& f : s.frames) {
      pixman.prepare(f);
      cairo.prepare(f);
    }
    const gm::RenderTarget window = gm::RenderTarget::window(w, h);
    gm::PixelBuffer shown, whole, previous;
    whole.resize(w, h);
    std::vector<uint32_t> pixmanPixels(static_cast<size_t>(w) * h), cairoPixels(pixmanPixels.size());
    std::vector<PeerTimes> perFrame(n);
    size_t checked = 0, differ = 0, firstDiffer = 0, listsChanged = 0, picturesChanged = 0;
    std::vector<double> changedShare;
    for (int pass = 0; pass < passes; ++pass) {
      // The moment itself: drawn by all three, not counted, so that ours' first frame is drawn
      // over the frame before it, as in the game.
      peers::replayCpu(*cpu, s.frames[0], window);
      cpu->makeOpaque(window);
      cpu->takeFrame(window, shown);
      pixman.run(s.frames[0], pixmanPixels.data());
      cairo.run(s.frames[0], cairoPixels.data());
      previous = shown;
      for (size_t i = 1; i <= n; ++i) {
        const peers::DrawList& f = s.frames[i];
        PeerTimes& t = perFrame[i - 1];
        t.ours.push_back(msOf([&] {
          peers::replayCpu(*cpu, f, window);
          cpu->makeOpaque(window);
          cpu->takeFrame(window, shown);
        }));
        t.pixman.push_back(msOf([&] { pixman.run(f, pixmanPixels.data()); }));
        t.cairo.push_back(msOf([&] { cairo.run(f, cairoPixels.data()); }));
        peers::replayCpu(*wholeCpu, f, whole);
        wholeCpu->makeOpaque(whole);
        ++checked;
        if (shown.rgba != whole.rgba && differ++ == 0) firstDiffer = i;
        if (pass == 0) {
          if (!peers::sameDrawing(f, s.frames[i - 1])) ++listsChanged;
          const size_t px = pixelsChanged(shown, previous);
          if (px > 0) ++picturesChanged;
          changedShare.push_back(100.0 * static_cast<double>(px) / (static_cast<double>(w) * h));
        }
        previous = shown;
      }
    }
    if (differ > 0) {
      std::printf("%s: %zu of %zu frames drawn by ours into the window differ from the same list drawn whole "
                  "(first: frame %zu after the moment)\n", s.what.c_str(), differ, checked, firstDiffer);
      return false;
    }
    PeerTimes medians;
    double total[3] = {0, 0, 0};
    for (const PeerTimes& t : perFrame) {
      medians.ours.push_back(median(t.ours));
      medians.pixman.push_back(median(t.pixman));
      medians.cairo.push_back(median(t.cairo));
      total[0] += medians.ours.back();
      total[1] += medians.pixman.back();
      total[2] += medians.cairo.back();
    }
    std::printf("%s: %zu frames after the moment%s%s, %d passes; each frame's time the median of its passes\n",
                s.what.c_str(), n, s.endedEarly.empty() ? "" : ", stopped early: ", s.endedEarly.c_str(), passes);
    printPeerLine("per frame", medians, false);
    std::printf("  total of the %zu frames: ours %.3f ms, pixman %.3f ms, cairo %.3f ms; ours / best peer = %.2f\n",
                n, total[0], total[1], total[2], total[0] / std::min(total[1], total[2]));
    // The renderer counts no draws of its own: a frame whose picture changed was drawn into, one
    // whose list equals the frame before's is given nothing new to draw.
    if (picturesChanged == listsChanged)
      std::printf("  ours drew in %zu of %zu frames: those changed their draw list and their picture, the "
                  "others' lists equal the frame before's\n", listsChanged, n);
    else
      std::printf("  ours drew in between %zu (the picture changed) and %zu (the draw list changed) of %zu frames\n",
                  picturesChanged, listsChanged, n);
    std::printf("  pixels changed from the frame before: median %.2f %%, max %.2f %% of the window; textures "
                "copied again as they changed: %d (%d canvases drawn into, redrawn where they are shown)\n",
                median(changedShare), *std::max_element(changedShare.begin(), changedShare.end()), s.recopied,
                s.canvasesRecopied);
    std::printf("  checked: all %zu of ours' frames equal the same list drawn whole by a renderer of its own; "
                "%d textures changed their bytes without a new version\n",
                checked, s.changedWithoutVersion);
  }
  return true;
}

struct PeerRun {
  bool lists = true;
  int reps = 100;
  std::string pictureDir;
  bool sequences = true;
  int frames = 60;
  int passes = 3;
};

int peerFrames(const PeerRun& run) {
  g_bench = BenchState();
  g_bench.recordPeers = true;
  g_bench.sequenceFrames = run.sequences ? run.frames : 0;
  // The celebration goes on after the player is done: its frames are run until every sequence
  // has its own.
  auto finish = [&](BenchDriver& driver) {
    std::string error;
    for (int i = 0; i <= run.frames && sequencesOpen(); ++i)
      if (!driver.runFrames(1, error)) break;
    for (PeerSequence& s : g_bench.sequences)
      if (s.open) closeSequence(s, "the game stopped running frames");
  };
  if (!playAtWindowSize(finish)) return 1;
  if (g_bench.peerLists.size() != 3) {
    std::printf("expected three frames, recorded %zu\n", g_bench.peerLists.size());
    return 1;
  }
  if (run.lists) measureLists(run.reps, run.pictureDir);
  if (run.sequences && !measureSequences(run.passes)) return 1;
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
  if (mode == "peers") {
    PeerRun run;
    const std::string part = argc > 2 ? argv[2] : "";
    if (part == "sequence") {
      run.lists = false;
      if (argc > 3 && std::atoi(argv[3]) > 0) run.frames = std::atoi(argv[3]);
      if (argc > 4 && std::atoi(argv[4]) > 0) run.passes = std::atoi(argv[4]);
    } else {
      const int first = part == "lists" ? 3 : 2;
      run.sequences = part != "lists";
      if (argc > first && std::atoi(argv[first]) > 0) run.reps = std::atoi(argv[first]);
      if (argc > first + 1) run.pictureDir = argv[first + 1];
    }
    return peerFrames(run);
  }
  if (mode == "explain" && argc > 2) {
    std::vector<uint64_t> which;
    for (int i = 2; i < argc; ++i) which.push_back(std::strtoull(argv[i], nullptr, 10));
    return explain(which);
  }
  std::fprintf(stderr, "usage: %s speed [RUNS [skip]] | frames [TOP] | verify [TOP] | explain FRAME... | peers [lists] [REPS [DIR]] | peers sequence [FRAMES [PASSES]] | memory [VISITS]"
                       " [reference]\n", argv[0]);
  return 2;
}
