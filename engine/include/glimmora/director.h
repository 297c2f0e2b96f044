// The director: the view, the window size, the running scene and its replacement with
// transitions, the frame loop, and the per-frame order of work.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "glimmora/input.h"
#include "glimmora/math.h"
#include "glimmora/ref.h"
#include "glimmora/texture.h"

namespace gm {

class Scene;
class Node;
class RenderTarget;

enum class ResolutionPolicy { FixedWidth, ExactFit, ShowAll };

struct GLContextAttrs {
  int redBits = 8, greenBits = 8, blueBits = 8, alphaBits = 8;
  int depthBits = 24, stencilBits = 8;
  int multisamplingCount = 0;
};

// The device view: its name, the physical frame size in pixels and the design resolution.
class GLView : public Ref {
 public:
  static GLView* create(const std::string& viewName);
  const std::string& getViewName() const { return name_; }
  void setFrameSize(const Size& pixels) { frame_ = pixels; }
  const Size& getFrameSize() const { return frame_; }
  // FixedWidth: scale = frame width / design width on both axes; the design height becomes
  // frame height / scale, rounded up.
  void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
  const Size& getDesignResolutionSize() const { return design_; }
  float getScale() const { return scale_; }

  static void setGLContextAttrs(const GLContextAttrs& attrs);
  static GLContextAttrs getGLContextAttrs();

 protected:
  GLView() = default;

 private:
  std::string name_;
  Size frame_{768, 1024};
  Size design_{768, 1024};
  float scale_ = 1.0f;
};

enum class TransitionKind { None, Fade, RadialCW };

class Director {
 public:
  static Director* getInstance();

  GLView* getOpenGLView() const { return view_; }
  void setOpenGLView(GLView* view);  // retained
  // Window size in points (the design resolution once set).
  Size getWinSize() const;
  Size getVisibleSize() const { return getWinSize(); }
  Vec2 getVisibleOrigin() const { return Vec2(); }
  // View point (origin top-left, y down) to window point and back.
  Vec2 convertToGL(const Vec2& viewPoint) const;
  Vec2 convertToUI(const Vec2& windowPoint) const;

  void setDisplayStats(bool on) { displayStats_ = on; }
  bool isDisplayStats() const { return displayStats_; }
  void setAnimationInterval(double seconds) { interval_ = seconds; }
  double getAnimationInterval() const { return interval_; }

  // First scene, shown at once.
  void runWithScene(Scene* scene);
  // Asks for a replacement, applied at the next "apply replacement" point of a frame. With a
  // transition the incoming scene starts running (its actions and scheduled functions advance)
  // from the start of the transition, no input is dispatched until it ends, and the outgoing
  // scene is released at its end.
  void replaceScene(Scene* scene, TransitionKind transition = TransitionKind::None,
                    float duration = 0.0f);
  Scene* getRunningScene() const { return running_; }
  // Incoming scene while a transition runs, else null.
  Scene* getIncomingScene() const;
  bool isInTransition() const;
  // 0..1 progress of the running transition.
  float transitionProgress() const;
  TransitionKind transitionKind() const;

  // Background/foreground: a stopped loop runs no frame work (the clock still counts). Stopping
  // waits until the store's flushes are in its file: a phone may end a process in the
  // background without warning.
  void stopAnimation();
  void startAnimation() { animating_ = true; }
  bool isAnimating() const { return animating_; }

  // Platform side: input is queued and dispatched at the start of the next frame.
  void queueTouch(TouchPhase phase, const Vec2& windowPoint);
  void queueKey(KeyCode key, bool pressed);

  // One frame: handed-over tasks, queued input, scheduled functions then actions (dt seconds),
  // pending scene replacement, release pool. Drawing is separate (renderFrame), so headless runs
  // can skip frames nobody looks at.
  void mainLoop(double dt);
  // Draws the current state (including a running transition) into `target`, window points
  // scaled to its pixels by the target's scale, and makes it opaque.
  void renderFrame(const RenderTarget& target);
  // The same into the renderer's window target, then hands the picture to `out` (its size, or
  // the window's in points when `out` is empty): screenshots and the CPU-drawn desktop window.
  void renderFrame(PixelBuffer& out);
  // The same, but the picture is only lent to `use` for reading (see RenderBackend::lendFrame);
  // returns what `use` returned, or false when nothing could be drawn.
  bool renderFrame(int width, int height, const std::function<bool(const PixelBuffer&)>& use);
  // Draws `root` and its subtree, which need not be in the scene graph, over what `target` shows
  // (window points scaled to its pixels as renderFrame does): platform-drawn overlays.
  void drawOnTop(const RenderTarget& target, Node* root);
  // A tree of the platform's own, drawn above the scenes in every frame that renderFrame draws
  // (what the phone's system shows over the game). It is no part of any scene: no input reaches
  // it, `dump` does not see it and its actions do not run. Retained; null removes it.
  void setOverlay(Node* root);
  Node* getOverlay() const { return overlay_; }

  uint64_t getFrameCount() const { return frames_; }
  // Simulated seconds since start: frames run times their dt.
  double getTotalTime() const { return time_; }

  // Ends the running scene and every pending one (tests and shutdown).
  void reset();

  // Engine side.
  struct Impl;
  Impl& impl() { return *impl_; }

  Director();
  ~Director();
  Director(const Director&) = delete;
  Director& operator=(const Director&) = delete;

 private:
  void dispatchTouch(TouchPhase phase, const Vec2& point);
  void runPass(double dt, bool timers);
  void applyReplacement(double dt);
  void finishTransition();

  GLView* view_ = nullptr;
  Scene* running_ = nullptr;  // retained
  Node* overlay_ = nullptr;   // retained
  bool displayStats_ = true;
  bool animating_ = true;
  double interval_ = 1.0 / 60.0;
  uint64_t frames_ = 0;
  double time_ = 0.0;
  Impl* impl_ = nullptr;
};

}  // namespace gm
