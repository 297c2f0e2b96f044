// The engine thread's work queue: one process-lifetime object, so that any thread may hand work
// over at any moment, also while the engine starts, stops or does not run at all.
#include "scene/engine_thread.h"

#include <mutex>
#include <thread>
#include <utility>

#include "glimmora/engine.h"
#include "glimmora/log.h"

namespace gm {
namespace {

struct Queue {
  std::mutex mutex;
  std::thread::id engineThread;  // none while no engine exists
  bool accepting = false;        // from start to the beginning of shutdown
  bool warnedDrop = false;       // one line per stretch without an engine
  int asAnother = 0;             // AsAnotherThread scopes alive
  std::vector<std::function<void()>> tasks;
};

// Never destroyed: threads of the platform (a Java VM's, an activity's) may call in after the
// static destructors have run.
Queue& queue() {
  static Queue* q = new Queue();
  return *q;
}

Handover enqueue(std::function<void()>& fn, bool runHere) {
  if (!fn) return Handover::Dropped;
  Queue& q = queue();
  bool warn = false;
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    const bool here = q.engineThread == std::this_thread::get_id() && q.asAnother == 0;
    if (here && runHere) {
      // Runs below, outside the lock: it may hand further work over.
    } else if (q.accepting) {
      q.tasks.push_back(std::move(fn));
      return Handover::Queued;
    } else {
      warn = !q.warnedDrop;
      q.warnedDrop = true;
      if (!warn) return Handover::Dropped;
    }
  }
  if (warn) {
    logWarning("work handed to the engine thread while no engine runs was not run there");
    return Handover::Dropped;
  }
  fn();
  return Handover::RanNow;
}

}  // namespace

Handover handToEngineThread(std::function<void()> fn) { return enqueue(fn, true); }

Handover postToEngineThread(std::function<void()> fn) { return enqueue(fn, false); }

bool onEngineThread() {
  Queue& q = queue();
  std::lock_guard<std::mutex> lock(q.mutex);
  return q.engineThread != std::thread::id() && q.engineThread == std::this_thread::get_id() &&
         q.asAnother == 0;
}

AsAnotherThread::AsAnotherThread() {
  Queue& q = queue();
  std::lock_guard<std::mutex> lock(q.mutex);
  ++q.asAnother;
}

AsAnotherThread::~AsAnotherThread() {
  Queue& q = queue();
  std::lock_guard<std::mutex> lock(q.mutex);
  --q.asAnother;
}

namespace detail {

void openEngineThread() {
  Queue& q = queue();
  std::lock_guard<std::mutex> lock(q.mutex);
  q.engineThread = std::this_thread::get_id();
  q.accepting = true;
  q.warnedDrop = false;
  q.tasks.clear();
}

std::vector<std::function<void()>> closeEngineThread() {
  Queue& q = queue();
  std::lock_guard<std::mutex> lock(q.mutex);
  q.accepting = false;
  std::vector<std::function<void()>> left;
  left.swap(q.tasks);
  return left;
}

void endEngineThread() {
  Queue& q = queue();
  std::lock_guard<std::mutex> lock(q.mutex);
  q.engineThread = std::thread::id();
  q.accepting = false;
  q.tasks.clear();
}

void runEngineThreadTasks() {
  std::vector<std::function<void()>> batch;
  {
    Queue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    if (q.engineThread != std::this_thread::get_id()) return;
    batch.swap(q.tasks);
  }
  for (auto& fn : batch) fn();
}

}  // namespace detail
}  // namespace gm
