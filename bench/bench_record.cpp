// What recording costs a frame. The window and the browser step the engine by a fixed 1/60 s and
// the recorder counts each step and writes each input; the peer is the same frame stepped by a
// variable, jittered dt (what a loop that followed the wall clock would do) with nothing
// recorded. Each frame moves the touch (a drag: the most a recording writes, two lines a frame),
// on the main screen. The engine's update only: drawing, the same in both, is left out. The
// fixed step alone is there too, so that the recorder's own share shows.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/bench_launch.h"
#include "glimmora/director.h"
#include "glimmora/engine.h"
#include "glimmora/input.h"
#include "headless/recorder.h"

namespace {

constexpr double kStep = 1.0 / 60.0;

// The game on its main screen, settled.
class MainScreen {
 public:
  MainScreen() {
    gm::EngineOptions opts;
    opts.assetDir = GLIMMORA_ASSET_DIR;
    gm::Engine::start(std::move(opts));
    ok = launchGame();
    for (int i = 0; ok && i < 120; ++i) gm::director().mainLoop(kStep);
    gm::director().queueTouch(gm::TouchPhase::Began, gm::Vec2(700, 60));
  }
  ~MainScreen() { gm::Engine::shutdown(); }
  bool ok = false;
};

// A drag to and fro along the bottom of the screen, away from the buttons.
gm::Vec2 dragPoint(int64_t i) {
  const int64_t k = i % 400;
  return gm::Vec2(static_cast<float>(300 + (k < 200 ? k : 400 - k)), 60.0f);
}

// Wall-clock dt of a 60 Hz display with jitter: 16.7 ms +- 4 ms, the same sequence each run.
double jitteredDt(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return kStep + ((state >> 8) % 8001 - 4000) * 1e-6;
}

void BM_FrameVariableStep(benchmark::State& state) {
  MainScreen game;
  if (!game.ok) {
    state.SkipWithError("the game did not launch");
    return;
  }
  uint32_t rng = 1;
  int64_t i = 0;
  for (auto _ : state) {
    gm::director().queueTouch(gm::TouchPhase::Moved, dragPoint(i++));
    gm::director().mainLoop(jitteredDt(rng));
  }
}

// The fixed step alone: what the window and the browser did before recording was added.
void BM_FrameFixedStep(benchmark::State& state) {
  MainScreen game;
  if (!game.ok) {
    state.SkipWithError("the game did not launch");
    return;
  }
  int64_t i = 0;
  for (auto _ : state) {
    gm::director().queueTouch(gm::TouchPhase::Moved, dragPoint(i++));
    gm::director().mainLoop(kStep);
  }
}

// `toFile`: the window's recorder, writing each frame's lines to its file; else the browser's,
// in memory.
void fixedRecorded(benchmark::State& state, bool toFile) {
  MainScreen game;
  if (!game.ok) {
    state.SkipWithError("the game did not launch");
    return;
  }
  char folder[] = "/tmp/glimmora-bench-record-XXXXXX";
  if (!::mkdtemp(folder)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string file = std::string(folder) + "/session.txt";
  std::string error;
  std::unique_ptr<gm::headless::Recorder> recorder =
      toFile ? gm::headless::Recorder::toFile(file, "", error) : gm::headless::Recorder::inMemory();
  if (!recorder) {
    state.SkipWithError(error.c_str());
    return;
  }
  recorder->begin(gm::headless::RecordingSetup());
  int64_t i = 0;
  for (auto _ : state) {
    const gm::Vec2 p = dragPoint(i++);
    recorder->touch(gm::TouchPhase::Moved, p);
    gm::director().queueTouch(gm::TouchPhase::Moved, p);
    gm::director().mainLoop(kStep);
    recorder->frameDone();
  }
  recorder->finish(error);
  recorder.reset();
  std::remove(file.c_str());
  ::rmdir(folder);
}

void BM_FrameFixedStepRecordedToFile(benchmark::State& state) { fixedRecorded(state, true); }
void BM_FrameFixedStepRecordedInMemory(benchmark::State& state) { fixedRecorded(state, false); }

}  // namespace

// The same frames in each (20000, 5.6 minutes of play), so that each run meets the same scenes.
BENCHMARK(BM_FrameVariableStep)->Unit(benchmark::kMicrosecond)->Iterations(20000);
BENCHMARK(BM_FrameFixedStep)->Unit(benchmark::kMicrosecond)->Iterations(20000);
BENCHMARK(BM_FrameFixedStepRecordedToFile)->Unit(benchmark::kMicrosecond)->Iterations(20000);
BENCHMARK(BM_FrameFixedStepRecordedInMemory)->Unit(benchmark::kMicrosecond)->Iterations(20000);

BENCHMARK_MAIN();
