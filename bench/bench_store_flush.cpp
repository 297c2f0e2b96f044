// A frame that writes an unlock and flushes the store to a file on disk, as the reward answer
// does: with the disk work on the engine thread (the store writing in place, as before), with
// the engine's background writer (a window, a phone), and with the background writer waited for
// (the headless driver, whose trace line must follow the write). And the file write alone,
// synced (file, rename, folder) against the same bytes written and renamed without a sync.
// GLIMMORA_BENCH_DIR picks the folder (default /var/tmp; a tmpfs folder would hide the fsync
// cost).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "glimmora/director.h"
#include "glimmora/engine.h"
#include "glimmora/layer.h"
#include "glimmora/store.h"

namespace {

std::string benchFolder() {
  const char* base = std::getenv("GLIMMORA_BENCH_DIR");
  std::string tmpl = std::string(base != nullptr && *base ? base : "/var/tmp") + "/glimmora-bench-XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) return "";
  return tmpl;
}

// 120 lock keys and the start-up keys: the size of a real save.
void fill(gm::Store& s) {
  for (int c = 1; c <= 12; ++c)
    for (int n = 1; n <= 10; ++n) s.setBool("Item_lock[" + std::to_string(c) + "][" + std::to_string(n) + "]", false);
  s.setInt("temp", 1);
  s.setInt("Item_selected", 0);
}

// The engine with a running scene; each iteration is one frame with a store write and flush.
enum class Where { EngineThread, Background, BackgroundWaited };

void frameWithFlush(benchmark::State& state, Where where) {
  const bool background = where != Where::EngineThread;
  const std::string dir = benchFolder();
  if (dir.empty()) {
    state.SkipWithError("no folder for the store");
    return;
  }
  gm::EngineOptions opts;
  std::unique_ptr<gm::Store> inPlace;
  if (background) opts.storeFile = gm::makeFileStore(dir + "/store.dat");
  opts.storeWaitsForWrites = where == Where::BackgroundWaited;
  gm::Engine::start(std::move(opts));
  gm::Director::getInstance()->runWithScene(gm::Scene::create());
  gm::Store* s = &gm::store();
  if (!background) {
    // A store of its own writes in place: the disk work stays on this thread.
    inPlace = std::make_unique<gm::Store>(gm::makeFileStore(dir + "/store.dat"));
    inPlace->load();
    s = inPlace.get();
  }
  fill(*s);
  s->flush();
  s->sync();
  bool value = false;
  for (auto _ : state) {
    value = !value;
    s->setBool("Item_lock[6][7]", value);
    s->flush();
    gm::Director::getInstance()->mainLoop(1.0 / 60.0);
  }
  s->sync();
  inPlace.reset();
  gm::Engine::shutdown();
  std::system(("rm -rf '" + dir + "'").c_str());
}

void BM_FrameWithFlushOnTheEngineThread(benchmark::State& state) { frameWithFlush(state, Where::EngineThread); }
void BM_FrameWithFlushInTheBackground(benchmark::State& state) { frameWithFlush(state, Where::Background); }
void BM_FrameWithFlushWaitedFor(benchmark::State& state) { frameWithFlush(state, Where::BackgroundWaited); }

// The store file's write alone: what the synced replace costs against the same bytes written
// to a temporary file and renamed over the file with no sync at all (the bench's own baseline).
void fileWrite(benchmark::State& state, bool synced) {
  const std::string dir = benchFolder();
  if (dir.empty()) {
    state.SkipWithError("no folder for the store");
    return;
  }
  const std::string path = dir + "/store.dat";
  gm::Store values(gm::makeMemoryStore());
  fill(values);
  const std::string bytes = gm::Store::serialize(values.values());
  std::unique_ptr<gm::StoreFile> file = gm::makeFileStore(path);
  std::string why, error;
  file->claim(why);
  for (auto _ : state) {
    if (synced) {
      if (!file->write(bytes, error)) state.SkipWithError(error.c_str());
      continue;
    }
    const std::string tmp = path + ".tmp-unsynced";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::close(fd) != 0 || ::rename(tmp.c_str(), path.c_str()) != 0)
      state.SkipWithError("unsynced write failed");
  }
  file.reset();
  std::system(("rm -rf '" + dir + "'").c_str());
}

void BM_StoreFileWriteSynced(benchmark::State& state) { fileWrite(state, true); }
void BM_StoreFileWriteUnsynced(benchmark::State& state) { fileWrite(state, false); }

BENCHMARK(BM_FrameWithFlushOnTheEngineThread)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FrameWithFlushInTheBackground)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FrameWithFlushWaitedFor)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_StoreFileWriteSynced)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_StoreFileWriteUnsynced)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
