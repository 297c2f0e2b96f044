// The store's background writer thread, with the in-place fallback where there are no threads.
#include "services/store_writer.h"

#include <system_error>
#include <utility>

namespace gm {
namespace detail {

// The flag is set under the mutex so that the thread cannot check its wait condition, miss the
// change and then sleep through the notification. The join matters because run() still uses this
// object's members until it returns.
StoreWriter::~StoreWriter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void StoreWriter::writeNow(const std::string& bytes, uint64_t generation) {
  std::string error;
  const bool ok = file_.write(bytes, error);
  std::lock_guard<std::mutex> lock(mutex_);
  // The last write's result is what the store is told (a success after a failure wrote newer
  // content than the failed one); the newest content in the file is kept apart.
  outcome_ = ok ? Outcome::Written : Outcome::Failed;
  if (ok) writtenGeneration_ = generation;
  error_ = ok ? std::string() : std::move(error);
  hasOutcome_.store(true, std::memory_order_release);
}

void StoreWriter::submit(std::string bytes, uint64_t generation) {
  bool inPlace = !kStoreWriterThreads;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!inPlace && !thread_.joinable() && !threadFailed_) {
      try {
        thread_ = std::thread([this] { run(); });
      } catch (const std::system_error&) {
        threadFailed_ = true;
      }
    }
    inPlace = inPlace || threadFailed_;
    if (!inPlace) {
      pending_ = std::move(bytes);
      pendingGeneration_ = generation;
      hasPending_ = true;
    }
  }
  if (inPlace) {
    writeNow(bytes, generation);
    return;
  }
  wake_.notify_one();
}

void StoreWriter::sync() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return !hasPending_ && !busy_; });
}

StoreWriter::Outcome StoreWriter::takeOutcome(std::string& error, uint64_t& generation) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Outcome o = outcome_;
  error = error_;
  generation = writtenGeneration_;
  outcome_ = Outcome::None;
  hasOutcome_.store(false, std::memory_order_relaxed);
  return o;
}

void StoreWriter::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return hasPending_ || stop_; });
    if (!hasPending_) return;  // stopping with nothing left to write
    std::string bytes = std::move(pending_);
    const uint64_t generation = pendingGeneration_;
    hasPending_ = false;
    busy_ = true;
    lock.unlock();
    writeNow(bytes, generation);
    lock.lock();
    busy_ = false;
    if (!hasPending_) idle_.notify_all();
  }
}

}  // namespace detail
}  // namespace gm
