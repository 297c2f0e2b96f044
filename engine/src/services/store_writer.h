// The store's background writer: takes the disk work (temporary file, fsync, rename, folder
// fsync) off the engine thread, keeping only the newest content when flushes come faster than
// the disk.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "glimmora/store.h"

namespace gm {
namespace detail {

// Builds without threads (the browser build without -pthread) write in place instead.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kStoreWriterThreads = false;
#else
constexpr bool kStoreWriterThreads = true;
#endif

class StoreWriter {
 public:
  explicit StoreWriter(StoreFile& file) : file_(file) {}
  // Finishes what was handed over, then stops the thread.
  ~StoreWriter();
  StoreWriter(const StoreWriter&) = delete;
  StoreWriter& operator=(const StoreWriter&) = delete;

  // Hands the new content over, tagged with the store's generation of the values it holds;
  // content handed over earlier and not yet started is replaced.
  void submit(std::string bytes, uint64_t generation);
  // Returns once everything handed over so far is in the file (or has failed).
  void sync();
  // The result of the writes that ended since the last call: none ended, the last one
  // succeeded, or it failed (with its reason); `generation` is that of the newest content
  // written so far (0 before any).
  enum class Outcome { None, Written, Failed };
  Outcome takeOutcome(std::string& error, uint64_t& generation);
  // Cheap enough for every frame: whether takeOutcome() has something to tell.
  bool hasOutcome() const { return hasOutcome_.load(std::memory_order_acquire); }

 private:
  void run();
  // Records the outcome; callers hold no lock.
  void writeNow(const std::string& bytes, uint64_t generation);

  StoreFile& file_;
  std::mutex mutex_;
  std::condition_variable wake_;  // work or stop for the thread
  std::condition_variable idle_;  // nothing pending and nothing in flight
  std::string pending_;
  uint64_t pendingGeneration_ = 0;
  bool hasPending_ = false;
  bool busy_ = false;
  bool stop_ = false;
  Outcome outcome_ = Outcome::None;
  uint64_t writtenGeneration_ = 0;
  std::atomic<bool> hasOutcome_{false};
  std::string error_;
  std::thread thread_;  // started by the first submit
  bool threadFailed_ = false;  // no thread could be made: writes happen in place
};

}  // namespace detail
}  // namespace gm
