#include "render/cpu/work_crew.h"

#include <system_error>
#include <utility>

namespace gm {
namespace detail {

WorkCrew::WorkCrew(int workers) : maxWorkers_(workers < 0 ? 0 : workers) {}

WorkCrew::~WorkCrew() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock so that a thread between testing its wait condition and sleeping cannot
    // miss the wake-up.
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

int WorkCrew::threadsStarted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(threads_.size());
}

// A task that throws (no memory for a band) ends the call: no task is taken after it, and the
// first exception goes to the caller once every thread is out of the call.
void WorkCrew::work(int slot, const std::function<void(int, int)>& task, int count) {
  for (int i = next_.fetch_add(1, std::memory_order_relaxed); i < count;
       i = next_.fetch_add(1, std::memory_order_relaxed)) {
    try {
      task(slot, i);
    } catch (...) {
      next_.store(count, std::memory_order_relaxed);
      std::lock_guard<std::mutex> lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
      return;
    }
  }
}

void WorkCrew::run(int count, const std::function<void(int, int)>& task) {
  if (count <= 0) return;
  std::unique_lock<std::mutex> mine(runMutex_, std::try_to_lock);
  if (!mine.owns_lock() || maxWorkers_ == 0 || count == 1) {
    for (int i = 0; i < count; ++i) task(0, i);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const int wanted = count - 1 < maxWorkers_ ? count - 1 : maxWorkers_;
    while (static_cast<int>(threads_.size()) < wanted) {
      const int slot = static_cast<int>(threads_.size()) + 1;
      try {
        // It takes part from this call on: the count it starts from is the one before it.
        threads_.emplace_back([this, slot, before = call_] { loop(slot, before); });
      } catch (const std::system_error&) {
        maxWorkers_ = static_cast<int>(threads_.size());  // fewer hands, the same work
        break;
      }
    }
    task_ = &task;
    count_ = count;
    next_.store(0, std::memory_order_relaxed);
    ++call_;
    inCall_ = static_cast<int>(threads_.size());
  }
  wake_.notify_all();
  work(0, task, count);
  // Every crew thread checks out of the call before it ends: none may touch `task` after.
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return inCall_ == 0; });
  task_ = nullptr;
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void WorkCrew::loop(int slot, unsigned seen) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    wake_.wait(lock, [&] { return stopping_ || call_ != seen; });
    if (stopping_) return;
    seen = call_;
    const std::function<void(int, int)>* task = task_;
    const int count = count_;
    lock.unlock();
    work(slot, *task, count);
    lock.lock();
    if (--inCall_ == 0) done_.notify_one();
  }
}

}  // namespace detail
}  // namespace gm
