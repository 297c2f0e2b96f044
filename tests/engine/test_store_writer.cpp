// The engine's store on a disk: flushes hand the writing to a background thread, which coalesces
// them, keeps the atomic replace, reports failures one flush later and finishes by shutdown.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "glimmora/director.h"
#include "glimmora/engine.h"
#include "glimmora/log.h"
#include "glimmora/store.h"
#include "test_engine_fixture.h"

using namespace gm;

namespace {

// A disk that the test can hold still or make fail; writes arrive on the writer's thread.
struct SlowDisk {
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  bool failing = false;
  int writesStarted = 0;
  std::vector<std::string> written;  // every content that reached the "file"
  std::string file;

  void hold(bool on) {
    std::lock_guard<std::mutex> lock(mutex);
    held = on;
    changed.notify_all();
  }
  bool waitForWrites(int n) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [&] { return writesStarted >= n; });
  }
  int started() {
    std::lock_guard<std::mutex> lock(mutex);
    return writesStarted;
  }
  bool waitForWritten(size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [&] { return written.size() >= n; });
  }
  void fail(bool on) {
    std::lock_guard<std::mutex> lock(mutex);
    failing = on;
  }
  std::string content() {
    std::lock_guard<std::mutex> lock(mutex);
    return file;
  }
};

class SlowDiskFile final : public StoreFile {
 public:
  explicit SlowDiskFile(SlowDisk* disk) : disk_(disk) {}
  ReadResult read(std::string& data, std::string&) override {
    std::lock_guard<std::mutex> lock(disk_->mutex);
    if (disk_->file.empty()) return ReadResult::Missing;
    data = disk_->file;
    return ReadResult::Ok;
  }
  bool write(const std::string& data, std::string& error) override {
    std::unique_lock<std::mutex> lock(disk_->mutex);
    ++disk_->writesStarted;
    disk_->changed.notify_all();
    disk_->changed.wait(lock, [&] { return !disk_->held; });
    if (disk_->failing) {
      error = "no space left on the test disk";
      return false;
    }
    disk_->file = data;
    disk_->written.push_back(data);
    disk_->changed.notify_all();
    return true;
  }
  std::string quarantine() override { return ""; }
  std::string describe() const override { return "(slow disk)"; }
  bool onDisk() const override { return true; }

 private:
  SlowDisk* disk_;
};

int storedInt(const std::string& bytes, const std::string& key) {
  std::map<std::string, StoreValue> values;
  std::string error;
  if (!Store::parse(bytes, values, error)) return -1;
  auto it = values.find(key);
  return it == values.end() ? -2 : it->second.intValue;
}

class StoreWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EngineOptions opts;
    opts.storeFile = std::make_unique<SlowDiskFile>(&disk);
    Engine::start(std::move(opts));
  }
  void TearDown() override {
    disk.hold(false);
    Engine::shutdown();
  }
  SlowDisk disk;
};

// The frame does not wait for the disk; flushes that come while the disk is busy end in one more
// write with the newest values, not one write each; shutdown waits for it.
TEST_F(StoreWriterTest, FlushesDoNotWaitForTheDiskAndCoalesce) {
  disk.hold(true);
  store().setInt("n", 1);
  EXPECT_TRUE(store().flush());  // returns although the disk holds the write
  ASSERT_TRUE(disk.waitForWrites(1));
  for (int n = 2; n <= 20; ++n) {
    store().setInt("n", n);
    EXPECT_TRUE(store().flush());
    Director::getInstance()->mainLoop(1.0 / 60.0);
  }
  EXPECT_EQ(disk.started(), 1);
  disk.hold(false);
  store().sync();
  ASSERT_EQ(disk.written.size(), 2u);
  EXPECT_EQ(storedInt(disk.written[0], "n"), 1);
  EXPECT_EQ(storedInt(disk.written[1], "n"), 20);
  // Nothing changed: a flush writes nothing.
  EXPECT_TRUE(store().flush());
  store().sync();
  EXPECT_EQ(disk.written.size(), 2u);
  // What is handed over before a shutdown is in the file after it.
  store().setInt("n", 21);
  store().flush();
  Engine::shutdown();
  EXPECT_EQ(storedInt(disk.file, "n"), 21);
}

// Going to the background (the frame loop stops) waits for the file: a phone may end the
// process there without warning.
TEST_F(StoreWriterTest, StoppingTheFrameLoopWaitsForTheFile) {
  disk.hold(true);
  store().setInt("n", 7);
  store().flush();
  ASSERT_TRUE(disk.waitForWrites(1));
  std::thread disk_catches_up([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    disk.hold(false);
  });
  Director::getInstance()->stopAnimation();
  {
    std::lock_guard<std::mutex> lock(disk.mutex);
    EXPECT_EQ(storedInt(disk.file, "n"), 7);
  }
  disk_catches_up.join();
  Director::getInstance()->startAnimation();
}

// A failed write is said once, at the next flush (or sync), retried at every flush while it
// fails, and the values stay in memory until one succeeds.
TEST_F(StoreWriterTest, AFailedWriteIsToldOnceRetriedAndRecovered) {
  {
    std::lock_guard<std::mutex> lock(disk.mutex);
    disk.failing = true;
  }
  const unsigned problems = problemLineCount();
  store().setInt("n", 5);
  EXPECT_TRUE(store().flush());  // not known yet
  store().sync();
  EXPECT_EQ(problemLineCount(), problems + 1);
  EXPECT_FALSE(store().flush());  // known now; tried again
  store().sync();
  EXPECT_FALSE(store().flush());
  store().sync();
  EXPECT_EQ(problemLineCount(), problems + 1);  // one line for the run of failures
  EXPECT_EQ(store().getInt("n"), 5);
  {
    std::lock_guard<std::mutex> lock(disk.mutex);
    disk.failing = false;
  }
  store().flush();
  store().sync();  // "written again"
  EXPECT_EQ(problemLineCount(), problems + 2);
  EXPECT_EQ(storedInt(disk.file, "n"), 5);
  EXPECT_TRUE(store().flush());
}

// A write that failed leaves its values unsaved, whatever comes next: the next flush, going to
// the background and the shutdown each write them once the disk takes them again, and the
// stretch of failures costs one line (and one more when it ends).
TEST(StoreWriterRetry, AFailedWriteIsWrittenAtTheNextFlushBackgroundOrShutdown) {
  enum class Then { NextFlush, Background, Shutdown };
  for (Then then : {Then::NextFlush, Then::Background, Then::Shutdown}) {
    SCOPED_TRACE(static_cast<int>(then));
    SlowDisk disk;
    disk.fail(true);
    EngineOptions opts;
    opts.storeFile = std::make_unique<SlowDiskFile>(&disk);
    Engine::start(std::move(opts));
    const unsigned problems = problemLineCount();
    store().setBool("Rate_Once", true);
    store().flush();
    store().sync();  // the failure is known now
    store().flush();
    store().sync();
    EXPECT_TRUE(store().unsaved());
    EXPECT_EQ(problemLineCount(), problems + 1);
    disk.fail(false);
    if (then == Then::NextFlush) {
      EXPECT_FALSE(store().flush());  // the failure is what it knows so far
      store().sync();
    } else if (then == Then::Background) {
      Director::getInstance()->stopAnimation();
      Director::getInstance()->startAnimation();
    }
    if (then != Then::Shutdown) {
      EXPECT_FALSE(store().unsaved());
    }
    Engine::shutdown();
    std::map<std::string, StoreValue> values;
    std::string error;
    ASSERT_TRUE(Store::parse(disk.content(), values, error)) << error;
    EXPECT_TRUE(values["Rate_Once"].boolValue);
    EXPECT_EQ(problemLineCount(), problems + 2);  // could not be written; written again
  }
}

// `flush` in the trace means the file holds the values. Off the frame (a window, a phone), the
// line comes at the first frame after the write ended; a driver that waits for the write has it
// before flush() returns, so that its place in the trace never depends on the disk.
TEST(StoreWriterTrace, TheFlushLineComesOnceTheWriteHasEnded) {
  for (bool waits : {false, true}) {
    SCOPED_TRACE(waits ? "waiting for the write" : "off the frame");
    SlowDisk disk;
    gmtest::CapturingTrace trace;
    EngineOptions opts;
    opts.storeFile = std::make_unique<SlowDiskFile>(&disk);
    opts.storeWaitsForWrites = waits;
    opts.trace = &trace;
    Engine::start(std::move(opts));
    disk.hold(true);
    std::thread release;
    if (waits) {
      release = std::thread([&disk] {
        disk.waitForWrites(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        disk.hold(false);
      });
    }
    store().setInt("n", 3);
    EXPECT_TRUE(store().flush());
    if (waits) {
      EXPECT_EQ(storedInt(disk.content(), "n"), 3);  // written before flush() returned
      EXPECT_EQ(trace.named("flush").size(), 1u);
      release.join();
    } else {
      ASSERT_TRUE(disk.waitForWrites(1));
      Director::getInstance()->mainLoop(1.0 / 60.0);
      EXPECT_TRUE(trace.named("flush").empty());  // the disk still holds it
      disk.hold(false);
      ASSERT_TRUE(disk.waitForWritten(1));
      // The writer tells its outcome just after the file call returns: a few frames at most.
      for (int frame = 0; frame < 2000 && trace.named("flush").empty(); ++frame) {
        Director::getInstance()->mainLoop(1.0 / 60.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      EXPECT_EQ(trace.named("flush").size(), 1u);
    }
    // Nothing new to write: the file already holds it, the line comes at once.
    store().flush();
    EXPECT_EQ(trace.named("flush").size(), 2u);
    Engine::shutdown();
    setTraceSink(nullptr);
  }
}

// Through a real file: the atomic replace is the file store's own, only on another thread.
TEST(StoreWriterFile, TheEngineStoreOnARealFileKeepsEveryFlushedValue) {
  char tmpl[] = "/tmp/glimmora-writer-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string path = std::string(tmpl) + "/store.dat";
  for (int run = 0; run < 3; ++run) {
    EngineOptions opts;
    opts.storeFile = makeFileStore(path);
    Engine::start(std::move(opts));
    EXPECT_EQ(store().getInt("n"), run * 50);
    for (int i = 1; i <= 50; ++i) {
      store().setInt("n", run * 50 + i);
      store().flush();
      Director::getInstance()->mainLoop(1.0 / 60.0);
    }
    Engine::shutdown();
  }
  Store back(makeFileStore(path));
  back.load();
  EXPECT_EQ(back.getInt("n"), 150);
  std::system(("rm -rf '" + std::string(tmpl) + "'").c_str());
}

}  // namespace
