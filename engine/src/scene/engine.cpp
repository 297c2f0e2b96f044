// The engine instance: owns the services, the engine-thread task queue and the asset folder.
#include "glimmora/engine.h"

#include <atomic>
#include <cstdlib>
#include <functional>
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
#include "scene/engine_thread.h"

namespace gm {

struct Engine::Impl {
  Size screen;
  std::string assetDir;
  std::unique_ptr<AssetReader> assetReader;
  std::unique_ptr<Store> store;
  std::unique_ptr<Audio> audio;
  std::unique_ptr<Services> services;
  std::unique_ptr<Random> random;
  std::unique_ptr<TextureCache> textures;
  std::unique_ptr<RenderBackend> renderer;
  TraceSink* trace = nullptr;
};

namespace {
std::atomic<Engine*> instance{nullptr};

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
  s.assetReader = std::move(options.assetReader);
  s.trace = options.trace;
  s.random = std::make_unique<Random>(options.seed);
  s.services = options.services ? std::move(options.services) : makeNullServices("en");
  s.audio = std::make_unique<Audio>(options.audio ? std::move(options.audio) : makeSilentAudio());
  s.textures = std::make_unique<TextureCache>();
  s.renderer = options.renderer ? std::move(options.renderer) : makeCpuRenderer();
  instance = engine;
  // Loading may log (a corrupt file): the engine is in place by then.
  s.store = std::make_unique<Store>(options.storeFile ? std::move(options.storeFile) : makeMemoryStore());
  s.store->role_ = Store::Role::Engine;
  s.store->load();
  s.store->writeInBackground();
  s.store->waitForWrites(options.storeWaitsForWrites);
  Director::getInstance()->reset();
  detail::openEngineThread();
}

void Engine::shutdown() {
  // The work run below may ask for a shutdown itself (a quit request): this one goes on.
  static bool shuttingDown = false;
  if (instance == nullptr || shuttingDown) return;
  shuttingDown = true;
  Impl& s = *instance.load()->impl_;
  // Work other threads handed over before this point (a platform callback's store write) still
  // happens, and what it wrote reaches the file; anything later is dropped.
  for (auto& fn : detail::closeEngineThread()) fn();
  // Unsaved values (a write that failed earlier included) get one more try.
  if (s.store->unsaved()) s.store->flush();
  s.store->sync();
  Director::getInstance()->reset();
  drainPoolCompletely();
  s.textures->clear();
  drainPoolCompletely();
  const bool ownSink = s.trace != nullptr && traceSink() == s.trace;
  Engine* engine = instance.exchange(nullptr);
  delete engine;
  detail::endEngineThread();
  shuttingDown = false;
  if (ownSink) setTraceSink(nullptr);
}

bool Engine::isStarted() { return instance != nullptr; }

Engine& Engine::get() {
  if (instance == nullptr) {
    // A programming error, not bad input: there is nothing sensible to hand back.
    logError("the engine is used before Engine::start");
    std::abort();
  }
  return *instance.load();
}

Director& Engine::director() { return *Director::getInstance(); }
Store& Engine::store() { return *impl_->store; }
Audio& Engine::audio() { return *impl_->audio; }
Services& Engine::services() { return *impl_->services; }
Random& Engine::random() { return *impl_->random; }
TextureCache& Engine::textures() { return *impl_->textures; }
RenderBackend& Engine::renderer() { return *impl_->renderer; }
void Engine::setRenderer(std::unique_ptr<RenderBackend> renderer) {
  if (renderer) impl_->renderer = std::move(renderer);
}
const Size& Engine::screenPixels() const { return impl_->screen; }

std::string Engine::assetPath(const std::string& file) const {
  if (file.empty() || file[0] == '/' || impl_->assetDir.empty()) return file;
  if (impl_->assetDir.back() == '/') return impl_->assetDir + file;
  return impl_->assetDir + "/" + file;
}

const AssetReader* Engine::assetReaderFor(const std::string& path) const {
  if (path.empty() || path[0] == '/') return nullptr;
  return impl_->assetReader.get();
}

void Engine::runOnEngineThread(std::function<void()> fn) { postToEngineThread(std::move(fn)); }

bool Engine::isEngineThread() const { return onEngineThread(); }

Director& director() { return *Director::getInstance(); }

Store& store() {
  if (onEngineThread()) return Engine::get().store();
  // Never destroyed, like the queue its writes go through.
  static Store* standIn = [] {
    auto* s = new Store(makeMemoryStore());
    s->role_ = Store::Role::StandIn;
    return s;
  }();
  return *standIn;
}
Audio& audio() { return Engine::get().audio(); }
Random& random() { return Engine::get().random(); }

}  // namespace gm
