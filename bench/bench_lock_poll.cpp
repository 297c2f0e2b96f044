// The dress-up unlock poll as the play area runs it every frame: 120 keys formatted and read
// from the store, lock sprites hidden for the unlocked ones. A frame is 16.7 ms; the poll has
// to stay far below 1% of that (167 us).
#include <benchmark/benchmark.h>

#include <string>

#include "glimmora/director.h"
#include "glimmora/engine.h"
#include "glimmora/store.h"
#include "play_area/rodirir.h"
#include "shell/globals.h"

namespace {

// A live play area on the null backends, with `unlocked` of the 48 lockable items unlocked
// (spread over the categories) and `noise` unrelated keys, so lookups see a realistic map.
class PlayArea {
 public:
  PlayArea(int unlocked, int noise) {
    gm::EngineOptions opts;
    opts.assetDir = GLIMMORA_ASSET_DIR;
    gm::Engine::start(std::move(opts));
    gm::Store& s = gm::store();
    for (int i = 0; i < noise; ++i) s.setInt("other_key_" + std::to_string(i), i);
    int written = 0;
    for (int n = 7; n <= 10 && written < unlocked; ++n) {
      for (int c = 1; c <= 12 && written < unlocked; ++c, ++written) s.setBool(itemLockKey(c, n), true);
    }
    layer_ = RodiRir::create();
    if (layer_ != nullptr) layer_->retain();
  }
  ~PlayArea() {
    if (layer_ != nullptr) layer_->release();
    gm::Engine::shutdown();
  }
  RodiRir* layer() const { return layer_; }

 private:
  RodiRir* layer_ = nullptr;
};

void BM_LockOpen(benchmark::State& state) {
  PlayArea area(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if (area.layer() == nullptr) {
    state.SkipWithError("the play area could not be created");
    return;
  }
  for (auto _ : state) {
    area.layer()->Lock_Open(1.0f / 60.0f);
    benchmark::ClobberMemory();
  }
}
// {unlocked items, unrelated keys}
BENCHMARK(BM_LockOpen)->Args({0, 0})->Args({24, 0})->Args({48, 0})->Args({48, 1000})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
