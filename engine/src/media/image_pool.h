// A small pool of worker threads that decodes images for the texture cache: threads start only
// when there is something to decode, the waiting thread decodes queued images itself, and where
// no thread can start everything is decoded on the thread that waits.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "glimmora/texture.h"

namespace gm {
namespace detail {

class ImagePool;

// One file's bytes on their way to pixels.
struct ImageJob {
  std::vector<uint8_t> bytes;
  PixelBuffer pixels;
  std::string error;
  bool ok = false;
  bool done = false;  // guarded by the pool's mutex
  ImagePool* pool = nullptr;
};

class ImagePool {
 public:
  // At most `workers` threads (besides the waiting one); 0 decodes everything when waited for.
  explicit ImagePool(int workers);
  ~ImagePool();  // finishes what is queued and joins the threads
  ImagePool(const ImagePool&) = delete;
  ImagePool& operator=(const ImagePool&) = delete;

  std::shared_ptr<ImageJob> submit(std::vector<uint8_t> bytes);
  // Returns once `job` is decoded, decoding queued jobs on this thread meanwhile.
  void wait(ImageJob& job);
  int threadsStarted() const;

  // Worker threads worth having here: the processors this process may run on, less the one that
  // waits, at most seven; none where threads cannot start.
  static int defaultWorkers();

 private:
  void run();
  // Takes the first queued job and decodes it with `lock` released; `lock` holds mutex_ on
  // entry and on return, and the queue is not empty.
  void decodeNext(std::unique_lock<std::mutex>& lock);
  static void decode(ImageJob& job);

  mutable std::mutex mutex_;
  std::condition_variable work_;  // a job queued, or stopping
  std::condition_variable done_;  // a job finished
  std::deque<std::shared_ptr<ImageJob>> queue_;
  std::vector<std::thread> threads_;
  int maxWorkers_;
  int idle_ = 0;
  bool stopping_ = false;
};

}  // namespace detail
}  // namespace gm
