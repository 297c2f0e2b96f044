// The image decoding pool: lazily started workers, help from the waiting thread, and a plain
// single-threaded fallback.
#include "media/image_pool.h"

#include <new>
#include <system_error>

#if defined(__linux__)
#include <sched.h>
#endif

namespace gm {

namespace detail {

ImagePool::ImagePool(int workers) : maxWorkers_(workers < 0 ? 0 : workers) {}

ImagePool::~ImagePool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& t : threads_) t.join();
}

int ImagePool::defaultWorkers() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
  return 0;
#else
  int cpus = 0;
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) cpus = CPU_COUNT(&set);
#endif
  if (cpus <= 0) cpus = static_cast<int>(std::thread::hardware_concurrency());
  if (cpus <= 1) return 0;
  return cpus - 1 < 7 ? cpus - 1 : 7;
#endif
}

std::shared_ptr<ImageJob> ImagePool::submit(std::vector<uint8_t> bytes) {
  auto job = std::make_shared<ImageJob>();
  job->bytes = std::move(bytes);
  job->pool = this;
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(job);
    wake = idle_ > 0;
    if (static_cast<int>(queue_.size()) > idle_ && static_cast<int>(threads_.size()) < maxWorkers_) {
      try {
        threads_.emplace_back([this] { run(); });
      } catch (const std::system_error&) {
        maxWorkers_ = static_cast<int>(threads_.size());  // the waiting thread decodes instead
      }
    }
  }
  if (wake) work_.notify_one();
  return job;
}

void ImagePool::wait(ImageJob& job) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!job.done) {
    if (!queue_.empty()) {
      decodeNext(lock);
      continue;
    }
    done_.wait(lock);
  }
}

int ImagePool::threadsStarted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(threads_.size());
}

void ImagePool::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    if (queue_.empty()) {
      if (stopping_) return;
      ++idle_;
      work_.wait(lock);
      --idle_;
      continue;
    }
    decodeNext(lock);
  }
}

void ImagePool::decodeNext(std::unique_lock<std::mutex>& lock) {
  std::shared_ptr<ImageJob> job = std::move(queue_.front());
  queue_.pop_front();
  lock.unlock();
  decode(*job);
  lock.lock();
  job->done = true;
  done_.notify_all();
}

void ImagePool::decode(ImageJob& job) {
  // A worker must not throw: an image too large for the memory left fails like a broken one.
  try {
    job.ok = decodeImage(job.bytes.data(), job.bytes.size(), job.pixels, job.error);
  } catch (const std::bad_alloc&) {
    job.ok = false;
    job.pixels = PixelBuffer();
    job.error = "out of memory";
  }
  // The compressed bytes are not needed any more; give them back at once.
  std::vector<uint8_t>().swap(job.bytes);
}

}  // namespace detail
}  // namespace gm
