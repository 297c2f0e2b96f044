// Timed actions run on nodes: moves, scales, rotations, jumps, fades, tints, visibility, delays,
// call-backs, sequences, spawns, repeats, frame animations and back easing.
//
// Rules every action keeps:
// - it ends exactly on its end value (a scale to 1.0 ends at 1.0, a rotate by -45 then +45
//   ends at exactly the start angle);
// - time carries over exactly across sequence steps and repeats (no frame is lost or doubled);
// - relative actions (move by, jump by, rotate by) that run at the same time add up;
// - stopping a node's actions leaves it where it is;
// - actions advance only while their node is in the running scene.
//
// Actions are Ref objects: create() returns an autoreleased action; runAction and the
// composite actions retain what they hold.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "glimmora/math.h"
#include "glimmora/ref.h"

namespace gm {

class Node;

class Action : public Ref {
 public:
  virtual Action* clone() const = 0;
  virtual void startWithTarget(Node* target);
  virtual void stop();
  virtual bool isDone() const = 0;
  // Advances by dt seconds.
  virtual void step(double dt) = 0;
  // Applies progress t in [0, 1].
  virtual void update(double t);
  Node* getTarget() const { return target_; }
  int getTag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }

 protected:
  Action() = default;
  Node* target_ = nullptr;  // not retained: the node owns its running actions
  int tag_ = -1;
};

class FiniteTimeAction : public Action {
 public:
  double getDuration() const { return duration_; }
  FiniteTimeAction* clone() const override = 0;

 protected:
  double duration_ = 0.0;
};

// Happens at once (at its first step).
class ActionInstant : public FiniteTimeAction {
 public:
  bool isDone() const override { return done_; }
  void step(double dt) override;
  void startWithTarget(Node* target) override;

 protected:
  bool done_ = false;
};

class ActionInterval : public FiniteTimeAction {
 public:
  ActionInterval* clone() const override = 0;
  bool isDone() const override;
  void step(double dt) override;
  void startWithTarget(Node* target) override;
  double getElapsed() const { return elapsed_; }
  bool initWithDuration(double d);

 protected:
  double elapsed_ = 0.0;
  bool started_ = false;
};

class MoveTo : public ActionInterval {
 public:
  static MoveTo* create(double duration, const Vec2& position);
  MoveTo* clone() const override;
  void startWithTarget(Node* target) override;
  void update(double t) override;

 protected:
  Vec2 end_, start_;
};

class MoveBy : public ActionInterval {
 public:
  static MoveBy* create(double duration, const Vec2& delta);
  MoveBy* clone() const override;
  void startWithTarget(Node* target) override;
  void update(double t) override;

 protected:
  Vec2 delta_, start_, previous_;
};

class ScaleTo : public ActionInterval {
 public:
  static ScaleTo* create(double duration, float scale);
  static ScaleTo* create(double duration, float scaleX, float scaleY);
  ScaleTo* clone() const override;
  void startWithTarget(Node* target) override;
  void update(double t) override;

 protected:
  float endX_ = 1, endY_ = 1, startX_ = 1, startY_ = 1;
};

// Multiplies the scale by the factors (relative: scale-bys running together multiply up).
class ScaleBy : public ActionInterval {
 public:
  static ScaleBy* create(double duration, float factor);
  static ScaleBy* create(double duration, float factorX, float factorY);
  ScaleBy* clone() const override;
  void startWithTarget(Node* target) override;
  void update(double t) override;

 protected:
  float byX_ = 1, byY_ = 1, startX_ = 1, startY_ = 1;
};

// Turns the short way round to an angle congruent to the destination (-180 < turn <= 180).
class RotateTo : public ActionInterval {
 public:
  static RotateTo* create(double duration, float degrees);
  RotateTo* clone() const override;
  void startWithTarget(Node* target) override;
  void update(double t) override;

 protected:
  float dest_ = 0, start_ = 0, diff_ = 0;
};

class RotateBy : public ActionInterval {
 public:
  static RotateBy* create(double duration, float degrees);
  RotateBy* clone() const override;
  void startWithTarget(Node* target) override;
  void update(double t) override;

 protected:
  float delta_ = 0, start_ = 0, previous_ = 0;
};

// `jumps` hops of `height` while moving by `delta`.
class JumpBy : public ActionInterval {
 public:
  static JumpBy* create(double duration, const Vec2& delta, float height, int jumps);
  JumpBy* clone() const override;
  void startWithTarget(Node* target) override;
  void update(double t) override;

 protected:
  Vec2 delta_, start_, previous_;
  float height_ = 0;
  int jumps_ = 1;
};

class FadeTo : public ActionInterval {
 public:
  static FadeTo* create(double duration, uint8_t opacity);
  FadeTo* clone() const override;
  void startWithTarget(Node* target) override;
  void update(double t) override;

 protected:
  uint8_t to_ = 255, from_ = 255;
};

// Moves the colour to the given one, channel by channel.
class TintTo : public ActionInterval {
 public:
  static TintTo* create(double duration, uint8_t red, uint8_t green, uint8_t blue);
  TintTo* clone() const override;
  void startWithTarget(Node* target) override;
  void update(double t) override;

 protected:
  Color3B to_, from_;
};

class FadeIn : public FadeTo {
 public:
  static FadeIn* create(double duration);
  FadeIn* clone() const override;
};

class FadeOut : public FadeTo {
 public:
  static FadeOut* create(double duration);
  FadeOut* clone() const override;
};

class Show : public ActionInstant {
 public:
  static Show* create();
  Show* clone() const override;
  void update(double t) override;
};

class Hide : public ActionInstant {
 public:
  static Hide* create();
  Hide* clone() const override;
  void update(double t) override;
};

class Place : public ActionInstant {
 public:
  static Place* create(const Vec2& position);
  Place* clone() const override;
  void update(double t) override;

 protected:
  Vec2 position_;
};

class CallFunc : public ActionInstant {
 public:
  static CallFunc* create(const std::function<void()>& fn);
  CallFunc* clone() const override;
  void update(double t) override;

 protected:
  std::function<void()> fn_;
};

class DelayTime : public ActionInterval {
 public:
  static DelayTime* create(double duration);
  DelayTime* clone() const override;
  void update(double t) override;
};

class Sequence : public ActionInterval {
 public:
  static Sequence* create(std::initializer_list<FiniteTimeAction*> actions);
  static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
  Sequence* clone() const override;
  void startWithTarget(Node* target) override;
  void stop() override;
  void step(double dt) override;
  void update(double t) override;
  bool isDone() const override;

 protected:
  ~Sequence() override;
  std::vector<FiniteTimeAction*> actions_;  // retained
  std::vector<double> ends_;                // end time of each step within the sequence
  size_t current_ = 0;
  bool currentStarted_ = false;
  bool finished_ = false;
};

// Runs its actions together; lasts as long as the longest.
class Spawn : public ActionInterval {
 public:
  static Spawn* create(std::initializer_list<FiniteTimeAction*> actions);
  static Spawn* create(const std::vector<FiniteTimeAction*>& actions);
  Spawn* clone() const override;
  void startWithTarget(Node* target) override;
  void stop() override;
  void step(double dt) override;
  void update(double t) override;
  bool isDone() const override;

 protected:
  ~Spawn() override;
  std::vector<FiniteTimeAction*> actions_;  // retained
  std::vector<char> childDone_;
  bool finished_ = false;
};

class Repeat : public ActionInterval {
 public:
  static Repeat* create(FiniteTimeAction* action, unsigned times);
  Repeat* clone() const override;
  void startWithTarget(Node* target) override;
  void stop() override;
  void step(double dt) override;
  void update(double t) override;
  bool isDone() const override;

 protected:
  ~Repeat() override;
  FiniteTimeAction* inner_ = nullptr;  // retained
  unsigned times_ = 1;
  unsigned done_ = 0;
  bool innerStarted_ = false;
  bool finished_ = false;
};

class RepeatForever : public Action {
 public:
  static RepeatForever* create(ActionInterval* action);
  RepeatForever* clone() const override;
  void startWithTarget(Node* target) override;
  void stop() override;
  void step(double dt) override;
  bool isDone() const override { return false; }

 protected:
  ~RepeatForever() override;
  ActionInterval* inner_ = nullptr;  // retained
  double runTime_ = 0.0;  // time into the current run of the inner action
};

// Frames as image file names shown one after another, `delayPerFrame` seconds each, the whole
// run `loops` times. The last frame stays.
class Animation : public Ref {
 public:
  static Animation* create(const std::vector<std::string>& frames, double delayPerFrame,
                           unsigned loops = 1);
  const std::vector<std::string>& frames() const { return frames_; }
  double delayPerFrame() const { return delay_; }
  unsigned loops() const { return loops_; }

 protected:
  Animation() = default;

 private:
  std::vector<std::string> frames_;
  double delay_ = 0.1;
  unsigned loops_ = 1;
};

// Plays an Animation on a Sprite target (other targets are left alone).
class Animate : public ActionInterval {
 public:
  static Animate* create(Animation* animation);
  Animate* clone() const override;
  void startWithTarget(Node* target) override;
  void update(double t) override;

 protected:
  ~Animate() override;
  Animation* animation_ = nullptr;  // retained
  int64_t lastFrame_ = -1;
};

// Easing wrappers (back easing, overshoot 1.70158).
class ActionEase : public ActionInterval {
 public:
  void startWithTarget(Node* target) override;
  void stop() override;
  void update(double t) override;
  virtual double ease(double t) const = 0;

 protected:
  ~ActionEase() override;
  bool initWithAction(ActionInterval* inner);
  ActionInterval* inner_ = nullptr;  // retained
};

class EaseBackIn : public ActionEase {
 public:
  static EaseBackIn* create(ActionInterval* action);
  EaseBackIn* clone() const override;
  double ease(double t) const override;
};

class EaseBackOut : public ActionEase {
 public:
  static EaseBackOut* create(ActionInterval* action);
  EaseBackOut* clone() const override;
  double ease(double t) const override;
};

class EaseBackInOut : public ActionEase {
 public:
  static EaseBackInOut* create(ActionInterval* action);
  EaseBackInOut* clone() const override;
  double ease(double t) const override;
};

}  // namespace gm
