// The engine instance: starts and stops the services, and gives the game and the platforms
// their handles. Everything here runs on the engine thread unless it says otherwise.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// Where asset files come from when they are not files in a folder (an Android app's pack lives
// inside its APK). Names are relative to the pack ("images/a.png"). Called from the engine
// thread and the image pool's threads: it must be thread-safe.
class AssetReader {
 public:
  virtual ~AssetReader() = default;
  // Appends the bytes of `file` to `out`; false with a reason when it is missing, unreadable or
  // holds more than `limit` bytes.
  virtual bool read(const std::string& file, std::size_t limit, std::vector<uint8_t>& out,
                    std::string& error) const = 0;
  virtual bool exists(const std::string& file) const = 0;
};

struct EngineOptions {
  Size screenPixels{768, 1024};
  std::string assetDir;  // folder of the asset files
  // Default: none, the files under assetDir. With one, assetDir is best left empty: relative
  // names then go to the reader as they are.
  std::unique_ptr<AssetReader> assetReader;
  uint32_t seed = 1;
  std::unique_ptr<StoreFile> storeFile;        // default: in memory
  // A store flush returns once the file holds it, its `flush` line traced before it returns:
  // for a driver whose trace must not depend on the disk's speed (a window or a phone keeps
  // the disk work off the frame instead).
  bool storeWaitsForWrites = false;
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
  // Replaces the renderer (a platform whose drawing surface comes after the engine: a window
  // opened once the game has named it). Textures and canvases go to the new one as it draws
  // them; call between frames.
  void setRenderer(std::unique_ptr<RenderBackend> renderer);
  const Size& screenPixels() const;
  // Full path of an asset file.
  std::string assetPath(const std::string& file) const;
  // The platform's reader for asset paths that are not absolute (null: they are files).
  const AssetReader* assetReaderFor(const std::string& path) const;

  // Thread-safe: hands `fn` to the engine thread; it runs at the start of the next frame (see
  // postToEngineThread).
  void runOnEngineThread(std::function<void()> fn);
  bool isEngineThread() const;

  Engine(const Engine&) = delete;  // owns impl_: a copy would free it twice
  Engine& operator=(const Engine&) = delete;

 private:
  struct Impl;
  Engine();
  ~Engine();
  Impl* impl_ = nullptr;
};

// Work handed to the engine thread. These three are safe from any thread at any moment of the
// process: before the engine starts, while it runs, while it shuts down and after.
enum class Handover {
  RanNow,   // the caller is the engine thread: done before the call returned
  Queued,   // runs at the start of the next frame, on the engine thread
  Dropped,  // no engine accepts work (not started, or shutting down): never runs
};
// On the engine thread `fn` runs at once; elsewhere it is queued for the next frame. Work
// accepted before a shutdown still runs, on the engine thread, before the engine goes; work
// handed over from the start of a shutdown on is dropped (one warning line per stretch without
// an engine).
Handover handToEngineThread(std::function<void()> fn);
// Like handToEngineThread, but queued even on the engine thread.
Handover postToEngineThread(std::function<void()> fn);
// The calling thread is the thread of the engine that exists now.
bool onEngineThread();
// For builds without threads (the browser harness): while one lives, the engine thread counts as
// another thread, so that what it hands over waits for the next frame as another thread's would.
class AsAnotherThread {
 public:
  AsAnotherThread();
  ~AsAnotherThread();
  AsAnotherThread(const AsAnotherThread&) = delete;
  AsAnotherThread& operator=(const AsAnotherThread&) = delete;
};

// Short handles. store() on another thread than the engine's gives a stand-in whose writes and
// flushes are handed to the engine thread (and whose reads give the defaults), so that such a
// thread never holds the engine's store across a shutdown.
Director& director();
Store& store();
Audio& audio();
Random& random();

}  // namespace gm
