// Scheduled functions: every frame, at intervals without drift, once after a delay, repeats,
// unscheduling (also from inside a callback), long frames, and the end of a node's timers.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "glimmora/layer.h"
#include "glimmora/node.h"
#include "test_engine_fixture.h"

using namespace gm;

namespace {

class SchedulerTest : public gmtest::NodeInSceneTest {
 protected:
  // A callback that records the frame number of each run.
  Node::Callback recorder(std::vector<uint64_t>& frames) {
    return [this, &frames](float) { frames.push_back(dir().getFrameCount()); };
  }
};

struct IntervalCase {
  float interval;
  double period;  // frames between runs at 60 frames a second
};

TEST_F(SchedulerTest, IntervalTimersFireOnTheirFramesWithoutDrift) {
  // 0.125 s is 7.5 frames: kept remainders make runs fall on frames 8, 15, 23, 30, ...
  const IntervalCase cases[] = {{0.0f, 1},      {0.1f, 6},   {0.15f, 9},    {0.25f, 15},
                                {1.0f / 30, 2}, {2.0f, 120}, {0.125f, 7.5}, {0.35f, 21}};
  std::vector<std::vector<uint64_t>> got(std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    node->schedule(recorder(got[i]), cases[i].interval, "t" + std::to_string(i));
  }
  runFrames(600);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].interval);
    const double period = cases[i].period;
    ASSERT_EQ(got[i].size(), static_cast<size_t>(600 / period + 1e-9));
    for (size_t k = 0; k < got[i].size(); ++k) {
      EXPECT_EQ(got[i][k], static_cast<uint64_t>(std::ceil((k + 1) * period - 1e-9)))
          << "run " << k;
    }
  }
}

TEST_F(SchedulerTest, CallbacksReceiveTheFrameTime) {
  std::vector<float> dts;
  node->schedule([&](float dt) { dts.push_back(dt); }, 0, "every");
  node->schedule([&](float dt) { dts.push_back(dt); }, 0.1f, "tenth");
  runFrames(6);
  ASSERT_EQ(dts.size(), 7u);
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(dts[i], 1.0f / 60);
  EXPECT_FLOAT_EQ(dts[6], 0.1f);
}

TEST_F(SchedulerTest, DelayRepeatAndOnce) {
  std::vector<uint64_t> repeated, once, next, zeroInterval;
  node->schedule(recorder(repeated), 0.1f, 2, 0.5f, "repeated");  // at 0.5 s, then 2 more
  node->scheduleOnce(recorder(once), 1.0f, "once");
  node->scheduleOnce(recorder(next), 0.0f, "next");                 // the next frame
  node->schedule(recorder(zeroInterval), 0.0f, 3, 0.25f, "burst");  // 4 frames from 0.25 s
  runFrames(200);
  EXPECT_EQ(repeated, (std::vector<uint64_t>{30, 36, 42}));
  EXPECT_EQ(once, (std::vector<uint64_t>{60}));
  EXPECT_EQ(next, (std::vector<uint64_t>{1}));
  EXPECT_EQ(zeroInterval, (std::vector<uint64_t>{15, 16, 17, 18}));
  for (const char* key : {"repeated", "once", "next", "burst"})
    EXPECT_FALSE(node->isScheduled(key)) << key;
}

TEST_F(SchedulerTest, UnscheduleFromInsideCallbacks) {
  int self = 0, victim = 0, replaced = 0, replacement = 0;
  node->schedule(
      [&](float) {
        if (++self == 3) node->unschedule("self");
      },
      0, "self");
  // Runs before "victim" in each frame and stops it at frame 2, before its second run.
  node->schedule(
      [&](float) {
        if (dir().getFrameCount() == 2) node->unschedule("victim");
      },
      0, "killer");
  node->schedule([&](float) { ++victim; }, 0, "victim");
  node->schedule([&](float) { ++replaced; }, 0, "swap");
  runFrames(1);
  // Scheduling a key again replaces the old function; the new one runs from the next frame.
  node->schedule([&](float) { ++replacement; }, 0, "swap");
  runFrames(9);
  EXPECT_EQ(self, 3);
  EXPECT_EQ(victim, 1);
  EXPECT_EQ(replaced, 1);
  EXPECT_EQ(replacement, 9);
  EXPECT_TRUE(node->isScheduled("killer"));
  node->unscheduleAllCallbacks();
  EXPECT_FALSE(node->isScheduled("killer"));
}

TEST_F(SchedulerTest, LongFrameCatchesUpAndKeepsTheRemainder) {
  std::vector<uint64_t> frames;
  node->schedule(recorder(frames), 0.1f, "t");
  dir().mainLoop(0.35);  // three runs, 0.05 s left over
  EXPECT_EQ(frames.size(), 3u);
  dir().mainLoop(0.05);
  EXPECT_EQ(frames.size(), 4u);
  dir().mainLoop(0.05);
  EXPECT_EQ(frames.size(), 4u);
}

// Counts update() calls.
class Ticker : public Node {
 public:
  static Ticker* make() {
    auto* t = new Ticker();
    t->init();
    t->autorelease();
    return t;
  }
  void update(float dt) override {
    ++ticks;
    lastDt = dt;
  }
  int ticks = 0;
  float lastDt = 0;
};

TEST_F(SchedulerTest, ScheduleUpdateCallsUpdateEveryFrame) {
  Ticker* t = Ticker::make();
  scene->addChild(t);
  t->scheduleUpdate();
  t->scheduleUpdate();  // once is enough
  runFrames(5);
  EXPECT_EQ(t->ticks, 5);
  EXPECT_FLOAT_EQ(t->lastDt, 1.0f / 60);
  t->unscheduleUpdate();
  runFrames(5);
  EXPECT_EQ(t->ticks, 5);
}

TEST_F(SchedulerTest, TimersEndWhenTheNodeLeavesAndWaitOutsideTheScene) {
  auto captured = std::make_shared<int>(0);
  std::weak_ptr<int> watch = captured;
  int runs = 0;
  node->schedule([&runs, captured](float) { ++runs; }, 0, "t");
  captured.reset();
  runFrames(3);
  EXPECT_EQ(runs, 3);
  node->removeFromParent();  // with cleanup: the function and what it holds are gone at once
  EXPECT_TRUE(watch.expired());

  // Not in the running scene: nothing runs, and it starts when the node joins.
  Scene* idle = Scene::create();
  RefPtr<Scene> keep(idle);
  RefPtr<Node> waiting(Node::create());
  idle->addChild(waiting.get());
  int waited = 0;
  waiting->schedule([&](float) { ++waited; }, 0.1f, "w");
  runFrames(30);
  EXPECT_EQ(waited, 0);
  waiting->removeFromParentAndCleanup(false);
  scene->addChild(waiting.get());
  runFrames(6);
  EXPECT_EQ(waited, 1);
}

TEST_F(SchedulerTest, CallbackRemovingItsNodeStopsItsOtherTimers) {
  int first = 0, second = 0;
  node->schedule(
      [&](float) {
        ++first;
        node->removeFromParent();
      },
      0, "first");
  node->schedule([&](float) { ++second; }, 0, "second");
  runFrames(3);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
}

}  // namespace
