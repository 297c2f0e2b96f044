// The engine instance: owns the services, the engine-thread task queue and the asset folder.
#include "glimmora/engine.h"

#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "glimmora/audio.h"
#include "glimmora/director.h"
#include "glimmora/log.h"
#include "glimmora/ref.h"
#include "glimmora/render.h"
#include "glimmora/services.h"
#include "glimmora/store.h"
#include "glimmora/texture.h"
#include "glimmora/trace.h"

namespace gm {

struct Engine::Impl {
  Size screen;
  std::string assetDir;
  std::unique_ptr<Store> store;
  std::unique_ptr<Audio> audio;
  std::unique_ptr<Services> services;
  std::unique_ptr<Random> random;
  std::unique_ptr<TextureCache> textures;
  std::unique_ptr<RenderBackend> renderer;
  TraceSink* trace = nullptr;
  std::thread::id engineThread;
  std::mutex taskMutex;
  std::vector<std::function<void()>> tasks;
};

namespace {
Engine* instance = nullptr;

// The pool can hold objects whose release autoreleases others; drain until it is empty.
void drainPoolCompletely() {
  for (int round = 0; round < 64 && AutoreleasePool::pendingCount() > 0; ++round) AutoreleasePool::drain();
}
}  // namespace

Engine::Engine() : impl_(new Impl) {}
Engine::~Engine() { delete impl_; }

void Engine::start(EngineOptions options) {
  if (instance != nullptr) {
    logWarning("engine started twice: the running engine is shut down first");
    shutdown();
  }
  if (options.trace != nullptr) setTraceSink(options.trace);
  auto* engine = new Engine();
  Impl& s = *engine->impl_;
  s.screen = options.screenPixels;
  if (!(s.screen.width > 0 && s.screen.height > 0)) {
    logError("screen size must be positive; using 768 x 1024");
    s.screen = Size(768, 1024);
  }
  s.assetDir = options.assetDir;
  s.trace = options.trace;
  s.engineThread = std::this_thread::get_id();
  s.random = std::make_unique<Random>(options.seed);
  s.services = options.services ? std::move(options.services) : makeNullServices("en");
  s.audio = std::make_unique<Audio>(options.audio ? std::move(options.audio) : makeSilentAudio());
  s.textures = std::make_unique<TextureCache>();
  s.renderer = options.renderer ? std::move(options.renderer) : makeCpuRenderer();
  instance = engine;
  // Loading may log (a corrupt file): the engine is in place by then.
  s.store = std::make_unique<Store>(options.storeFile ? std::move(options.storeFile) : makeMemoryStore());
  s.store->load();
  Director::getInstance()->reset();
}

void Engine::shutdown() {
  if (instance == nullptr) return;
  Director::getInstance()->reset();
  drainPoolCompletely();
  Impl& s = *instance->impl_;
  {
    std::lock_guard<std::mutex> lock(s.taskMutex);
    s.tasks.clear();
  }
  s.textures->clear();
  drainPoolCompletely();
  const bool ownSink = s.trace != nullptr && traceSink() == s.trace;
  Engine* engine = instance;
  instance = nullptr;
  delete engine;
  if (ownSink) setTraceSink(nullptr);
}

bool Engine::isStarted() { return instance != nullptr; }

Engine& Engine::get() {
  if (instance == nullptr) {
    // A programming error, not bad input: there is nothing sensible to hand back.
    logError("the engine is used before Engine::start");
    std::abort();
  }
  return *instance;
}

Director& Engine::director() { return *Director::getInstance(); }
Store& Engine::store() { return *impl_->store; }
Audio& Engine::audio() { return *impl_->audio; }
Services& Engine::services() { return *impl_->services; }
Random& Engine::random() { return *impl_->random; }
TextureCache& Engine::textures() { return *impl_->textures; }
RenderBackend& Engine::renderer() { return *impl_->renderer; }
const Size& Engine::screenPixels() const { return impl_->screen; }

std::string Engine::assetPath(const std::string& file) const {
  if (file.empty() || file[0] == '/' || impl_->assetDir.empty()) return file;
  if (impl_->assetDir.back() == '/') return impl_->assetDir + file;
  return impl_->assetDir + "/" + file;
}

void Engine::runOnEngineThread(std::function<void()> fn) {
  if (!fn) return;
  std::lock_guard<std::mutex> lock(impl_->taskMutex);
  impl_->tasks.push_back(std::move(fn));
}

bool Engine::isEngineThread() const { return std::this_thread::get_id() == impl_->engineThread; }

void Engine::runPendingTasks() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard<std::mutex> lock(impl_->taskMutex);
    batch.swap(impl_->tasks);
  }
  // Tasks handed over by these tasks wait for the next frame.
  for (auto& fn : batch) fn();
}

Director& director() { return *Director::getInstance(); }
Store& store() { return Engine::get().store(); }
Audio& audio() { return Engine::get().audio(); }
Random& random() { return Engine::get().random(); }

}  // namespace gm
