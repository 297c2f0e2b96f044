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

// The mutex is taken only after the disk write, so submit() never waits for the disk while the
// thread is writing.
void StoreWriter::writeNow(const std::string& bytes) {
  std::string error;
  const bool ok = file_.write(bytes, error);
  std::lock_guard<std::mutex> lock(mutex_);
  outcome_ = ok ? Outcome::Written : Outcome::Failed;
  error_ = ok ? std::string() : std::move(error);
}

void StoreWriter::submit(std::string bytes) {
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
    // The bytes are moved away only on the threaded path; the in-place write below still needs
    // them.
    if (!inPlace) {
      pending_ = std::move(bytes);
      hasPending_ = true;
    }
  }
  if (inPlace) {
    writeNow(bytes);
    return;
  }
  wake_.notify_one();
}

void StoreWriter::sync() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return !hasPending_ && !busy_; });
}

StoreWriter::Outcome StoreWriter::takeOutcome(std::string& error) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Outcome o = outcome_;
  error = error_;
  outcome_ = Outcome::None;
  return o;
}

void StoreWriter::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return hasPending_ || stop_; });
    if (!hasPending_) return;  // stopping with nothing left to write
    std::string bytes = std::move(pending_);
    hasPending_ = false;
    // Set before the unlock, so sync() cannot find both flags false while this write is under way.
    busy_ = true;
    lock.unlock();
    writeNow(bytes);
    lock.lock();
    busy_ = false;
    // Content submitted during the write keeps sync() waiting through another round.
    if (!hasPending_) idle_.notify_all();
  }
}

}  // namespace detail
}  // namespace gm
