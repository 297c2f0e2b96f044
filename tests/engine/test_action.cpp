// Actions: end values and timing at frame boundaries, composites, easing curves, relative
// actions running together, stopping, and actions of nodes outside the running scene.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "glimmora/action.h"
#include "glimmora/layer.h"
#include "glimmora/node.h"
#include "glimmora/sprite.h"
#include "test_engine_fixture.h"

using namespace gm;

namespace {

// Tolerance for values read while an action is still running, where float interpolation may be
// slightly off. End values are mostly compared with EXPECT_EQ instead, because a finished action
// must land exactly on its target.
constexpr float kTol = 1e-3f;

using ActionTest = gmtest::NodeInSceneTest;

// Each action below lasts 0.5 s = 30 frames, run from frame 0 on a node at the start state.
struct EndCase {
  const char* name;
  // A factory rather than a ready action, so the loop creates the action only after prepare has
  // set the start state.
  std::function<Action*()> make;
  std::function<void(Node*)> prepare;  // start state
  std::function<void(Node*)> halfway;  // checks after 15 frames
  std::function<void(Node*)> atEnd;    // exact end values after 30 frames
};

// All cases share one node, so whatever a case leaves behind is still there for the next one. A
// new row must therefore set in prepare every property that its own checks read.
TEST_F(ActionTest, EndValuesAndTimingTable) {
  const EndCase cases[] = {
      {"move to", [] { return MoveTo::create(0.5, Vec2(100, -40)); },
       [](Node* n) { n->setPosition(20, 10); },
       [](Node* n) {
         // Halfway from (20, 10) to (100, -40): 20 + 80 / 2 = 60 and 10 - 50 / 2 = -15.
         EXPECT_NEAR(n->getPositionX(), 60, kTol);
         EXPECT_NEAR(n->getPositionY(), -15, kTol);
       },
       [](Node* n) { EXPECT_EQ(n->getPosition(), Vec2(100, -40)); }},
      {"move by", [] { return MoveBy::create(0.5, Vec2(-30, 0.3f)); },
       [](Node* n) { n->setPosition(0.1f, 0.2f); },
       [](Node* n) { EXPECT_NEAR(n->getPositionX(), -14.9f, kTol); },
       [](Node* n) { EXPECT_EQ(n->getPosition(), Vec2(0.1f - 30, 0.2f + 0.3f)); }},
      {"scale to 1", [] { return ScaleTo::create(0.5, 1.0f); }, [](Node* n) { n->setScale(0.3f); },
       [](Node* n) { EXPECT_NEAR(n->getScaleX(), 0.65f, kTol); },
       [](Node* n) {
         EXPECT_EQ(n->getScaleX(), 1.0f);
         EXPECT_EQ(n->getScaleY(), 1.0f);
       }},
      {"scale to x, y", [] { return ScaleTo::create(0.5, -1.0f, 0.7f); },
       [](Node* n) { n->setScale(1.0f); },
       [](Node* n) {
         // The x scale passes through zero on its way from 1 to -1, while y is halfway from 1 to
         // 0.7.
         EXPECT_NEAR(n->getScaleX(), 0.0f, kTol);
         EXPECT_NEAR(n->getScaleY(), 0.85f, kTol);
       },
       [](Node* n) {
         EXPECT_EQ(n->getScaleX(), -1.0f);
         EXPECT_EQ(n->getScaleY(), 0.7f);
       }},
      {"scale by", [] { return ScaleBy::create(0.5, 2.0f, 0.5f); },
       [](Node* n) { n->setScale(0.3f, 4.0f); },
       [](Node* n) {
         // The factors multiply the start scale: x goes from 0.3 to 0.6 and y from 4 to 2, so the
         // midpoints are 0.45 and 3.
         EXPECT_NEAR(n->getScaleX(), 0.45f, kTol);
         EXPECT_NEAR(n->getScaleY(), 3.0f, kTol);
       },
       [](Node* n) {
         EXPECT_EQ(n->getScaleX(), 0.6f);
         EXPECT_EQ(n->getScaleY(), 2.0f);
       }},
      {"tint to", [] { return TintTo::create(0.5, 102, 178, 255); },
       [](Node* n) { n->setColor(Color3B(200, 100, 1)); },
       [](Node* n) { EXPECT_EQ(n->getColor(), Color3B(151, 139, 128)); },
       [](Node* n) { EXPECT_EQ(n->getColor(), Color3B(102, 178, 255)); }},
      {"rotate by", [] { return RotateBy::create(0.5, -45); }, [](Node* n) { n->setRotation(10); },
       [](Node* n) { EXPECT_NEAR(n->getRotation(), -12.5f, kTol); },
       [](Node* n) { EXPECT_EQ(n->getRotation(), -35.0f); }},
      {"jump by, in place", [] { return JumpBy::create(0.5, Vec2(0, 0), 20, 2); },
       [](Node* n) { n->setPosition(5, 5); },
       // Halfway through two hops: back on the ground between them.
       [](Node* n) { EXPECT_NEAR(n->getPositionY(), 5, kTol); },
       [](Node* n) { EXPECT_EQ(n->getPosition(), Vec2(5, 5)); }},
      {"fade out", [] { return FadeOut::create(0.5); }, [](Node* n) { n->setOpacity(255); },
       [](Node* n) { EXPECT_NEAR(n->getOpacity(), 128, 1); },
       [](Node* n) { EXPECT_EQ(n->getOpacity(), 0); }},
      {"fade in", [] { return FadeIn::create(0.5); }, [](Node* n) { n->setOpacity(0); },
       [](Node* n) { EXPECT_NEAR(n->getOpacity(), 128, 1); },
       [](Node* n) { EXPECT_EQ(n->getOpacity(), 255); }},
      {"fade to", [] { return FadeTo::create(0.5, 100); }, [](Node* n) { n->setOpacity(200); },
       [](Node* n) { EXPECT_EQ(n->getOpacity(), 150); },
       [](Node* n) { EXPECT_EQ(n->getOpacity(), 100); }},
      {"delay", [] { return DelayTime::create(0.5); }, [](Node* n) { n->setPosition(1, 2); },
       [](Node* n) { EXPECT_EQ(n->getPosition(), Vec2(1, 2)); },
       [](Node* n) { EXPECT_EQ(n->getPosition(), Vec2(1, 2)); }},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops an action that a failed earlier case may have left running, since it would also change
    // the node in this case.
    node->stopAllActions();
    c.prepare(node);
    node->runAction(c.make());
    runFrames(15);
    c.halfway(node);
    runFrames(14);
    // After 29 of 30 frames the action must still be listed. Together with the zero count one
    // frame later, this pins the end to exactly frame 30, neither early nor late.
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);  // one frame short of its end
    runFrames(1);
    c.atEnd(node);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    runFrames(3);
    c.atEnd(node);  // and nothing moves it afterwards
  }
}

// Two hops in one second take 30 frames each, so the tops lie at frames 15 and 45. The horizontal
// move is linear and independent of the hops: 60 * 0.25 = 15 at the first top.
TEST_F(ActionTest, JumpHeightPeaksMidHop) {
  node->setPosition(0, 0);
  node->runAction(JumpBy::create(1.0, Vec2(60, 0), 20, 2));
  runFrames(15);  // a quarter: top of the first hop
  EXPECT_NEAR(node->getPositionY(), 20, kTol);
  EXPECT_NEAR(node->getPositionX(), 15, kTol);
  runFrames(30);  // three quarters: top of the second hop
  EXPECT_NEAR(node->getPositionY(), 20, kTol);
}

struct TurnCase {
  // The end is the raw angle the node reports, which is not wrapped into one turn: from 350 to 10
  // it is 370.
  float from, to, end;
};

// The expected ends fit one rule: take the remainder of the start angle by 360, then add the
// smallest turn to the target. 400 counts as 40 and turns by -40 to 0, while 0 to 260 turns by
// -100. A half turn goes the positive way, so 0 to -180 ends at 180.
TEST_F(ActionTest, RotateToTurnsTheShortWay) {
  const TurnCase cases[] = {
      {0, 90, 90}, {0, 260, -100}, {-100, 0, 0},  {350, 10, 370}, {10, 350, -10},
      {400, 0, 0}, {-370, 0, 0},   {0, 180, 180}, {0, -180, 180}, {45, 45, 45},
  };
  for (const TurnCase& c : cases) {
    node->setRotation(c.from);
    node->runAction(RotateTo::create(0.25, c.to));
    runFrames(15);
    EXPECT_EQ(node->getRotation(), c.end) << c.from << " -> " << c.to;
    // The next case reuses the node without stopping anything, so this action has to be gone by
    // now.
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
  }
}

// The steps add up to 1.0 + 0.5 + 0.2 + 0.5 + 0.2 = 2.4 s. Rest values are compared exactly over
// twelve cycles, so even a tiny rounding error left by the opposite turns or scales would show up.
TEST_F(ActionTest, WobbleReturnsExactlyToRestEveryCycle) {
  // Pause, turn away, shrink, turn back, grow: at rest again for the whole next pause.
  node->runAction(RepeatForever::create(Sequence::create(
      {DelayTime::create(1.0), RotateBy::create(0.5, -45), ScaleTo::create(0.2, 0.5f),
       RotateBy::create(0.5, 45), ScaleTo::create(0.2, 1.0f)})));
  const int cycle = 144;  // 2.4 s
  for (int k = 0; k < 12; ++k) {
    runFrames(1);  // first frame of the pause of cycle k
    EXPECT_EQ(node->getRotation(), 0.0f) << "cycle " << k;
    EXPECT_EQ(node->getScale(), 1.0f) << "cycle " << k;
    runFrames(59);  // the pause ends on this frame
    EXPECT_EQ(node->getRotation(), 0.0f) << "cycle " << k;
    EXPECT_EQ(node->getScale(), 1.0f) << "cycle " << k;
    // Frame 75 of the cycle is 0.25 s into the 0.5 s turn of -45, hence -22.5.
    runFrames(15);  // a quarter second into the turn
    EXPECT_NEAR(node->getRotation(), -22.5f, kTol) << "cycle " << k;
    // 1 + 59 + 15 = 75 frames have run in this cycle. The remaining 69 bring the loop to the
    // cycle's last frame, so the next pass starts on the first frame of a new pause.
    runFrames(cycle - 75);
  }
}

TEST_F(ActionTest, SequenceCarriesTimeAcrossSteps) {
  // 0.125 s steps end between frames: the time past each end goes into the next step.
  node->runAction(
      Sequence::create({MoveBy::create(0.125, Vec2(10, 0)), MoveBy::create(0.125, Vec2(0, 10)),
                        MoveBy::create(0.125, Vec2(-10, 0))}));
  // The first step ended at 0.125 s, so 0.0083 s already belongs to the second: y is 10 * 0.0083 /
  // 0.125, about 0.67. A sequence that dropped the remainder would still have y at 0.
  runFrames(8);  // 0.1333 s
  EXPECT_EQ(node->getPositionX(), 10.0f);
  EXPECT_NEAR(node->getPositionY(), 10 * (8 / 60.0 - 0.125) / 0.125, kTol);
  // The second step ended at 0.25 s, so the third has run for 0.0167 s and x has come back from 10
  // to about 8.67.
  runFrames(8);  // 0.2667 s
  EXPECT_EQ(node->getPositionY(), 10.0f);
  EXPECT_NEAR(node->getPositionX(), 10 - 10 * (16 / 60.0 - 0.25) / 0.125, kTol);
  // The whole sequence lasts 0.375 s, which lies between frame 22 (0.3667 s) and frame 23 (0.3833
  // s).
  runFrames(6);  // 0.3667 s: still running
  EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
  runFrames(1);  // 0.3833 s
  EXPECT_EQ(node->getPosition(), Vec2(0, 10));
  EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

// One run lasts 0.125 + 0.05 = 0.175 s, so the callbacks are due at 0.175, 0.35 and 0.525 s. None
// of these falls on a frame, which makes the repeat pass leftover time from one run to the next.
TEST_F(ActionTest, SequenceInsideRepeatKeepsTime) {
  int calls = 0;
  node->runAction(
      Repeat::create(Sequence::create({MoveBy::create(0.125, Vec2(8, 0)), DelayTime::create(0.05),
                                       CallFunc::create([&] { ++calls; })}),
                     3));
  // 0.0083 s of the second run has passed, so x is 8 + 8 * 0.0083 / 0.125, about 8.53.
  runFrames(11);  // 0.1833 s: the second run began at 0.175 s
  EXPECT_EQ(calls, 1);
  EXPECT_NEAR(node->getPositionX(), 8 + 8 * (11 / 60.0 - 0.175) / 0.125, kTol);
  // The third move ended at 0.475 s, so x is already 24, but the third delay and its callback are
  // still pending.
  runFrames(20);  // 0.5167 s
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(node->getPositionX(), 24.0f);
  EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
  runFrames(1);  // 0.5333 s >= 0.525 s
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, RepeatForeverCarriesTheRemainder) {
  // A 0.125 s run does not divide into frames; over 3 s there are exactly 24 runs.
  int runs = 0;
  node->runAction(RepeatForever::create(
      Sequence::create({DelayTime::create(0.125), CallFunc::create([&] { ++runs; })})));
  // 179 frames are 2.983 s, enough for 23 runs of 0.125 s. The 24th run is due exactly at frame
  // 180, so rounding in the summed frame times must not push it a frame later.
  runFrames(179);
  EXPECT_EQ(runs, 23);
  runFrames(1);
  EXPECT_EQ(runs, 24);
}

TEST_F(ActionTest, SpawnRunsTogetherAndLastsAsTheLongest) {
  // The spawn counts as one running action. It stays listed after the shorter turn has ended at
  // frame 15 and goes only when the move ends at frame 30.
  node->runAction(Spawn::create({MoveBy::create(0.5, Vec2(60, 0)), RotateBy::create(0.25, 90)}));
  runFrames(15);
  EXPECT_EQ(node->getRotation(), 90.0f);
  EXPECT_NEAR(node->getPositionX(), 30, kTol);
  EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
  runFrames(15);
  EXPECT_EQ(node->getPositionX(), 60.0f);
  EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, HintSpinAccumulates) {
  // Turn by 45 while shrinking, then grow back; forever. The angle keeps adding up.
  node->runAction(RepeatForever::create(
      Sequence::create({Spawn::create({RotateBy::create(0.3, 45), ScaleTo::create(0.3, 0.9f)}),
                        ScaleTo::create(0.3, 1.0f)})));
  // One cycle is 0.6 s, or 36 frames, and adds 45 degrees: ten cycles give 450. The scale returns
  // to 1 each time because its targets are absolute, unlike the turn.
  runFrames(36 * 10);
  EXPECT_EQ(node->getRotation(), 450.0f);
  EXPECT_EQ(node->getScale(), 1.0f);
  // Half a cycle more ends the spawn of the eleventh cycle, with the turn and the shrink both
  // complete.
  runFrames(18);
  EXPECT_EQ(node->getRotation(), 495.0f);
  EXPECT_EQ(node->getScale(), 0.9f);
}

// Several actions change the same property in the same frames. Each must add only its own change:
// if one wrote start plus progress, it would wipe out what the others had added.
TEST_F(ActionTest, RelativeActionsRunningTogetherAddUp) {
  node->setPosition(10, 10);
  node->runAction(MoveBy::create(0.5, Vec2(100, 0)));
  node->runAction(MoveBy::create(0.25, Vec2(0, 50)));
  node->runAction(JumpBy::create(0.4, Vec2(20, 0), 30, 3));
  node->runAction(RotateBy::create(0.5, 30));
  node->runAction(RotateBy::create(0.3, -90));
  runFrames(30);
  // x is 10 + 100 + 20 = 130. y is 10 + 50 = 60, since the jump lands at the height it started
  // from and adds nothing. The angle is 30 - 90 = -60.
  EXPECT_NEAR(node->getPositionX(), 130, kTol);
  EXPECT_NEAR(node->getPositionY(), 60, kTol);
  EXPECT_NEAR(node->getRotation(), -60, kTol);
  // A move to, meanwhile, wins over relative moves that ended.
  node->runAction(MoveTo::create(0.1, Vec2(0, 0)));
  runFrames(6);
  EXPECT_EQ(node->getPosition(), Vec2(0, 0));
}

struct EaseCase {
  const char* name;
  // Receives the plain one-second move and returns the action to run, so each row decides both the
  // easing and any composite around the move.
  std::function<ActionInterval*(ActionInterval*)> wrap;
  float at[3];  // x at 0.25, 0.5 and 0.75 of a 1 s move from 0 to 100
};

TEST_F(ActionTest, BackEasingCurves) {
  const EaseCase cases[] = {
      {"back in",
       [](ActionInterval* a) { return EaseBackIn::create(a); },
       {-6.4137f, -8.7698f, 18.259f}},
      {"back out",
       [](ActionInterval* a) { return EaseBackOut::create(a); },
       {81.741f, 108.7698f, 106.4137f}},
      {"back in-out",
       [](ActionInterval* a) { return EaseBackInOut::create(a); },
       {-9.9682f, 50.0f, 109.9682f}},
      // The curve reaches into composites: the running step of a sequence, the longest part of
      // a spawn.
      {"back out of a sequence after a zero delay",
       [](ActionInterval* a) {
         // The zero delay takes no share of the time, so the move must follow the same curve as
         // without the sequence.
         return EaseBackOut::create(Sequence::create({DelayTime::create(0), a}));
       },
       {81.741f, 108.7698f, 106.4137f}},
      {"back out of a repeat",
       [](ActionInterval* a) { return EaseBackOut::create(Repeat::create(a, 1)); },
       {81.741f, 108.7698f, 106.4137f}},
      {"back in of a sequence",
       [](ActionInterval* a) { return EaseBackIn::create(Sequence::create({a})); },
       {-6.4137f, -8.7698f, 18.259f}},
      {"back in-out of a spawn",
       [](ActionInterval* a) {
         // The half-second delay is shorter than the move, so the spawn still lasts one second and
         // the curve spans the whole move.
         return EaseBackInOut::create(Spawn::create({a, DelayTime::create(0.5)}));
       },
       {-9.9682f, 50.0f, 109.9682f}},
  };
  for (const EaseCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case left the node at x = 100, and a MoveTo from there would not move at all.
    node->setPosition(0, 0);
    node->runAction(c.wrap(MoveTo::create(1.0, Vec2(100, 0))));
    for (float want : c.at) {
      runFrames(15);
      EXPECT_NEAR(node->getPositionX(), want, 2e-3f);
    }
    runFrames(15);
    // Despite the overshoot on the way, the last frame must give the target itself, not a value
    // computed from the curve.
    EXPECT_EQ(node->getPositionX(), 100.0f);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
  }
}

// Two eased composites run on one node at once but touch different properties. The 0.2 s turn is
// shorter than its spawn, so it must also end exactly on 7 although the curve is stretched over
// 0.5 s.
TEST_F(ActionTest, EasedSpawnAndSequenceEndExactly) {
  node->setScale(0.5f);
  node->runAction(
      EaseBackOut::create(Sequence::create({DelayTime::create(0), ScaleTo::create(0.5, 1.0f)})));
  node->runAction(EaseBackInOut::create(
      Spawn::create({MoveTo::create(0.5, Vec2(3, 4)), RotateBy::create(0.2, 7)})));
  runFrames(30);
  EXPECT_EQ(node->getScale(), 1.0f);
  EXPECT_EQ(node->getPosition(), Vec2(3, 4));
  EXPECT_EQ(node->getRotation(), 7.0f);
}

TEST_F(ActionTest, InstantsShowHidePlaceAndCallOnce) {
  std::vector<std::string> log;
  // Builds a callback that logs its name with + or - for the node's visibility at the moment it
  // runs, so the log shows order and visibility together.
  auto note = [&](const char* what) {
    return CallFunc::create(
        [&log, what, this] { log.push_back(std::string(what) + (node->isVisible() ? "+" : "-")); });
  };
  node->runAction(Sequence::create({Hide::create(), note("a"), DelayTime::create(0.1),
                                    Show::create(), Place::create(Vec2(7, 8)), note("b")}));
  // Instant actions take no time: Hide and the first callback both run within the first frame,
  // before the delay.
  runFrames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"a-"}));
  EXPECT_FALSE(node->isVisible());
  // The delay ends on frame 6. Show, Place and the second callback follow in that same frame, so
  // the callback already sees a visible node.
  runFrames(5);
  EXPECT_EQ(log, (std::vector<std::string>{"a-", "b+"}));
  EXPECT_EQ(node->getPosition(), Vec2(7, 8));
  runFrames(5);
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(ActionTest, WorkCreatedDuringAFrameAdvancesFromTheNext) {
  int ran = 0;
  node->runAction(Sequence::create({DelayTime::create(0.05), CallFunc::create([&] {
                                      // Started in frame 3: first advances in frame 4.
                                      node->runAction(MoveBy::create(1.0 / 6.0, Vec2(10, 0)));
                                      // An instant action also waits for the next frame, which is
                                      // why ran is still 0 after frame 3.
                                      node->runAction(CallFunc::create([&] { ++ran; }));
                                    })}));
  runFrames(3);
  EXPECT_EQ(node->getPositionX(), 0.0f);
  EXPECT_EQ(ran, 0);
  runFrames(1);
  EXPECT_EQ(ran, 1);
  // One frame of a ten-frame move: a tenth of 10. Nine more frames finish it.
  EXPECT_NEAR(node->getPositionX(), 1, kTol);
  runFrames(9);
  EXPECT_EQ(node->getPositionX(), 10.0f);

  // Started by a timer, which runs before the actions in the same frame: still the next frame.
  Node* other = Node::create();
  scene->addChild(other);
  other->scheduleOnce([&](float) { other->runAction(MoveBy::create(1.0 / 6.0, Vec2(0, 10))); }, 0,
                      "go");
  // The timer fires in this frame and adds the move. Without the rule, the move would already have
  // advanced by 1.
  runFrames(1);
  EXPECT_EQ(other->getPositionY(), 0.0f);
  runFrames(1);
  EXPECT_NEAR(other->getPositionY(), 1, kTol);
}

TEST_F(ActionTest, StoppingLeavesTheNodeWhereItIs) {
  node->runAction(MoveBy::create(1.0, Vec2(60, 0)));
  Action* spin = RotateBy::create(1.0, 60);
  spin->setTag(7);
  node->runAction(spin);
  runFrames(20);
  // The node runs the very object it was given, not a copy, so the pointer can be compared.
  EXPECT_EQ(node->getActionByTag(7), spin);
  node->stopActionByTag(7);
  EXPECT_EQ(node->getActionByTag(7), nullptr);
  EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
  runFrames(10);
  // The turn stopped after 20 of its 60 frames and stays at 20 degrees, while the untouched move
  // has gone on to frame 30.
  EXPECT_NEAR(node->getRotation(), 20, kTol);
  EXPECT_NEAR(node->getPositionX(), 30, kTol);
  node->stopAllActions();
  const Vec2 where = node->getPosition();
  runFrames(30);
  EXPECT_EQ(node->getPosition(), where);
  EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

// Both callbacks end their own sequence while it is being advanced. The following step takes no
// time and would otherwise run in the same frame, so a missing b and d prove that the sequence
// stops at once.
TEST_F(ActionTest, CallbackMayStopOrRemoveItsOwnNode) {
  std::string log;
  node->runAction(Sequence::create({CallFunc::create([&] {
                                      log += "a";
                                      node->stopAllActions();
                                    }),
                                    CallFunc::create([&] { log += "b"; })}));
  Node* other = Node::create();
  scene->addChild(other);
  other->runAction(Sequence::create({DelayTime::create(0.05), CallFunc::create([&] {
                                       log += "c";
                                       // The node may be gone after this call, so it has to be the
                                       // last use of the node in the callback.
                                       other->removeFromParent();  // frees it and this action
                                     }),
                                     CallFunc::create([&] { log += "d"; })}));
  runFrames(10);
  EXPECT_EQ(log, "ac");
}

TEST_F(ActionTest, ActionsAdvanceOnlyInTheRunningScene) {
  // Removed with cleanup: the actions are gone.
  node->runAction(MoveBy::create(1.0, Vec2(60, 0)));
  runFrames(10);
  // Holds a reference while the node has no parent; the test goes on using the pointer and adds
  // the node back to the scene.
  RefPtr<Node> keep(node);
  node->removeFromParent();
  EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
  scene->addChild(node);
  runFrames(10);
  // The node stays where ten frames of the removed move left it.
  EXPECT_NEAR(node->getPositionX(), 10, kTol);

  // Removed without cleanup: paused while outside, resumed when back.
  node->runAction(MoveBy::create(1.0, Vec2(60, 0)));
  runFrames(10);
  node->removeFromParentAndCleanup(false);
  // Time spent outside the scene must not be caught up later: x goes on from 20 and reaches 30
  // after ten more frames, not 50.
  runFrames(20);
  EXPECT_NEAR(node->getPositionX(), 20, kTol);
  scene->addChild(node);
  runFrames(10);
  EXPECT_NEAR(node->getPositionX(), 30, kTol);

  // A node of a scene that is not running does not move.
  RefPtr<Scene> idle(Scene::create());
  Node* loose = Node::create();
  idle->addChild(loose);
  loose->runAction(MoveBy::create(0.1, Vec2(5, 0)));
  // Long enough for the six-frame move to finish if it were advancing. It must still be waiting,
  // untouched, at its start.
  runFrames(10);
  EXPECT_EQ(loose->getPositionX(), 0.0f);
  EXPECT_EQ(loose->getNumberOfRunningActions(), 1u);
}

TEST_F(ActionTest, AnimationShowsFramesInTurnAndKeepsTheLast) {
  Sprite* s = Sprite::create();
  scene->addChild(s);
  const std::vector<std::string> frames = {"anim_a.png", "anim_b.png", "anim_c.png"};
  s->runAction(Animate::create(Animation::create(frames, 0.1)));
  std::vector<std::string> shown;
  // 24 frames go past the 0.3 s animation, so a return to the first image or a blank at the end
  // would appear as an extra entry.
  for (int i = 0; i < 24; ++i) {
    runFrames(1);
    // Records a name only when it changes, which reduces the frames each image is shown to one
    // entry.
    if (shown.empty() || shown.back() != s->getTextureName()) shown.push_back(s->getTextureName());
  }
  EXPECT_EQ(shown, frames);
  EXPECT_EQ(s->getNumberOfRunningActions(), 0u);

  // Repeated forever: frame i of the 0.3 s cycle shows from 0.1 i s into it.
  s->runAction(RepeatForever::create(Animate::create(Animation::create(frames, 0.1))));
  // A cycle has 18 frames, six per image. Five cycles plus 7 frames is 0.117 s into the sixth, in
  // the second image; 6 more give the third, and another 6 reach the first frame of the next
  // cycle.
  runFrames(18 * 5 + 7);
  EXPECT_EQ(s->getTextureName(), "anim_b.png");
  runFrames(6);
  EXPECT_EQ(s->getTextureName(), "anim_c.png");
  runFrames(6);
  EXPECT_EQ(s->getTextureName(), "anim_a.png");
}

TEST_F(ActionTest, ClonesAreIndependent) {
  Sequence* seq = Sequence::create({MoveBy::create(0.1, Vec2(6, 0)), RotateBy::create(0.1, 12)});
  Node* twin = Node::create();
  scene->addChild(twin);
  node->runAction(seq);
  // The clone is taken from a sequence already handed to another node. It must keep its own
  // progress and target, or the two nodes would advance or move each other.
  twin->runAction(seq->clone());
  runFrames(3);
  EXPECT_NEAR(node->getPositionX(), 3, kTol);
  EXPECT_NEAR(twin->getPositionX(), 3, kTol);
  // Twelve frames in all cover both 0.1 s steps, so both turns are complete.
  runFrames(9);
  EXPECT_EQ(node->getRotation(), 12.0f);
  EXPECT_EQ(twin->getRotation(), 12.0f);
}

}  // namespace
