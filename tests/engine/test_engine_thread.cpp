// Work handed to the engine thread from other threads while the engine starts and stops over and
// over: nothing runs on a torn-down engine or off the engine thread, everything accepted runs
// exactly once, what was written reaches the file, and work arriving with no engine is dropped.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "glimmora/director.h"
#include "glimmora/engine.h"
#include "glimmora/log.h"
#include "glimmora/store.h"

using namespace gm;

namespace {

EngineOptions memoryEngine(std::string* backing) {
  EngineOptions opts;
  opts.storeFile = makeMemoryStore(backing);
  return opts;
}

std::unique_ptr<Store> reload(std::string* backing) {
  auto s = std::make_unique<Store>(makeMemoryStore(backing));
  s->load();
  return s;
}

// Store writes from threads that know nothing of the engine's life (as an activity's answer
// that arrives while the player quits), while the main thread starts the engine, runs a frame
// or none and shuts it down again.
TEST(EngineThread, StoreWritesFromOtherThreadsWhileTheEngineRestarts) {
  std::string backing;
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  for (int t = 0; t < 3; ++t) {
    writers.emplace_back([&stop, t] {
      const std::string key = "Item_lock[" + std::to_string(t + 1) + "][7]";
      for (int i = 0; !stop.load(); ++i) {
        store().setBool(key, i % 2 == 0);
        store().setInt("n", i);
        store().flush();
      }
    });
  }
  // On a loaded machine the writers may not get a write in while an engine runs during the
  // first rounds; go on until one has reached the file, so that the check below reads something.
  for (int round = 0; round < 200 || (backing.empty() && round < 100000); ++round) {
    Engine::start(memoryEngine(&backing));
    if (round % 2 == 0) Director::getInstance()->mainLoop(1.0 / 60.0);
    Engine::shutdown();
  }
  stop = true;
  for (auto& w : writers) w.join();
  std::map<std::string, StoreValue> values;
  std::string error;
  ASSERT_FALSE(backing.empty()) << "no write reached the store";
  EXPECT_TRUE(Store::parse(backing, values, error)) << error;
}

// Every piece of work a thread saw accepted runs exactly once, on the engine thread, whether a
// frame or the shutdown runs it; work that was dropped never runs.
TEST(EngineThread, AcceptedWorkRunsOnceOnTheEngineThreadAndDroppedWorkNever) {
  std::atomic<bool> stop{false};
  std::atomic<long> queued{0}, dropped{0}, ran{0}, offThread{0}, droppedButRan{0};
  std::vector<std::thread> posters;
  for (int t = 0; t < 4; ++t) {
    posters.emplace_back([&] {
      while (!stop.load()) {
        auto flag = std::make_shared<std::atomic<bool>>(false);
        const Handover h = handToEngineThread([&, flag] {
          if (!onEngineThread()) ++offThread;
          if (flag->exchange(true)) ++droppedButRan;  // marked dropped first: must not happen
          ++ran;
        });
        if (h == Handover::Queued) ++queued;
        if (h == Handover::Dropped) {
          ++dropped;
          if (flag->exchange(true)) ++droppedButRan;
        }
        EXPECT_NE(h, Handover::RanNow);  // never the engine thread
      }
    });
  }
  // Threads may start late on a loaded machine: go on until both answers have been seen.
  for (int round = 0;
       round < 200 || ((queued.load() == 0 || dropped.load() == 0) && round < 100000); ++round) {
    std::string backing;
    Engine::start(memoryEngine(&backing));
    for (int f = 0; f < round % 3; ++f) Director::getInstance()->mainLoop(1.0 / 60.0);
    Engine::shutdown();
    std::this_thread::yield();
  }
  stop = true;
  for (auto& p : posters) p.join();
  EXPECT_EQ(ran.load(), queued.load());
  EXPECT_EQ(offThread.load(), 0);
  EXPECT_EQ(droppedButRan.load(), 0);
  EXPECT_GT(queued.load(), 0);
  EXPECT_GT(dropped.load(), 0);  // the stretches between shutdown and start
}

TEST(EngineThread, OnTheEngineThreadWorkRunsAtOnceUnlessPosted) {
  std::string backing;
  EXPECT_FALSE(onEngineThread());
  EXPECT_EQ(handToEngineThread([] { ADD_FAILURE() << "ran with no engine"; }), Handover::Dropped);
  Engine::start(memoryEngine(&backing));
  EXPECT_TRUE(onEngineThread());
  int runs = 0;
  EXPECT_EQ(handToEngineThread([&] { ++runs; }), Handover::RanNow);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(postToEngineThread([&] { ++runs; }), Handover::Queued);
  EXPECT_EQ(runs, 1);
  Director::getInstance()->mainLoop(1.0 / 60.0);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(handToEngineThread(nullptr), Handover::Dropped);
  Engine::shutdown();
  EXPECT_FALSE(onEngineThread());
}

// A write handed over just before the player quits is neither lost nor left unflushed; one
// arriving after the engine has gone is dropped with one warning line for the whole stretch.
TEST(EngineThread, AWriteHandedOverBeforeShutdownReachesTheFileAndALaterOneIsDropped) {
  std::string backing;
  Engine::start(memoryEngine(&backing));
  std::thread([] { store().setBool("Rate_Once", true); }).join();  // no flush asked for
  EXPECT_FALSE(store().getBool("Rate_Once"));  // not before a frame
  Engine::shutdown();
  EXPECT_TRUE(reload(&backing)->getBool("Rate_Once"));

  const unsigned problems = problemLineCount();
  std::thread([] {
    store().setInt("temp", 5);
    EXPECT_FALSE(store().flush());  // nobody took it
    store().setInt("temp", 6);
  }).join();
  EXPECT_EQ(problemLineCount(), problems + 1);
  Engine::start(memoryEngine(&backing));
  Director::getInstance()->mainLoop(1.0 / 60.0);
  EXPECT_EQ(store().getInt("temp"), 0);  // not replayed into the next engine
  EXPECT_TRUE(store().getBool("Rate_Once"));
  Engine::shutdown();
}

// Work accepted before a shutdown runs during it; if that work asks for a shutdown itself (a
// quit request answered late), the one under way simply goes on.
TEST(EngineThread, WorkRunDuringShutdownMayAskForShutdownAgain) {
  std::string backing;
  Engine::start(memoryEngine(&backing));
  int ran = 0;
  std::thread([&] {
    handToEngineThread([&] {
      ++ran;
      Engine::shutdown();
      store().setInt("after", 1);  // still the engine's store: the shutdown is not over yet
    });
  }).join();
  Engine::shutdown();
  EXPECT_EQ(ran, 1);
  EXPECT_FALSE(Engine::isStarted());
  EXPECT_EQ(reload(&backing)->getInt("after"), 1);
}

// A thread's gm::store() is a stand-in: its reads give defaults, not the engine's values, so a
// thread cannot read a store that another thread is changing or tearing down.
TEST(EngineThread, OtherThreadsReadDefaultsThroughTheirStandIn) {
  std::string backing;
  Engine::start(memoryEngine(&backing));
  store().setInt("temp", 1);
  Store* engineStore = &store();
  std::thread([&] {
    EXPECT_NE(&store(), engineStore);
    EXPECT_EQ(store().getInt("temp", -1), -1);
  }).join();
  Engine::shutdown();
}

}  // namespace

// Builds without threads make another thread's calls from the engine thread under
// AsAnotherThread: there the engine thread's work and store writes are handed over and wait for
// the next frame, as another thread's would; outside it they run at once again.
TEST(EngineThread, AsAnotherThreadHandsTheEngineThreadsWorkOverToTheNextFrame) {
  std::string backing;
  Engine::start(memoryEngine(&backing));
  int ran = 0;
  {
    AsAnotherThread caller;
    EXPECT_FALSE(onEngineThread());
    EXPECT_EQ(handToEngineThread([&ran] { ++ran; }), Handover::Queued);
    store().setInt("answered", 1);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(Engine::get().store().getInt("answered", 0), 0) << "the write did not wait";
    {
      AsAnotherThread nested;
      EXPECT_FALSE(onEngineThread());
    }
    EXPECT_FALSE(onEngineThread()) << "the inner scope ended the outer one";
  }
  EXPECT_TRUE(onEngineThread());
  Director::getInstance()->mainLoop(1.0 / 60.0);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(store().getInt("answered", 0), 1);
  EXPECT_EQ(handToEngineThread([&ran] { ++ran; }), Handover::RanNow);
  EXPECT_EQ(ran, 2);
  Engine::shutdown();
}
