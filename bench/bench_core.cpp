// Engine core figures: one frame's scheduler and action update of a busy scene, touch dispatch
// through many listener nodes, 120 formatted store reads (the per-frame unlock poll), a store
// flush to a real file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "glimmora/action.h"
#include "glimmora/director.h"
#include "glimmora/engine.h"
#include "glimmora/layer.h"
#include "glimmora/store.h"

namespace {

constexpr double kFrame = 1.0 / 60.0;

// An engine on the null backends with a running scene, shut down afterwards.
class Running {
 public:
  explicit Running(gm::EngineOptions opts = gm::EngineOptions()) {
    gm::Engine::start(std::move(opts));
    scene = gm::Scene::create();
    layer = gm::Layer::create();
    scene->addChild(layer);
    gm::director().runWithScene(scene);
  }
  ~Running() { gm::Engine::shutdown(); }
  gm::Scene* scene = nullptr;
  gm::Layer* layer = nullptr;
};

// range(0) nodes, each with four endless actions (a move sequence, a spin, a pulse, and a
// delay-and-call) and range(1) timers.
void BM_FrameUpdate(benchmark::State& state) {
  Running run;
  const int nodes = static_cast<int>(state.range(0));
  const int timers = static_cast<int>(state.range(1));
  long calls = 0;
  for (int i = 0; i < nodes; ++i) {
    gm::Node* n = gm::Node::create();
    n->setPosition(static_cast<float>(i % 768), static_cast<float>(i / 768));
    run.layer->addChild(n, i % 7);
    n->runAction(gm::RepeatForever::create(gm::Sequence::create(
        {gm::MoveBy::create(0.5, gm::Vec2(10, 0)), gm::MoveBy::create(0.5, gm::Vec2(-10, 0))})));
    n->runAction(gm::RepeatForever::create(gm::RotateBy::create(0.3, 45)));
    n->runAction(gm::RepeatForever::create(
        gm::Sequence::create({gm::EaseBackInOut::create(gm::ScaleTo::create(0.4, 0.9f)),
                              gm::ScaleTo::create(0.4, 1.0f)})));
    n->runAction(gm::RepeatForever::create(gm::Sequence::create(
        {gm::DelayTime::create(0.25), gm::CallFunc::create([&calls] { ++calls; })})));
    for (int t = 0; t < timers; ++t) {
      n->schedule([&calls](float) { ++calls; }, t == 0 ? 0.0f : 0.1f * t, "t" + std::to_string(t));
    }
  }
  gm::Director& d = gm::director();
  d.mainLoop(kFrame);
  for (auto _ : state) {
    d.mainLoop(kFrame);
    benchmark::ClobberMemory();
  }
  state.counters["actions"] = nodes * 4.0;
  benchmark::DoNotOptimize(calls);
}
BENCHMARK(BM_FrameUpdate)
    ->Args({500, 0})
    ->Args({500, 2})
    ->Args({1000, 1})
    ->Unit(benchmark::kMicrosecond);

// A press and a release through range(0) listener nodes that do not claim, then one that does.
void BM_TouchDispatch(benchmark::State& state) {
  Running run;
  int began = 0;
  for (int i = 0; i < state.range(0); ++i) {
    gm::Node* n = gm::Node::create();
    run.layer->addChild(n, i % 5);
    gm::TouchListener l;
    l.onBegan = [&began](gm::Touch*, gm::Event*) {
      ++began;
      return false;
    };
    n->addTouchListener(l);
  }
  gm::TouchListener claim;
  claim.onBegan = [](gm::Touch*, gm::Event*) { return true; };
  claim.onEnded = [](gm::Touch*, gm::Event*) {};
  run.scene->addTouchListener(claim);
  gm::Director& d = gm::director();
  for (auto _ : state) {
    d.queueTouch(gm::TouchPhase::Began, gm::Vec2(100, 100));
    d.queueTouch(gm::TouchPhase::Ended, gm::Vec2(100, 100));
    d.mainLoop(kFrame);
  }
  benchmark::DoNotOptimize(began);
}
BENCHMARK(BM_TouchDispatch)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The unlock poll's store side: 120 keys formatted and read, among range(0) other keys.
void BM_StoreRead120FormattedKeys(benchmark::State& state) {
  Running run;
  gm::Store& s = gm::store();
  for (int i = 0; i < state.range(0); ++i) s.setInt("other_key_" + std::to_string(i), i);
  for (int c = 1; c <= 12; ++c) s.setBool("Item_lock[" + std::to_string(c) + "][7]", true);
  for (auto _ : state) {
    int unlocked = 0;
    for (int c = 1; c <= 12; ++c) {
      for (int n = 1; n <= 10; ++n) {
        char key[32];
        std::snprintf(key, sizeof key, "Item_lock[%d][%d]", c, n);
        unlocked += s.getBool(key) ? 1 : 0;
      }
    }
    benchmark::DoNotOptimize(unlocked);
  }
}
BENCHMARK(BM_StoreRead120FormattedKeys)->Arg(5)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The store's share of the poll: the same 120 reads with the keys formatted beforehand.
void BM_StoreRead120Keys(benchmark::State& state) {
  Running run;
  gm::Store& s = gm::store();
  for (int i = 0; i < state.range(0); ++i) s.setInt("other_key_" + std::to_string(i), i);
  std::vector<std::string> keys;
  for (int c = 1; c <= 12; ++c) {
    s.setBool("Item_lock[" + std::to_string(c) + "][7]", true);
    for (int n = 1; n <= 10; ++n)
      keys.push_back("Item_lock[" + std::to_string(c) + "][" + std::to_string(n) + "]");
  }
  for (auto _ : state) {
    int unlocked = 0;
    for (const std::string& key : keys) unlocked += s.getBool(key) ? 1 : 0;
    benchmark::DoNotOptimize(unlocked);
  }
}
BENCHMARK(BM_StoreRead120Keys)->Arg(5)->Arg(1000)->Unit(benchmark::kMicrosecond);

// One changed value and a flush to a real file (temporary file, fsync, rename).
void BM_StoreFlush(benchmark::State& state) {
  char dir[] = "/tmp/glimmora-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string path = std::string(dir) + "/store.dat";
  {
    gm::Store s(gm::makeFileStore(path));
    s.load();
    for (int c = 1; c <= 12; ++c) {
      for (int n = 7; n <= 10; ++n)
        s.setBool("Item_lock[" + std::to_string(c) + "][" + std::to_string(n) + "]", n % 2 == 0);
    }
    int i = 0;
    for (auto _ : state) {
      s.setInt("temp", ++i);
      if (!s.flush()) state.SkipWithError("flush failed");
    }
  }
  ::unlink(path.c_str());
  ::rmdir(dir);
}
BENCHMARK(BM_StoreFlush)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
