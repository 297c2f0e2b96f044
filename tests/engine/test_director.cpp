// Director: window rule, scene replacement with and without transitions, the order of work in
// a frame, input blocked during transitions, background, and hand-over from other threads.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "glimmora/action.h"
#include "glimmora/layer.h"
#include "glimmora/log.h"
#include "glimmora/menu.h"
#include "test_engine_fixture.h"

using namespace gm;

namespace {

// Steps the director frame by frame and reads the outcome from tick counters, from a string where
// layers note their entry, exit and destruction, and from the captured trace. A scene replacement
// is only stored when requested and is applied at the end of the next frame, so tests look at the
// state on both sides of that frame. The window height table needs no engine.
struct WindowCase {
  float w, h;
  float wantH;
};

TEST(GLViewTest, FixedWidthWindowHeight) {
  const WindowCase cases[] = {
      {768, 1024, 1024}, {1536, 2048, 1024}, {1200, 1600, 1024},  // 3:4
      {1080, 1920, 1366}, {720, 1280, 1366},                      // 9:16, 1365.33 rounded up
      {1080, 2400, 1707}, {1440, 3200, 1707},                     // 9:20
      {2048, 1536, 576},                                          // landscape
      {768, 1025, 1025}, {3, 4, 1024},
  };
  for (const WindowCase& c : cases) {
    GLView* v = GLView::create("t");
    v->setFrameSize(Size(c.w, c.h));
    // The width is pinned to 768 and the height follows the screen's shape, rounded up: 768 * 2400
    // / 1080 = 1706.67 gives 1707. The 1024 passed here doesn't limit the result, as the landscape
    // case with 576 shows.
    v->setDesignResolutionSize(768, 1024, ResolutionPolicy::FixedWidth);
    EXPECT_EQ(v->getDesignResolutionSize(), Size(768, c.wantH)) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(v->getScale(), c.w / 768.0f);
  }
  AutoreleasePool::drain();
}

class TallScreenTest : public gmtest::EngineTest {
 protected:
  Size screen() const override { return Size(1080, 1920); }
};

TEST_F(TallScreenTest, WindowSizeFollowsTheViewAndLayersFillIt) {
  GLView* v = GLView::create("moonlit_vanity");
  EXPECT_EQ(v->getFrameSize(), Size(1080, 1920));  // the physical screen
  dir().setOpenGLView(v);
  // Set after the director has taken the view, so the window size has to follow later changes of
  // the view. The height is 768 * 1920 / 1080 = 1365.33, rounded up.
  v->setDesignResolutionSize(768, 1024, ResolutionPolicy::FixedWidth);
  EXPECT_EQ(dir().getWinSize(), Size(768, 1366));
  EXPECT_EQ(Layer::create()->getContentSize(), Size(768, 1366));
  EXPECT_EQ(Scene::create()->getContentSize(), Size(768, 1366));
  Menu* m = Menu::create();
  EXPECT_EQ(m->getPosition(), Vec2(384, 683));
  // Screen coordinates count down from the top and GL ones up from the bottom, so y = 0 becomes
  // 1366 - 0.
  EXPECT_EQ(dir().convertToGL(Vec2(10, 0)), Vec2(10, 1366));
}

// A named layer whose destruction and per-frame ticks are counted.
class CountingLayer : public Layer {
 public:
  // The caller gets a pointer it doesn't own: the pool drops the creation reference at the end of
  // a frame, so the layer must be added to a scene before that. log must be non-null and outlive
  // the layer, since the destructor writes through it.
  static CountingLayer* make(const std::string& name, std::string* log) {
    auto* l = new CountingLayer();
    l->init();
    l->setName(name);
    l->log_ = log;
    l->schedule([l](float) { ++l->ticks; }, 0, "tick");
    l->autorelease();
    return l;
  }
  ~CountingLayer() override { *log_ += "~" + getName(); }
  void onEnter() override { Layer::onEnter(); *log_ += "+" + getName(); }
  void onExit() override { Layer::onExit(); *log_ += "-" + getName(); }
  int ticks = 0;

 private:
  std::string* log_ = nullptr;
};

class DirectorTest : public gmtest::EngineTest {
 protected:
  Scene* sceneWith(CountingLayer* layer) {
    Scene* s = Scene::create();
    s->addChild(layer);
    return s;
  }
  std::string sceneEvents() {
    std::string s;
    for (const auto& e : trace.events) {
      if (e.ev == "replace" || e.ev == "scene") s += e.ev + "{" + e.body + "} ";
    }
    return s;
  }
  std::string log;
};

TEST_F(DirectorTest, ReplaceWithoutTransitionAppliesAtTheNextFrame) {
  CountingLayer* a = CountingLayer::make("Mainscreen", &log);
  dir().runWithScene(sceneWith(a));
  EXPECT_EQ(log, "+Mainscreen");
  runFrames(2);
  EXPECT_EQ(a->ticks, 2);

  CountingLayer* b = CountingLayer::make("RodiRir", &log);
  dir().replaceScene(sceneWith(b));
  EXPECT_EQ(dir().getRunningScene()->traceName(), "Mainscreen");
  runFrames(1);
  // The old scene exits and is freed before the new one enters, so without a transition the two
  // don't overlap.
  EXPECT_EQ(log, "+Mainscreen-Mainscreen~Mainscreen+RodiRir");
  EXPECT_EQ(dir().getRunningScene()->traceName(), "RodiRir");
  EXPECT_EQ(b->ticks, 0);  // entered at the end of the frame
  runFrames(1);
  EXPECT_EQ(b->ticks, 1);
  EXPECT_EQ(sceneEvents(),
            "replace{\"scene\":\"Mainscreen\",\"transition\":\"none\",\"duration\":0} "
            "scene{\"scene\":\"Mainscreen\"} "
            "replace{\"scene\":\"RodiRir\",\"transition\":\"none\",\"duration\":0} "
            "scene{\"scene\":\"RodiRir\"} ");
}

struct TransitionCase {
  TransitionKind kind;
  float duration;
  int frames;  // frames from the start of the transition to its end
  const char* name;
};

TEST_F(DirectorTest, TransitionTimingTable) {
  // The length is the duration times 60 frames, so 0.3 s gives 18. 0.01 s is only 0.6 of a frame
  // and still takes one whole frame.
  const TransitionCase cases[] = {
      {TransitionKind::Fade, 0.3f, 18, "fade"},
      {TransitionKind::RadialCW, 1.0f, 60, "radial"},
      {TransitionKind::Fade, 0.01f, 1, "fade"},
  };
  for (const TransitionCase& c : cases) {
    Engine::shutdown();
    SetUp();
    // Cleared after the restart, because shutting down the previous engine makes the layers of the
    // last case note their destruction here.
    log.clear();
    CountingLayer* a = CountingLayer::make("Mainscreen", &log);
    dir().runWithScene(sceneWith(a));
    runFrames(1);
    CountingLayer* b = CountingLayer::make("RodiRir", &log);
    trace.clear();
    dir().replaceScene(sceneWith(b), c.kind, c.duration);
    runFrames(1);  // the transition starts at the end of this frame
    ASSERT_TRUE(dir().isInTransition()) << c.name;
    EXPECT_EQ(dir().transitionKind(), c.kind);
    EXPECT_TRUE(b->isRunning());
    EXPECT_EQ(b->ticks, 0);
    const int aTicksAtStart = a->ticks;
    // Stops one frame short of the end: with 18 frames, i runs to 17 and the progress reaches
    // 17/18. The one-frame case skips the loop.
    for (int i = 1; i < c.frames; ++i) {
      runFrames(1);
      ASSERT_TRUE(dir().isInTransition()) << c.name << " frame " << i;
      EXPECT_NEAR(dir().transitionProgress(), i / (c.duration * 60.0), 1e-4);
    }
    EXPECT_EQ(log.find("~Mainscreen"), std::string::npos) << "the old scene lives until the end";
    EXPECT_EQ(a->ticks - aTicksAtStart, c.frames - 1) << "the old scene keeps running meanwhile";
    // This frame ends the transition and frees a, so a->ticks has to be read above and not after
    // it.
    runFrames(1);
    EXPECT_FALSE(dir().isInTransition()) << c.name;
    EXPECT_EQ(b->ticks, c.frames) << "the incoming scene advanced for the whole transition";
    EXPECT_NE(log.find("-Mainscreen~Mainscreen"), std::string::npos) << c.name;
    EXPECT_EQ(dir().getRunningScene()->traceName(), "RodiRir");
    const auto replaces = trace.named("replace");
    ASSERT_EQ(replaces.size(), 1u);
    EXPECT_TRUE(replaces[0].has(std::string("\"transition\":\"") + c.name + "\"")) << replaces[0].body;
    ASSERT_EQ(trace.named("scene").size(), 1u);
  }
}

TEST_F(DirectorTest, NoInputDuringATransition) {
  std::string heard;
  CountingLayer* a = CountingLayer::make("Mainscreen", &log);
  dir().runWithScene(sceneWith(a));
  CountingLayer* b = CountingLayer::make("RodiRir", &log);
  for (auto* layer : {static_cast<Layer*>(a), static_cast<Layer*>(b)}) {
    TouchListener l;
    l.onBegan = [&heard, layer](Touch*, Event*) { heard += "B" + layer->getName() + " "; return true; };
    layer->addTouchListener(l);
    KeyListener k;
    k.onReleased = [&heard, layer](KeyCode, Event*) { heard += "K" + layer->getName() + " "; };
    layer->addKeyListener(k);
  }
  dir().replaceScene(sceneWith(b), TransitionKind::Fade, 0.3f);
  runFrames(1);
  ASSERT_TRUE(dir().isInTransition());
  for (int i = 0; i < 17; ++i) {
    dir().queueKey(KeyCode::Back, false);
    tap(100, 100);  // each tap is two frames; every event falls inside the transition
    // The fade lasts 18 frames and a tap two, so the ninth tap ends it. Leaving here keeps a
    // further key and touch from reaching the new scene.
    if (!dir().isInTransition()) break;
  }
  EXPECT_EQ(heard, "");
  while (dir().isInTransition()) runFrames(1);
  tap(100, 100);
  dir().queueKey(KeyCode::Back, false);
  runFrames(1);
  // Only the new layer answers, and just to the events sent after the transition: nothing was held
  // back and delivered late.
  EXPECT_EQ(heard, "BRodiRir KRodiRir ");
}

TEST_F(DirectorTest, LaterRequestWinsAndNullIsRefused) {
  CountingLayer* a = CountingLayer::make("A", &log);
  dir().runWithScene(sceneWith(a));
  const unsigned problems = problemLineCount();
  dir().replaceScene(nullptr);
  EXPECT_EQ(problemLineCount(), problems + 1);
  dir().replaceScene(sceneWith(CountingLayer::make("B", &log)));
  // Takes the place of B's request, which was still waiting, so B is freed without ever having
  // entered.
  dir().replaceScene(sceneWith(CountingLayer::make("C", &log)));
  runFrames(1);
  EXPECT_EQ(dir().getRunningScene()->traceName(), "C");
  EXPECT_NE(log.find("~B"), std::string::npos);  // the dropped request is freed
  EXPECT_EQ(log.find("+B"), std::string::npos);
}

TEST_F(DirectorTest, FrameOrderOfWork) {
  std::vector<std::string> order;
  CountingLayer* a = CountingLayer::make("A", &log);
  Scene* first = sceneWith(a);
  dir().runWithScene(first);
  TouchListener l;
  l.onBegan = [&](Touch*, Event*) { order.push_back("input"); return false; };
  a->addTouchListener(l);
  a->schedule([&](float) { order.push_back("timer"); }, 0, "probe");
  a->runAction(CallFunc::create([&] { order.push_back("action"); }));
  runFrames(1);  // work created before the first frame runs in it
  order.clear();

  a->runAction(CallFunc::create([&] {
    order.push_back("action");
    // Asked during the action pass: applied at the end of this frame.
    CountingLayer* b = CountingLayer::make("B", &log);
    dir().replaceScene(sceneWith(b));
  }));
  // Action, task and touch are set up in a different order from the one expected below, so the
  // result shows the frame's own order and not that of the calls.
  Engine::get().runOnEngineThread([&] { order.push_back("task"); });
  dir().queueTouch(TouchPhase::Began, Vec2(1, 1));
  log.clear();
  runFrames(1);
  order.push_back(log);
  // A goes with its scene: its creation reference was dropped at the end of the first frame.
  EXPECT_EQ(order, (std::vector<std::string>{"task", "input", "timer", "action", "-A~A+B"}));
}

TEST_F(DirectorTest, WorkAddedDuringAFrameWaitsForTheNext) {
  CountingLayer* a = CountingLayer::make("A", &log);
  dir().runWithScene(sceneWith(a));
  int lateTicks = 0;
  int taskRuns = 0;
  a->schedule(
      [&](float) {
        // The spawner runs in each frame; the check keeps it from scheduling late again in the
        // second one.
        if (!a->isScheduled("late")) a->schedule([&](float) { ++lateTicks; }, 0, "late");
      },
      0, "spawner");
  Engine::get().runOnEngineThread([&] {
    ++taskRuns;
    // Posted from the engine thread itself, yet it is still queued, and the pass now running the
    // tasks doesn't pick it up.
    Engine::get().runOnEngineThread([&] { ++taskRuns; });
  });
  runFrames(1);
  EXPECT_EQ(lateTicks, 0);
  EXPECT_EQ(taskRuns, 1);
  runFrames(1);
  EXPECT_EQ(lateTicks, 1);
  EXPECT_EQ(taskRuns, 2);
}

TEST_F(DirectorTest, BackgroundStopsFrameWorkButNotHandedOverTasks) {
  CountingLayer* a = CountingLayer::make("A", &log);
  dir().runWithScene(sceneWith(a));
  runFrames(3);
  EXPECT_EQ(a->ticks, 3);
  dir().stopAnimation();
  int tasks = 0;
  Engine::get().runOnEngineThread([&] { ++tasks; });
  runFrames(5);
  EXPECT_EQ(a->ticks, 3);
  EXPECT_EQ(tasks, 1);
  EXPECT_EQ(dir().getFrameCount(), 8u);  // the clock still counts
  dir().startAnimation();
  runFrames(1);
  EXPECT_EQ(a->ticks, 4);
}

TEST_F(DirectorTest, RunOnEngineThreadFromOtherThreads) {
  dir().runWithScene(sceneWith(CountingLayer::make("A", &log)));
  int counter = 0;  // touched only on the engine thread
  std::atomic<int> wrongThread{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 250; ++i) {
        Engine::get().runOnEngineThread([&] {
          // wrongThread is atomic because it is raised exactly when a task runs on some other
          // thread; counter can be a plain int as long as that doesn't happen.
          if (!Engine::get().isEngineThread()) ++wrongThread;
          ++counter;
        });
      }
    });
  }
  // Frames run while the other threads are still handing work over.
  while (counter < 1000) {
    runFrames(1);
    // If a task is lost, the loop ends after 100000 frames and the count below fails, instead of
    // the test hanging.
    if (dir().getFrameCount() > 100000) break;
  }
  for (auto& th : threads) th.join();
  // One more frame after the join would bring out surplus work: the count must be exactly 1000,
  // from 4 threads with 250 tasks each.
  runFrames(1);
  EXPECT_EQ(counter, 1000);
  EXPECT_EQ(wrongThread.load(), 0);
  EXPECT_FALSE([] {
    bool onEngine = true;
    std::thread([&] { onEngine = Engine::get().isEngineThread(); }).join();
    return onEngine;
  }());
}

TEST_F(DirectorTest, ShutdownReleasesEverything) {
  CountingLayer* a = CountingLayer::make("A", &log);
  dir().runWithScene(sceneWith(a));
  dir().replaceScene(sceneWith(CountingLayer::make("B", &log)), TransitionKind::Fade, 1.0f);
  runFrames(2);
  ASSERT_TRUE(dir().isInTransition());
  dir().replaceScene(sceneWith(CountingLayer::make("C", &log)));
  // Three scenes are held at this point: A going out, B coming in and C waiting as a request. The
  // shutdown must free them all, and each leaves its mark in the log.
  Engine::shutdown();
  EXPECT_NE(log.find("~A"), std::string::npos);
  EXPECT_NE(log.find("~B"), std::string::npos);
  EXPECT_NE(log.find("~C"), std::string::npos);
  SetUp();  // TearDown shuts down again
}

}  // namespace
