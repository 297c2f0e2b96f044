// A few threads that share out the tasks of one call among themselves and the calling thread:
// the CPU renderer draws the bands of a large frame with them. Threads start at the first call
// that has tasks for them; where none can start, the calling thread does every task.
#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace gm {
namespace detail {

class WorkCrew {
 public:
  // At most `workers` threads besides the calling one.
  explicit WorkCrew(int workers);
  ~WorkCrew();  // joins the threads (idle between calls)
  WorkCrew(const WorkCrew&) = delete;
  WorkCrew& operator=(const WorkCrew&) = delete;

  // Calls task(slot, i) once for each i in [0, count), in no fixed order, and returns when all
  // have returned. `slot` tells the threads apart (0 the calling thread, 1 .. workers() the
  // crew's), so that each can have working space of its own. A call made while another is under
  // way (from another thread) does all its tasks on its own thread, in slot 0 of its own. A task
  // that throws ends the call: no task starts after it, and once every thread is out of the
  // call the first exception is thrown to the caller.
  void run(int count, const std::function<void(int, int)>& task);
  int workers() const { return maxWorkers_; }
  int threadsStarted() const;

 private:
  void loop(int slot, unsigned seen);
  void work(int slot, const std::function<void(int, int)>& task, int count);

  std::mutex runMutex_;  // one call at a time shares the crew out
  mutable std::mutex mutex_;
  std::condition_variable wake_;  // a new call, or stopping
  std::condition_variable done_;  // a thread is through with a call
  std::vector<std::thread> threads_;
  const std::function<void(int, int)>* task_ = nullptr;  // the call under way
  int count_ = 0;
  unsigned call_ = 0;   // counts calls, so that a thread takes part in each one once
  int inCall_ = 0;      // crew threads not yet through with the call under way
  std::atomic<int> next_{0};  // the next task to take
  std::exception_ptr failure_;  // the first exception of the call under way
  int maxWorkers_;
  bool stopping_ = false;
};

}  // namespace detail
}  // namespace gm
