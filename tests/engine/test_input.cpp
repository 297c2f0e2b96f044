// Touch and key dispatch: order by drawing, claiming, swallowing, cancelling; key listeners.
#include <gtest/gtest.h>

#include <string>

#include "glimmora/layer.h"
#include "test_engine_fixture.h"

using namespace gm;

namespace {

class InputTest : public gmtest::EngineTest {
 protected:
  // Adds a listener to `n` that logs "<phase><name> " and claims/swallows as told.
  void listen(Node* n, const std::string& name, bool claim, bool swallow) {
    TouchListener l;
    l.swallowTouches = swallow;
    l.onBegan = [this, name, claim](Touch*, Event*) { log += "B" + name + " "; return claim; };
    l.onMoved = [this, name](Touch*, Event*) { log += "M" + name + " "; };
    l.onEnded = [this, name](Touch*, Event*) { log += "E" + name + " "; };
    l.onCancelled = [this, name](Touch*, Event*) { log += "C" + name + " "; };
    n->addTouchListener(l);
  }
  void press(float x, float y) { dir().queueTouch(TouchPhase::Began, Vec2(x, y)); runFrames(1); }
  void move(float x, float y) { dir().queueTouch(TouchPhase::Moved, Vec2(x, y)); runFrames(1); }
  void lift(float x, float y) { dir().queueTouch(TouchPhase::Ended, Vec2(x, y)); runFrames(1); }
  std::string log;
};

struct DispatchCase {
  const char* name;
  bool claim[3];    // top (drawn last), middle, bottom (negative z child of middle)
  bool swallow[3];
  const char* want;  // after press, move and lift
};

TEST_F(InputTest, OrderClaimAndSwallowTable) {
  const DispatchCase cases[] = {
      {"nobody claims", {false, false, false}, {false, false, false}, "BT BM BU "},
      {"top claims", {true, false, false}, {false, false, false}, "BT BM BU MT ET "},
      {"top claims and swallows", {true, false, false}, {true, false, false}, "BT MT ET "},
      {"middle swallows", {false, true, false}, {false, true, false}, "BT BM MM EM "},
      {"all claim", {true, true, true}, {false, false, false}, "BT BM BU MT MM MU ET EM EU "},
      {"top claims, middle swallows", {true, true, true}, {false, true, false}, "BT BM MT MM ET EM "},
      {"swallowing without claiming hides nothing", {false, false, true}, {true, true, false}, "BT BM BU MU EU "},
  };
  for (const DispatchCase& c : cases) {
    Engine::shutdown();
    SetUp();
    log.clear();
    Scene* scene = startScene();
    Layer* middle = Layer::create();
    Layer* top = Layer::create();
    Node* bottom = Node::create();
    scene->addChild(middle, 0);
    scene->addChild(top, 1);
    middle->addChild(bottom, -1);  // drawn before its parent, so asked after it
    listen(top, "T", c.claim[0], c.swallow[0]);
    listen(middle, "M", c.claim[1], c.swallow[1]);
    listen(bottom, "U", c.claim[2], c.swallow[2]);
    press(10, 10);
    move(20, 20);
    lift(20, 20);
    EXPECT_EQ(log, c.want) << c.name;
  }
}

TEST_F(InputTest, TouchCarriesLocationsAndOnlyOneTouchAtATime) {
  Scene* scene = startScene();
  Vec2 start, prev, loc;
  TouchListener l;
  l.onBegan = [&](Touch* t, Event*) { log += "B "; start = t->getStartLocation(); return true; };
  l.onMoved = [&](Touch* t, Event*) { log += "M "; prev = t->getPreviousLocation(); loc = t->getLocation(); };
  l.onEnded = [&](Touch*, Event*) { log += "E "; };
  l.onCancelled = [&](Touch*, Event*) { log += "C "; };
  scene->addTouchListener(l);

  move(1, 1);  // no press yet: nobody hears it
  lift(1, 1);
  EXPECT_EQ(log, "");
  press(10, 20);
  move(30, 40);
  move(50, 60);
  EXPECT_EQ(start, Vec2(10, 20));
  EXPECT_EQ(prev, Vec2(30, 40));
  EXPECT_EQ(loc, Vec2(50, 60));
  press(5, 5);  // a second press without a lift cancels the first
  lift(5, 5);
  lift(5, 5);   // a lift with no touch down
  EXPECT_EQ(log, "B M M C B E ");
}

TEST_F(InputTest, ListenersOfRemovedOrDisabledNodesHearNothing) {
  Scene* scene = startScene();
  Layer* a = Layer::create();
  Layer* b = Layer::create();
  RefPtr<Layer> keepA(a);  // b's handler below still names a after it left the tree
  scene->addChild(a, 0);
  scene->addChild(b, 1);
  listen(a, "A", true, false);
  // b removes a while a's began has not been asked yet
  TouchListener l;
  l.onBegan = [&](Touch*, Event*) { log += "Bb "; a->removeFromParent(); return false; };
  b->addTouchListener(l);
  press(1, 1);
  lift(1, 1);
  EXPECT_EQ(log, "Bb ");

  log.clear();
  Layer* c = Layer::create();
  scene->addChild(c, 2);
  TouchListener off;
  off.enabled = false;
  off.onBegan = [&](Touch*, Event*) { log += "Boff "; return true; };
  c->addTouchListener(off);
  press(1, 1);
  EXPECT_EQ(log, "Bb ");
  lift(1, 1);
}

TEST_F(InputTest, ClaimedTouchEndsEvenIfTheHandlerRemovesItself) {
  Scene* scene = startScene();
  Layer* a = Layer::create();
  scene->addChild(a);
  TouchListener l;
  l.onBegan = [&](Touch*, Event*) { return true; };
  l.onMoved = [&](Touch*, Event*) { log += "M "; a->removeFromParent(); };
  l.onEnded = [&](Touch*, Event*) { log += "E "; };
  a->addTouchListener(l);
  press(1, 1);
  move(2, 2);
  move(3, 3);  // a has left the scene: no more events
  lift(3, 3);
  EXPECT_EQ(log, "M ");
}

// A layer that counts its key callbacks.
class KeyLayer : public Layer {
 public:
  static KeyLayer* make(std::string* log, const std::string& name) {
    auto* k = new KeyLayer();
    k->init();
    k->log_ = log;
    k->name_ = name;
    k->autorelease();
    return k;
  }
  void onKeyPressed(KeyCode key, Event*) override { *log_ += "p" + name_ + std::to_string(static_cast<int>(key)) + " "; }
  void onKeyReleased(KeyCode key, Event*) override { *log_ += "r" + name_ + std::to_string(static_cast<int>(key)) + " "; }

 private:
  std::string* log_ = nullptr;
  std::string name_;
};

TEST_F(InputTest, EveryKeyListenerHearsEveryKey) {
  Scene* scene = startScene();
  KeyLayer* a = KeyLayer::make(&log, "a");
  KeyLayer* b = KeyLayer::make(&log, "b");
  KeyLayer* quiet = KeyLayer::make(&log, "q");
  scene->addChild(a, 0);
  scene->addChild(b, 1);
  scene->addChild(quiet, 2);
  a->setKeyboardEnabled(true);
  a->setKeypadEnabled(true);  // the alias adds no second listener
  b->setKeypadEnabled(true);
  b->setVisible(false);       // visibility does not matter for keys
  KeyListener raw;
  raw.onReleased = [&](KeyCode key, Event*) { log += "raw" + std::to_string(static_cast<int>(key)) + " "; };
  a->addKeyListener(raw);

  dir().queueKey(KeyCode::Back, true);
  dir().queueKey(KeyCode::Back, false);
  runFrames(1);
  EXPECT_EQ(log, "pb6 pa6 rb6 ra6 raw6 ");

  log.clear();
  a->setKeyboardEnabled(false);
  dir().queueKey(KeyCode::Back, false);
  runFrames(1);
  EXPECT_EQ(log, "rb6 raw6 ");
}

TEST_F(InputTest, InputWaitsForTheFrameAndStopsWhileInBackground) {
  Scene* scene = startScene();
  listen(scene, "S", true, false);
  dir().queueTouch(TouchPhase::Began, Vec2(1, 1));
  EXPECT_EQ(log, "");  // queued, not yet dispatched
  runFrames(1);
  EXPECT_EQ(log, "BS ");
  dir().stopAnimation();
  dir().queueTouch(TouchPhase::Moved, Vec2(2, 2));
  runFrames(1);
  dir().startAnimation();
  runFrames(1);
  EXPECT_EQ(log, "BS ");  // dropped while stopped
  lift(2, 2);
  EXPECT_EQ(log, "BS ES ");
}

}  // namespace
