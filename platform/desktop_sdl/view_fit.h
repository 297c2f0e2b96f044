// Window geometry and input mapping of the desktop: the W x H view letterboxed into the window,
// and SDL events turned into the engine's single touch, back key and life-cycle requests.
#pragma once

#include <vector>

#include "glimmora/math.h"

union SDL_Event;

namespace gm {
namespace desktop {

// Where the view lands in an output of outW x outH (pixels or window units), centred, aspect kept.
struct ViewRect {
  int x = 0, y = 0, w = 0, h = 0;
  double scale = 1.0;  // output units per view point
};
ViewRect fitView(int viewW, int viewH, int outW, int outH);

// Largest whole window (aspect kept) that fits in `usable` (at most one output unit per point),
// so a tall view shrinks to fit a short display.
void initialWindowSize(int viewW, int viewH, int usableW, int usableH, int& w, int& h);

// An output point (origin top-left, y down) in the view's window points (origin bottom-left,
// y up). False when it lies in the letterbox bars.
bool toViewPoint(const ViewRect& r, int viewW, int viewH, double ox, double oy, Vec2& out);

struct InputAction {
  enum class Kind { TouchBegan, TouchMoved, TouchEnded, TouchCancelled, BackPressed, BackReleased,
                    Quit, Background, Foreground } kind;
  Vec2 point;
};

// The mouse is the single touch: a press inside the view begins it, moves while held move it,
// the release (anywhere) ends it; losing focus or minimising cancels it. Escape and Backspace
// are the back key. Minimise/restore send the app to the background and back.
class InputMapper {
 public:
  InputMapper(int viewW, int viewH) : viewW_(viewW), viewH_(viewH) {}
  // `windowFit` maps window units (the mouse's coordinates) to the view.
  std::vector<InputAction> translate(const SDL_Event& e, const ViewRect& windowFit);
  bool touching() const { return touching_; }
  bool inBackground() const { return background_; }

 private:
  int viewW_, viewH_;
  bool touching_ = false;
  bool background_ = false;
  Vec2 last_;
};

}  // namespace desktop
}  // namespace gm
