// Letterboxing and SDL event mapping for the desktop window.
#include "desktop_sdl/view_fit.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace gm {
namespace desktop {

// Places a fixed-size view centred in an output, and turns SDL events into touch, back-key and
// life-cycle actions. toViewPoint undoes the placement computed here, and translate sends mouse
// positions through it, so the rectangle given to translate must use the mouse's units. The mapper
// remembers a held touch and the background state between events, so events must reach it in the
// order they happened.
ViewRect fitView(int viewW, int viewH, int outW, int outH) {
  ViewRect r;
  if (viewW <= 0 || viewH <= 0 || outW <= 0 || outH <= 0) return r;
  // The tighter axis sets the scale: a 400 x 800 view in a 1000 x 800 output gets min(2.5, 1.0) =
  // 1.0, hence w = 400 and x = 300.
  r.scale = std::min(static_cast<double>(outW) / viewW, static_cast<double>(outH) / viewH);
  r.w = std::max(1, static_cast<int>(std::lround(viewW * r.scale)));
  r.h = std::max(1, static_cast<int>(std::lround(viewH * r.scale)));
  r.w = std::min(r.w, outW);
  r.h = std::min(r.h, outH);
  r.x = (outW - r.w) / 2;
  r.y = (outH - r.h) / 2;
  return r;
}

void initialWindowSize(int viewW, int viewH, int usableW, int usableH, int& w, int& h) {
  double s = 1.0;
  if (usableW > 0 && usableH > 0) {
    // The 1.0 stops a small view from being enlarged; 400 x 800 on a usable 1000 x 600 gives 0.75,
    // so 300 x 600.
    s = std::min({1.0, static_cast<double>(usableW) / viewW, static_cast<double>(usableH) / viewH});
  }
  w = std::max(1, static_cast<int>(std::lround(viewW * s)));
  h = std::max(1, static_cast<int>(std::lround(viewH * s)));
  if (usableW > 0) w = std::min(w, usableW);
  if (usableH > 0) h = std::min(h, usableH);
}

bool toViewPoint(const ViewRect& r, int viewW, int viewH, double ox, double oy, Vec2& out) {
  if (r.scale <= 0) return false;
  const double vx = (ox - r.x) / r.scale;
  const double vyDown = (oy - r.y) / r.scale;
  // Written even for a point in the bars, because translate uses it for moves and releases without
  // checking the result.
  out = Vec2(static_cast<float>(vx), static_cast<float>(viewH - vyDown));
  return vx >= 0 && vx <= viewW && vyDown >= 0 && vyDown <= viewH;
}

std::vector<InputAction> InputMapper::translate(const SDL_Event& e, const ViewRect& fit) {
  using K = InputAction::Kind;
  std::vector<InputAction> out;
  auto cancelTouch = [&] {
    // Window events carry no pointer position, so the cancel reports the last one seen.
    if (touching_) out.push_back({K::TouchCancelled, last_});
    touching_ = false;
  };
  switch (e.type) {
    case SDL_QUIT:
      out.push_back({K::Quit, {}});
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          out.push_back({K::Quit, {}});
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
          cancelTouch();
          // Hiding and minimising may both arrive; the flag lets a single Background through.
          if (!background_) out.push_back({K::Background, {}});
          background_ = true;
          break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MAXIMIZED:
          if (background_) out.push_back({K::Foreground, {}});
          background_ = false;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          cancelTouch();
          break;
        default:
          break;
      }
      break;
    case SDL_MOUSEBUTTONDOWN: {
      if (e.button.button != SDL_BUTTON_LEFT || touching_ || background_) break;
      Vec2 p;
      // A press in the bars starts no touch, so its later moves and release are ignored too.
      if (!toViewPoint(fit, viewW_, viewH_, e.button.x, e.button.y, p)) break;
      touching_ = true;
      last_ = p;
      out.push_back({K::TouchBegan, p});
      break;
    }
    case SDL_MOUSEMOTION: {
      if (!touching_) break;
      Vec2 p;
      toViewPoint(fit, viewW_, viewH_, e.motion.x, e.motion.y, p);
      last_ = p;
      out.push_back({K::TouchMoved, p});
      break;
    }
    case SDL_MOUSEBUTTONUP: {
      if (e.button.button != SDL_BUTTON_LEFT || !touching_) break;
      Vec2 p;
      toViewPoint(fit, viewW_, viewH_, e.button.x, e.button.y, p);
      touching_ = false;
      out.push_back({K::TouchEnded, p});
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const SDL_Keycode k = e.key.keysym.sym;
      if (k != SDLK_ESCAPE && k != SDLK_BACKSPACE && k != SDLK_AC_BACK) break;
      // Auto-repeat is dropped, so a held key gives one BackPressed.
      if (e.type == SDL_KEYDOWN && e.key.repeat) break;
      out.push_back({e.type == SDL_KEYDOWN ? K::BackPressed : K::BackReleased, {}});
      break;
    }
    default:
      break;
  }
  return out;
}

}  // namespace desktop
}  // namespace gm
