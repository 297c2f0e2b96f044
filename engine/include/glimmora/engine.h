// The engine instance: starts and stops the services, and gives the game and the platforms
// their handles. Everything here runs on the engine thread unless it says otherwise.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "glimmora/audio.h"
#include "glimmora/math.h"
#include "glimmora/render.h"
#include "glimmora/services.h"
#include "glimmora/store.h"

namespace gm {

class Director;
class Store;
class StoreFile;
class Audio;
class AudioBackend;
class Services;
class Random;
class TextureCache;
class RenderBackend;
class TraceSink;

struct EngineOptions {
  Size screenPixels{768, 1024};
  std::string assetDir;  // folder of the asset files
  uint32_t seed = 1;
  std::unique_ptr<StoreFile> storeFile;        // default: in memory
  std::unique_ptr<AudioBackend> audio;         // default: silent
  std::unique_ptr<Services> services;          // default: null services, language "en"
  std::unique_ptr<RenderBackend> renderer;     // default: CPU reference
  TraceSink* trace = nullptr;                  // not owned
};

class Engine {
 public:
  static void start(EngineOptions options);
  // Ends the running scene, drains the pool, drops the textures and the services.
  static void shutdown();
  static bool isStarted();
  static Engine& get();

  Director& director();
  Store& store();
  Audio& audio();
  Services& services();
  Random& random();
  TextureCache& textures();
  RenderBackend& renderer();
  const Size& screenPixels() const;
  // Full path of an asset file.
  std::string assetPath(const std::string& file) const;

  // Thread-safe: hands `fn` to the engine thread; it runs at the start of the next frame.
  void runOnEngineThread(std::function<void()> fn);
  bool isEngineThread() const;
  // Engine side: runs what other threads handed over (first step of a frame).
  void runPendingTasks();

  struct Impl;
  Engine(const Engine&) = delete;  // owns impl_: a copy would free it twice
  Engine& operator=(const Engine&) = delete;

 private:
  Engine();
  ~Engine();
  Impl* impl_ = nullptr;
};

// Short handles.
Director& director();
Store& store();
Audio& audio();
Random& random();

}  // namespace gm
