// Real time turned into the engine's fixed steps: a platform whose frames come when the system
// says (the browser's animation frames, Android's GL thread) asks after each how many steps of
// the frame interval to run. Catches up a slow frame by a few steps; a stall is dropped.
#pragma once

namespace gm {

class FrameClock {
 public:
  // Several steps in one frame catch up a slow frame; past this the time is dropped.
  static constexpr int kMaxStepsPerFrame = 4;
  // Frames of a display at the step rate land within this fraction of the interval.
  static constexpr double kStepTolerance = 0.1;

  // The steps of `interval` seconds due at `nowSeconds`: one at the first frame (and after
  // reset()), then as many as the time since the last frame holds.
  int advance(double nowSeconds, double interval) {
    if (last_ < 0) {
      acc_ = interval;
    } else {
      acc_ += nowSeconds - last_;
    }
    last_ = nowSeconds;
    if (acc_ > kMaxStepsPerFrame * interval) acc_ = interval;  // a stall (hidden, debugger)
    int steps = 0;
    while (steps < kMaxStepsPerFrame && acc_ + kStepTolerance * interval >= interval) {
      acc_ -= interval;
      ++steps;
    }
    return steps;
  }
  // No catching up on the time spent away (background, a new surface).
  void reset() { last_ = -1; }

 private:
  double last_ = -1;
  double acc_ = 0;
};

}  // namespace gm
