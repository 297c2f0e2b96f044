// Timed actions: the basic ones, composites (sequence, spawn, repeats), frame animation, easing.
#include "glimmora/action.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "glimmora/log.h"
#include "glimmora/node.h"
#include "glimmora/sprite.h"

namespace gm {

namespace {
constexpr double kEps = 1e-6;
constexpr double kOvershoot = 1.70158;

// Hands a freshly made action to the pool (the create() pattern); null on allocation failure.
template <class T>
T* pooled(T* a) {
  if (a != nullptr) a->autorelease();
  return a;
}

// The create() of an action: allocates it, lets `setup` fill it in (a lambda written inside the
// class's create(), so it reaches the protected members) and hands it to the pool.
template <class T, class Setup>
T* make(Setup&& setup) {
  auto* a = new (std::nothrow) T();
  if (a == nullptr) return nullptr;
  setup(*a);
  return pooled(a);
}

template <class T, class Setup>
T* makeTimed(double duration, Setup&& setup) {
  return make<T>([&](T& a) {
    a.initWithDuration(duration);
    setup(a);
  });
}

// Progress of a part that has run `local` of its `duration` seconds. A frame that lands on a
// part's start within the tolerance counts as its start, so that sums of frame times that miss
// a boundary by a rounding hair leave no stray fraction (a wobble back at rest reads exactly 0).
double progress(double local, double duration) {
  if (std::fabs(local) < kEps) return 0.0;
  return std::min(1.0, local / duration);
}

double sanitizeDuration(double d) { return std::isfinite(d) && d > 0.0 ? d : 0.0; }

float lerp(float a, float b, double t) {
  return static_cast<float>(static_cast<double>(a) + (static_cast<double>(b) - a) * t);
}

// Scale part way (t) from the start to the end pair; exactly the end pair at t == 1.
void scaleBetween(Node& node, float startX, float startY, float endX, float endY, double t) {
  if (t == 1.0) {
    node.setScale(endX, endY);
  } else {
    node.setScale(lerp(startX, endX, t), lerp(startY, endY, t));
  }
}

std::vector<FiniteTimeAction*> retainAll(const std::vector<FiniteTimeAction*>& in,
                                         const char* who) {
  std::vector<FiniteTimeAction*> out;
  out.reserve(in.size());
  for (FiniteTimeAction* a : in) {
    if (a == nullptr) {
      logError(std::string(who) + ": null action ignored");
      continue;
    }
    a->retain();
    out.push_back(a);
  }
  return out;
}

std::vector<FiniteTimeAction*> cloneAll(const std::vector<FiniteTimeAction*>& in) {
  std::vector<FiniteTimeAction*> out;
  out.reserve(in.size());
  for (FiniteTimeAction* a : in) out.push_back(a->clone());
  return out;
}

void releaseAll(std::vector<FiniteTimeAction*>& v) {
  for (FiniteTimeAction* a : v) a->release();
  v.clear();
}

// Where one part of a chain lies within the chain's time.
struct PartSpan {
  double start, end, length;
};

// Runs a chain of parts laid end to end in time (a sequence's steps, a repeat's runs) up to
// progress `t` of the whole `duration`. Driven by progress rather than by frame time so that it
// nests inside repeats and easing: every part whose end has been reached is finished (update(1))
// before the next one starts, so no part loses or doubles time. t is exactly 1 at the real end;
// an easing curve may hand values beyond [0, 1] in between, which reach the part running then
// (the first below 0, the last above 1) as an undershoot or overshoot without ending anything
// early. `current` and `started` are the owner's cursor. True once every part has finished;
// false while one is under way, or when a call-back stopped `owner` (its target changed).
template <class Index, class PartAt, class SpanOf>
bool runChain(const Action& owner, double t, double duration, Index count, Index& current,
              bool& started, PartAt partAt, SpanOf spanOf) {
  Node* const target = owner.getTarget();
  const bool atEnd = t == 1.0;
  const double time = t * duration;
  while (current < count) {
    FiniteTimeAction* part = partAt(current);
    if (!started) {
      part->startWithTarget(target);
      started = true;
    }
    const PartSpan span = spanOf(current);
    const bool reached = atEnd || time + kEps >= span.end;
    const bool overshoot = reached && !atEnd && t > 1.0 && current + 1 == count;
    if (reached && !(overshoot && span.length > kEps)) {
      part->update(1.0);
      // A call-back may have stopped the owner (the node's actions were stopped).
      if (owner.getTarget() != target) return false;
      part->stop();
      started = false;
      ++current;
      continue;
    }
    if (overshoot) {
      part->update((time - span.start) / span.length);
    } else if (span.length > kEps) {
      // (An instant part that has not been reached waits: it has no "part way".)
      part->update(progress(time - span.start, span.length));
    }
    return false;
  }
  return true;
}
}  // namespace

// ---- bases ----------------------------------------------------------------------------------

void Action::startWithTarget(Node* target) { target_ = target; }
void Action::stop() { target_ = nullptr; }
void Action::update(double) {}

void ActionInstant::startWithTarget(Node* target) {
  FiniteTimeAction::startWithTarget(target);
  done_ = false;
}

void ActionInstant::step(double) {
  if (done_) return;
  done_ = true;
  update(1.0);
}

bool ActionInterval::initWithDuration(double d) {
  duration_ = sanitizeDuration(d);
  return true;
}

void ActionInterval::startWithTarget(Node* target) {
  FiniteTimeAction::startWithTarget(target);
  elapsed_ = 0.0;
  started_ = false;
}

bool ActionInterval::isDone() const { return started_ && elapsed_ + kEps >= duration_; }

void ActionInterval::step(double dt) {
  started_ = true;
  elapsed_ += dt;
  // Exactly 1 at the end, so that every action lands on its end value.
  const double t = (duration_ <= kEps || elapsed_ + kEps >= duration_)
                       ? 1.0
                       : std::max(0.0, elapsed_ / duration_);
  update(t);
}

// ---- moves, scales, rotations, jumps, fades --------------------------------------------------

MoveTo* MoveTo::create(double duration, const Vec2& position) {
  return makeTimed<MoveTo>(duration, [&](MoveTo& a) { a.end_ = position; });
}

MoveTo* MoveTo::clone() const { return create(duration_, end_); }

void MoveTo::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  if (target != nullptr) start_ = target->getPosition();
}

void MoveTo::update(double t) {
  if (target_ == nullptr) return;
  if (t == 1.0) {
    target_->setPosition(end_);
  } else {
    target_->setPosition(lerp(start_.x, end_.x, t), lerp(start_.y, end_.y, t));
  }
}

MoveBy* MoveBy::create(double duration, const Vec2& delta) {
  return makeTimed<MoveBy>(duration, [&](MoveBy& a) { a.delta_ = delta; });
}

MoveBy* MoveBy::clone() const { return create(duration_, delta_); }

void MoveBy::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  if (target != nullptr) start_ = previous_ = target->getPosition();
}

void MoveBy::update(double t) {
  if (target_ == nullptr) return;
  // Whatever else moved the node since our last step is taken into our start, so that
  // relative actions running together add up.
  start_ += target_->getPosition() - previous_;
  const Vec2 p = t == 1.0 ? start_ + delta_
                          : Vec2(static_cast<float>(start_.x + delta_.x * t),
                                 static_cast<float>(start_.y + delta_.y * t));
  target_->setPosition(p);
  previous_ = p;
}

ScaleTo* ScaleTo::create(double duration, float scale) { return create(duration, scale, scale); }

ScaleTo* ScaleTo::create(double duration, float scaleX, float scaleY) {
  return makeTimed<ScaleTo>(duration, [&](ScaleTo& a) {
    a.endX_ = scaleX;
    a.endY_ = scaleY;
  });
}

ScaleTo* ScaleTo::clone() const { return create(duration_, endX_, endY_); }

void ScaleTo::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  if (target != nullptr) {
    startX_ = target->getScaleX();
    startY_ = target->getScaleY();
  }
}

void ScaleTo::update(double t) {
  if (target_ != nullptr) scaleBetween(*target_, startX_, startY_, endX_, endY_, t);
}

ScaleBy* ScaleBy::create(double duration, float factor) { return create(duration, factor, factor); }

ScaleBy* ScaleBy::create(double duration, float factorX, float factorY) {
  return makeTimed<ScaleBy>(duration, [&](ScaleBy& a) {
    a.byX_ = factorX;
    a.byY_ = factorY;
  });
}

ScaleBy* ScaleBy::clone() const { return create(duration_, byX_, byY_); }

void ScaleBy::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  if (target != nullptr) {
    startX_ = target->getScaleX();
    startY_ = target->getScaleY();
  }
}

void ScaleBy::update(double t) {
  if (target_ == nullptr) return;
  scaleBetween(*target_, startX_, startY_, startX_ * byX_, startY_ * byY_, t);
}

RotateTo* RotateTo::create(double duration, float degrees) {
  return makeTimed<RotateTo>(duration, [&](RotateTo& a) { a.dest_ = degrees; });
}

RotateTo* RotateTo::clone() const { return create(duration_, dest_); }

void RotateTo::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  if (target == nullptr) return;
  // A wound-up angle (a hint that kept turning) is brought within one turn first, so that the
  // end value is the destination or its short-way twin, not a multiple of 360 away from it.
  start_ = static_cast<float>(std::fmod(static_cast<double>(target->getRotation()), 360.0));
  double turn = std::remainder(static_cast<double>(dest_) - start_, 360.0);
  if (turn <= -180.0) turn += 360.0;
  diff_ = static_cast<float>(turn);
}

void RotateTo::update(double t) {
  if (target_ == nullptr) return;
  const double end = static_cast<double>(start_) + diff_;
  target_->setRotation(t == 1.0 ? static_cast<float>(end)
                                : static_cast<float>(start_ + static_cast<double>(diff_) * t));
}

RotateBy* RotateBy::create(double duration, float degrees) {
  return makeTimed<RotateBy>(duration, [&](RotateBy& a) { a.delta_ = degrees; });
}

RotateBy* RotateBy::clone() const { return create(duration_, delta_); }

void RotateBy::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  if (target != nullptr) start_ = previous_ = target->getRotation();
}

void RotateBy::update(double t) {
  if (target_ == nullptr) return;
  start_ += target_->getRotation() - previous_;
  const float r =
      t == 1.0 ? start_ + delta_ : static_cast<float>(start_ + static_cast<double>(delta_) * t);
  target_->setRotation(r);
  previous_ = r;
}

JumpBy* JumpBy::create(double duration, const Vec2& delta, float height, int jumps) {
  return makeTimed<JumpBy>(duration, [&](JumpBy& a) {
    a.delta_ = delta;
    a.height_ = height;
    a.jumps_ = std::max(jumps, 0);
  });
}

JumpBy* JumpBy::clone() const { return create(duration_, delta_, height_, jumps_); }

void JumpBy::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  if (target != nullptr) start_ = previous_ = target->getPosition();
}

void JumpBy::update(double t) {
  if (target_ == nullptr) return;
  start_ += target_->getPosition() - previous_;
  Vec2 p;
  if (t == 1.0) {
    p = start_ + delta_;
  } else {
    // Each hop is a parabola of the given height over an equal share of the time.
    const double frac = std::fmod(t * jumps_, 1.0);
    const double y = height_ * 4.0 * frac * (1.0 - frac) + delta_.y * t;
    p = Vec2(static_cast<float>(start_.x + delta_.x * t), static_cast<float>(start_.y + y));
  }
  target_->setPosition(p);
  previous_ = p;
}

FadeTo* FadeTo::create(double duration, uint8_t opacity) {
  return makeTimed<FadeTo>(duration, [&](FadeTo& a) { a.to_ = opacity; });
}

FadeTo* FadeTo::clone() const { return create(duration_, to_); }

void FadeTo::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  if (target != nullptr) from_ = target->getOpacity();
}

void FadeTo::update(double t) {
  if (target_ == nullptr) return;
  if (t == 1.0) {
    target_->setOpacity(to_);
    return;
  }
  const double v = std::round(from_ + (static_cast<double>(to_) - from_) * t);
  target_->setOpacity(static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)));
}

TintTo* TintTo::create(double duration, uint8_t red, uint8_t green, uint8_t blue) {
  return makeTimed<TintTo>(duration, [&](TintTo& a) { a.to_ = Color3B(red, green, blue); });
}

TintTo* TintTo::clone() const { return create(duration_, to_.r, to_.g, to_.b); }

void TintTo::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  if (target != nullptr) from_ = target->getColor();
}

void TintTo::update(double t) {
  if (target_ == nullptr) return;
  if (t == 1.0) {
    target_->setColor(to_);
    return;
  }
  auto channel = [t](uint8_t a, uint8_t b) {
    const double v = std::round(a + (static_cast<double>(b) - a) * t);
    return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
  };
  target_->setColor(
      Color3B(channel(from_.r, to_.r), channel(from_.g, to_.g), channel(from_.b, to_.b)));
}

FadeIn* FadeIn::create(double duration) {
  return makeTimed<FadeIn>(duration, [&](FadeIn& a) { a.to_ = 255; });
}

FadeIn* FadeIn::clone() const { return create(duration_); }

FadeOut* FadeOut::create(double duration) {
  return makeTimed<FadeOut>(duration, [&](FadeOut& a) { a.to_ = 0; });
}

FadeOut* FadeOut::clone() const { return create(duration_); }

// ---- instants and delay ---------------------------------------------------------------------

Show* Show::create() { return pooled(new (std::nothrow) Show()); }
Show* Show::clone() const { return create(); }
void Show::update(double) {
  if (target_ != nullptr) target_->setVisible(true);
}

Hide* Hide::create() { return pooled(new (std::nothrow) Hide()); }
Hide* Hide::clone() const { return create(); }
void Hide::update(double) {
  if (target_ != nullptr) target_->setVisible(false);
}

Place* Place::create(const Vec2& position) {
  return make<Place>([&](Place& a) { a.position_ = position; });
}
Place* Place::clone() const { return create(position_); }
void Place::update(double) {
  if (target_ != nullptr) target_->setPosition(position_);
}

CallFunc* CallFunc::create(const std::function<void()>& fn) {
  return make<CallFunc>([&](CallFunc& a) { a.fn_ = fn; });
}
CallFunc* CallFunc::clone() const { return create(fn_); }
void CallFunc::update(double) {
  if (target_ != nullptr && fn_) fn_();
}

DelayTime* DelayTime::create(double duration) {
  return makeTimed<DelayTime>(duration, [](const DelayTime&) {});
}
DelayTime* DelayTime::clone() const { return create(duration_); }
void DelayTime::update(double) {}

// ---- sequence -------------------------------------------------------------------------------

Sequence* Sequence::create(std::initializer_list<FiniteTimeAction*> actions) {
  return create(std::vector<FiniteTimeAction*>(actions));
}

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions) {
  return make<Sequence>([&](Sequence& a) {
    a.actions_ = retainAll(actions, "Sequence");
    double total = 0.0;
    for (FiniteTimeAction* step : a.actions_) {
      total += step->getDuration();
      a.ends_.push_back(total);
    }
    a.initWithDuration(total);
  });
}

Sequence::~Sequence() { releaseAll(actions_); }

Sequence* Sequence::clone() const {
  std::vector<FiniteTimeAction*> copies = cloneAll(actions_);
  return create(copies);
}

void Sequence::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  current_ = 0;
  currentStarted_ = false;
  finished_ = actions_.empty();
}

void Sequence::stop() {
  if (currentStarted_ && current_ < actions_.size()) actions_[current_]->stop();
  currentStarted_ = false;
  ActionInterval::stop();
}

void Sequence::step(double dt) {
  ActionInterval::step(dt);
  if (actions_.empty() && started_) finished_ = true;
}

bool Sequence::isDone() const { return finished_; }

void Sequence::update(double t) {
  if (target_ == nullptr) return;
  const bool all = runChain(
      *this, t, duration_, actions_.size(), current_, currentStarted_,
      [this](size_t i) { return actions_[i]; },
      [this](size_t i) {
        const double start = i == 0 ? 0.0 : ends_[i - 1];
        return PartSpan{start, ends_[i], ends_[i] - start};
      });
  if (all) finished_ = true;
}

// ---- spawn ----------------------------------------------------------------------------------

Spawn* Spawn::create(std::initializer_list<FiniteTimeAction*> actions) {
  return create(std::vector<FiniteTimeAction*>(actions));
}

Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions) {
  return make<Spawn>([&](Spawn& a) {
    a.actions_ = retainAll(actions, "Spawn");
    double longest = 0.0;
    for (FiniteTimeAction* part : a.actions_) longest = std::max(longest, part->getDuration());
    a.initWithDuration(longest);
    a.childDone_.assign(a.actions_.size(), 0);
  });
}

Spawn::~Spawn() { releaseAll(actions_); }

Spawn* Spawn::clone() const {
  std::vector<FiniteTimeAction*> copies = cloneAll(actions_);
  return create(copies);
}

void Spawn::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  childDone_.assign(actions_.size(), 0);
  finished_ = actions_.empty();
  for (FiniteTimeAction* part : actions_) part->startWithTarget(target);
}

void Spawn::stop() {
  for (size_t i = 0; i < actions_.size(); ++i) {
    if (!childDone_[i]) {
      childDone_[i] = 1;
      actions_[i]->stop();
    }
  }
  ActionInterval::stop();
}

void Spawn::step(double dt) {
  ActionInterval::step(dt);
  if (actions_.empty() && started_) finished_ = true;
}

bool Spawn::isDone() const { return finished_; }

void Spawn::update(double t) {
  Node* const target = target_;
  if (target == nullptr) return;
  // Unclamped, so that an easing curve's undershoot reaches the parts and its overshoot the
  // longest ones (the shorter ones have ended by then); t is exactly 1 at the real end.
  const double time = t * duration_;
  bool all = true;
  for (size_t i = 0; i < actions_.size(); ++i) {
    if (childDone_[i]) continue;
    FiniteTimeAction* part = actions_[i];
    const double d = part->getDuration();
    const bool longest = d + kEps >= duration_;
    const bool overshoot = t > 1.0 && longest && d > kEps;
    if (!overshoot && (t == 1.0 || d <= kEps || time + kEps >= d)) {
      part->update(1.0);
      if (target_ != target) return;
      part->stop();
      childDone_[i] = 1;
    } else {
      part->update(time / d);
      if (target_ != target) return;
      all = false;
    }
  }
  finished_ = all;
}

// ---- repeats --------------------------------------------------------------------------------

Repeat* Repeat::create(FiniteTimeAction* action, unsigned times) {
  if (action == nullptr) {
    logError("Repeat: null action");
    return nullptr;
  }
  return makeTimed<Repeat>(action->getDuration() * times, [&](Repeat& a) {
    action->retain();
    a.inner_ = action;
    a.times_ = times;
  });
}

Repeat::~Repeat() {
  if (inner_ != nullptr) inner_->release();
}

Repeat* Repeat::clone() const { return create(inner_->clone(), times_); }

void Repeat::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  done_ = 0;
  innerStarted_ = false;
  finished_ = times_ == 0;
}

void Repeat::stop() {
  if (innerStarted_) inner_->stop();
  innerStarted_ = false;
  ActionInterval::stop();
}

void Repeat::step(double dt) {
  ActionInterval::step(dt);
  if (times_ == 0 && started_) finished_ = true;
}

bool Repeat::isDone() const { return finished_; }

void Repeat::update(double t) {
  if (target_ == nullptr) return;
  const double d = inner_->getDuration();
  const bool all = runChain(
      *this, t, duration_, times_, done_, innerStarted_, [this](unsigned) { return inner_; },
      [d](unsigned i) { return PartSpan{d * i, d * (i + 1), d}; });
  if (all) finished_ = true;
}

RepeatForever* RepeatForever::create(ActionInterval* action) {
  if (action == nullptr) {
    logError("RepeatForever: null action");
    return nullptr;
  }
  return make<RepeatForever>([&](RepeatForever& a) {
    action->retain();
    a.inner_ = action;
  });
}

RepeatForever::~RepeatForever() {
  if (inner_ != nullptr) inner_->release();
}

RepeatForever* RepeatForever::clone() const { return create(inner_->clone()); }

void RepeatForever::startWithTarget(Node* target) {
  Action::startWithTarget(target);
  runTime_ = 0.0;
  inner_->startWithTarget(target);
}

void RepeatForever::stop() {
  inner_->stop();
  Action::stop();
}

void RepeatForever::step(double dt) {
  Node* const target = target_;
  if (target == nullptr) return;
  const double d = inner_->getDuration();
  runTime_ += dt;
  if (d <= kEps) {
    // A run takes no time: one run per frame rather than an endless loop.
    inner_->update(1.0);
    if (target_ != target) return;
    inner_->stop();
    inner_->startWithTarget(target);
    runTime_ = 0.0;
    return;
  }
  // The time past the end of a run goes into the next one.
  while (runTime_ + kEps >= d) {
    inner_->update(1.0);
    if (target_ != target) return;
    inner_->stop();
    runTime_ -= d;
    inner_->startWithTarget(target);
  }
  inner_->update(progress(runTime_, d));
}

// ---- frame animation ------------------------------------------------------------------------

Animation* Animation::create(const std::vector<std::string>& frames, double delayPerFrame,
                             unsigned loops) {
  auto* a = new (std::nothrow) Animation();  // (the constructor is protected: made here)
  if (a == nullptr) return nullptr;
  a->frames_ = frames;
  a->delay_ = sanitizeDuration(delayPerFrame);
  a->loops_ = std::max(loops, 1u);
  return pooled(a);
}

Animate* Animate::create(Animation* animation) {
  if (animation == nullptr) {
    logError("Animate: null animation");
    return nullptr;
  }
  const double duration = animation->delayPerFrame() *
                          static_cast<double>(animation->frames().size()) * animation->loops();
  return makeTimed<Animate>(duration, [&](Animate& a) {
    animation->retain();
    a.animation_ = animation;
  });
}

Animate::~Animate() {
  if (animation_ != nullptr) animation_->release();
}

Animate* Animate::clone() const { return create(animation_); }

void Animate::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  lastFrame_ = -1;
}

void Animate::update(double t) {
  auto* sprite = dynamic_cast<Sprite*>(target_);
  if (sprite == nullptr) return;
  const std::vector<std::string>& frames = animation_->frames();
  if (frames.empty()) return;
  // 64 bits whatever the width of long: frames times loops can pass 2^31.
  const int64_t total = static_cast<int64_t>(frames.size()) * animation_->loops();
  int64_t index = total - 1;
  const double delay = animation_->delayPerFrame();
  if (t < 1.0 && delay > 0.0) {
    const double time = std::max(0.0, t) * duration_;
    const double at = std::floor((time + kEps) / delay);
    index = at < static_cast<double>(total - 1) ? static_cast<int64_t>(at) : total - 1;
  }
  if (index == lastFrame_) return;
  lastFrame_ = index;
  sprite->setTexture(frames[static_cast<size_t>(index) % frames.size()]);
}

// ---- easing ---------------------------------------------------------------------------------

bool ActionEase::initWithAction(ActionInterval* inner) {
  if (inner == nullptr) return false;
  inner->retain();
  inner_ = inner;
  initWithDuration(inner->getDuration());
  return true;
}

ActionEase::~ActionEase() {
  if (inner_ != nullptr) inner_->release();
}

void ActionEase::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  inner_->startWithTarget(target);
}

void ActionEase::stop() {
  inner_->stop();
  ActionInterval::stop();
}

void ActionEase::update(double t) {
  if (target_ == nullptr) return;
  // The curves are evaluated in between only: the ends are exact.
  inner_->update(t >= 1.0 ? 1.0 : t <= 0.0 ? 0.0 : ease(t));
}

namespace {
bool nullEaseInner(ActionInterval* inner, const char* who) {
  if (inner != nullptr) return false;
  logError(std::string(who) + ": null action");
  return true;
}
}  // namespace

EaseBackIn* EaseBackIn::create(ActionInterval* action) {
  if (nullEaseInner(action, "EaseBackIn")) return nullptr;
  return make<EaseBackIn>([&](EaseBackIn& a) { a.initWithAction(action); });
}
EaseBackIn* EaseBackIn::clone() const { return create(inner_->clone()); }
double EaseBackIn::ease(double t) const { return t * t * ((kOvershoot + 1.0) * t - kOvershoot); }

EaseBackOut* EaseBackOut::create(ActionInterval* action) {
  if (nullEaseInner(action, "EaseBackOut")) return nullptr;
  return make<EaseBackOut>([&](EaseBackOut& a) { a.initWithAction(action); });
}
EaseBackOut* EaseBackOut::clone() const { return create(inner_->clone()); }
double EaseBackOut::ease(double t) const {
  const double u = t - 1.0;
  return u * u * ((kOvershoot + 1.0) * u + kOvershoot) + 1.0;
}

EaseBackInOut* EaseBackInOut::create(ActionInterval* action) {
  if (nullEaseInner(action, "EaseBackInOut")) return nullptr;
  return make<EaseBackInOut>([&](EaseBackInOut& a) { a.initWithAction(action); });
}
EaseBackInOut* EaseBackInOut::clone() const { return create(inner_->clone()); }
double EaseBackInOut::ease(double t) const {
  const double s = kOvershoot * 1.525;
  double u = t * 2.0;
  if (u < 1.0) return (u * u * ((s + 1.0) * u - s)) / 2.0;
  u -= 2.0;
  return (u * u * ((s + 1.0) * u + s)) / 2.0 + 1.0;
}

}  // namespace gm
