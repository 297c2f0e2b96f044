// The browser frame loop: engine start, fixed 1/60 s steps on animation frames, the frame on
// screen, input, visibility and the canvas fit.
#include "web/web_platform.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "glimmora/application.h"
#include "glimmora/director.h"
#include "glimmora/engine.h"
#include "glimmora/frame_clock.h"
#include "glimmora/log.h"
#include "glimmora/render.h"
#include "glimmora/services.h"
#include "glimmora/store.h"
#include "glimmora/texture.h"
#include "glimmora/callbacks.h"
#include "headless/options.h"
#include "headless/recorder.h"
#include "headless/write_guard.h"
#include "web/frame_stats.h"
#include "web/js_api.h"
#include "web/web_audio.h"
#include "web/web_bridge.h"
#include "web/web_presenter.h"
#include "web/web_store.h"

namespace gm {
namespace web {

// Runs the engine inside a page: start() builds the presenter, the engine and the game, then
// registers the input handlers and the loop on one static Platform. Each animation frame turns
// elapsed time into fixed engine steps and draws once if a step ran. Mouse and finger events are
// mapped to window points and queued on the director as a single touch, with pointer_ recording
// which device holds it. Hiding the page cancels that touch, suspends audio and keeps drawing,
// pointer and key events away until the page shows again.
void portraitScreen(double cssWidth, double cssHeight, double dpr, int& width, int& height) {
  if (!(dpr > 0) || !std::isfinite(dpr)) dpr = 1;
  double w = std::isfinite(cssWidth) && cssWidth >= 1 ? cssWidth * dpr : 768;
  double h = std::isfinite(cssHeight) && cssHeight >= 1 ? cssHeight * dpr : 1024;
  // Only the height gives way, to between 4/3 and 20/9 of the width: 1000 by 500 CSS pixels at
  // ratio 1 become 1000 by 1333.
  h = std::clamp(h, w * 4.0 / 3.0, w * 20.0 / 9.0);
  width = std::max(1, static_cast<int>(std::lround(w)));
  height = std::max(1, static_cast<int>(std::lround(h)));
}

namespace {

// Language from the page; web addresses handed to the page (the caller has checked them).
class WebServices : public Services {
 public:
  explicit WebServices(std::string language) : language_(std::move(language)) {}
  std::string deviceLanguage() const override { return language_; }
  // The page opens it, once past its grown-up check.
  bool openUrl(const std::string& url) override {
    return EM_ASM_INT({
      var url = UTF8ToString($0);
      if (Module['openUrl']) { Module['openUrl'](url); return 1; }
      return window.open(url, '_blank', 'noopener') !== undefined ? 1 : 0;
    }, url.c_str()) != 0;
  }

 private:
  std::string language_;
};

class Platform {
 public:
  bool start(const Config& config, const std::function<bool()>& launch);
  bool readyToDraw() { return presenter_ && presenter_->ready(); }
  // The page is going (pagehide) or hidden: the browser may take the WebGL context next.
  void keepCanvases() {
    if (presenter_) presenter_->keepCanvases();
  }
  headless::Recorder* recorder() { return recorder_.get(); }
  bool mark();
  void backKey();

 private:
  static void frameThunk(void* self) { static_cast<Platform*>(self)->frame(); }
  void frame();
  void present();
  void refit();
  bool toWindow(double canvasX, double canvasY, Vec2& out) const;
  void beginTouch(const Vec2& p);
  void cancelTouch();
  // The game pauses while the page is hidden or the phone is held sideways.
  void setHidden(bool hidden);
  void setSideways(bool sideways);
  void setBackground(bool background);

  static EM_BOOL onMouse(int type, const EmscriptenMouseEvent* e, void* self);
  static EM_BOOL onTouch(int type, const EmscriptenTouchEvent* e, void* self);
  static EM_BOOL onKey(int type, const EmscriptenKeyboardEvent* e, void* self);
  static EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* e, void* self);
  static EM_BOOL onResize(int, const EmscriptenUiEvent*, void* self);
  static EM_BOOL onBlur(int, const EmscriptenFocusEvent*, void* self);

  int viewW_ = 768, viewH_ = 1024;
  double cssW_ = 768, cssH_ = 1024;
  long canvasLeft_ = 0, canvasTop_ = 0;  // page coordinates of the canvas, from the last press
  std::unique_ptr<Presenter> presenter_;
  FrameClock clock_;
  bool background_ = false;
  bool hidden_ = false, sideways_ = false;
  std::function<bool()> needsWholePack_;
  bool holding_ = false;  // waiting for the rest of the asset pack
  bool touching_ = false;
  enum class Pointer { None, Mouse, Touch } pointer_ = Pointer::None;
  int touchId_ = -1;
  Vec2 lastPoint_;
  bool firstFrameShown_ = false;
  // ?record: every input handed to the engine, at the frame it reached it.
  std::unique_ptr<headless::Recorder> recorder_;
  void queueTouch(TouchPhase phase, const Vec2& p) {
    if (recorder_) recorder_->touch(phase, p);
    director().queueTouch(phase, p);
  }
};

Platform& platform() {
  static Platform p;
  return p;
}

bool Platform::start(const Config& config, const std::function<bool()>& launch) {
  needsWholePack_ = config.needsWholePack;
  std::unique_ptr<RenderBackend> backend;
  presenter_ = Presenter::create("#canvas", config.gpu, backend);
  if (!presenter_) {
    logError("no WebGL context: the game cannot be shown");
    return false;
  }
  EngineOptions eo;
  eo.screenPixels = Size(static_cast<float>(config.screenWidth), static_cast<float>(config.screenHeight));
  eo.assetDir = config.assets;
  eo.seed = config.seed;
  eo.storeFile = makeSyncedFileStore(config.store);
  eo.audio = makeWebAudio();
  eo.services = std::make_unique<WebServices>(config.language);
  eo.renderer = std::move(backend);  // none: the CPU reference
  Engine::start(std::move(eo));
  if (config.record) {
    recorder_ = headless::Recorder::inMemory();
    headless::RecordingSetup setup;
    setup.where = "the browser";
    setup.screenWidth = config.screenWidth;
    setup.screenHeight = config.screenHeight;
    setup.language = config.language;
    setup.seed = config.seed;
    setup.standIns = false;  // the page's stand-ins are not drawn in the frame; their answers are callbacks
    setup.renderer = config.gpu ? "gles" : "cpu";
    setup.copyStore = config.recordStore;
    setup.store = store().values();
    recorder_->begin(setup);
    headless::Recorder* r = recorder_.get();
    setNativeCallbackObserver([r](const std::string& name) { r->callback(name); });
  }
  if (!launch()) return false;

  const Size win = director().getWinSize();
  viewW_ = static_cast<int>(std::lround(win.width));
  viewH_ = static_cast<int>(std::lround(win.height));
  refit();

  emscripten_set_mousedown_callback("#canvas", this, false, &Platform::onMouse);
  // Moves and the release are followed outside the canvas too, as a finger leaving the glass.
  emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, false, &Platform::onMouse);
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, false, &Platform::onMouse);
  emscripten_set_touchstart_callback("#canvas", this, false, &Platform::onTouch);
  emscripten_set_touchmove_callback("#canvas", this, false, &Platform::onTouch);
  emscripten_set_touchend_callback("#canvas", this, false, &Platform::onTouch);
  emscripten_set_touchcancel_callback("#canvas", this, false, &Platform::onTouch);
  emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, false, &Platform::onKey);
  emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, false, &Platform::onKey);
  emscripten_set_visibilitychange_callback(this, false, &Platform::onVisibility);
  emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, false, &Platform::onResize);
  emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, false, &Platform::onBlur);
  glm_catch_history_back();
  EM_ASM({ window.addEventListener('pagehide', function() { Module['_glimmora_page_hide'](); }); });

  EmscriptenVisibilityChangeEvent vis;
  if (emscripten_get_visibility_status(&vis) == EMSCRIPTEN_RESULT_SUCCESS && vis.hidden) setHidden(true);
  setSideways(glm_sideways() != 0);
  emscripten_set_main_loop_arg(&Platform::frameThunk, this, 0, 0);
  return true;
}

void Platform::frame() {
  Director& d = director();
  const double interval = d.getAnimationInterval() > 0 ? d.getAnimationInterval() : 1.0 / 60.0;
  // Past what the first part of the asset pack serves while the rest is still coming: no step
  // until it is in, so the game never reads a file that is not there yet. The game sees only
  // time standing still.
  const bool hold = needsWholePack_ && glm_assets_pending() != 0 && needsWholePack_();
  if (hold != holding_) {
    holding_ = hold;
    if (hold) cancelTouch();
    glm_assets_wait(hold ? 1 : 0);
  }
  if (holding_) {
    clock_.reset();  // no catching up on the wait
    return;
  }
  const int steps = clock_.advance(emscripten_get_now() / 1000.0, interval);
  const double started = emscripten_get_now();
  setInFrame(true);
  for (int i = 0; i < steps; ++i) {
    d.mainLoop(interval);
    if (recorder_) recorder_->frameDone();
  }
  setInFrame(false);
  if (steps == 0 || background_) return;
  present();
  frameStats().add(emscripten_get_now() - started, steps);
}

void Platform::present() {
  presenter_->present(viewW_, viewH_);
  if (!firstFrameShown_) {
    firstFrameShown_ = true;
    EM_ASM({ if (Module['onFirstFrame']) Module['onFirstFrame'](UTF8ToString($0)); }, presenter_->name());
  }
}

void Platform::refit() {
  glm_fit_canvas(viewW_, viewH_, &cssW_, &cssH_);
}

// Scales CSS pixels to window points and flips y, which the page measures downwards and the window
// upwards. A 768 by 1024 view shown at 384 by 512 maps (96, 128) to (192, 768). A point outside
// the canvas is still written to out, so a drag can go on past the edge; only the result tells
// that it is outside. With an empty canvas out is left untouched.
bool Platform::toWindow(double canvasX, double canvasY, Vec2& out) const {
  if (cssW_ <= 0 || cssH_ <= 0) return false;
  const double x = canvasX / cssW_ * viewW_;
  const double yDown = canvasY / cssH_ * viewH_;
  out = Vec2(static_cast<float>(x), static_cast<float>(viewH_ - yDown));
  return x >= 0 && x <= viewW_ && yDown >= 0 && yDown <= viewH_;
}

void Platform::beginTouch(const Vec2& p) {
  touching_ = true;
  lastPoint_ = p;
  queueTouch(TouchPhase::Began, p);
}

void Platform::cancelTouch() {
  if (touching_) queueTouch(TouchPhase::Cancelled, lastPoint_);
  touching_ = false;
  pointer_ = Pointer::None;
  touchId_ = -1;
}

void Platform::setHidden(bool hidden) {
  hidden_ = hidden;
  if (hidden) keepCanvases();
  setBackground(hidden_ || sideways_);
}

void Platform::setSideways(bool sideways) {
  sideways_ = sideways;
  setBackground(hidden_ || sideways_);
}

void Platform::setBackground(bool background) {
  if (background == background_) return;
  background_ = background;
  Application* app = Application::getInstance();
  if (background) {
    cancelTouch();
    if (recorder_ && app) recorder_->background();
    if (app) app->applicationDidEnterBackground();
    glm_audio_suspend(1);
    glm_save_sync();
  } else {
    if (recorder_ && app) recorder_->foreground();
    if (app) app->applicationWillEnterForeground();
    glm_audio_suspend(0);
    clock_.reset();  // no catching up on the time spent hidden
  }
}

EM_BOOL Platform::onMouse(int type, const EmscriptenMouseEvent* e, void* self) {
  Platform& p = *static_cast<Platform*>(self);
  if (e->button != 0 && type != EMSCRIPTEN_EVENT_MOUSEMOVE) return false;
  if (p.pointer_ == Pointer::Touch || p.background_ || p.holding_) return false;
  Vec2 pt;
  if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) {
    // The press lands on the canvas: its coordinates are the canvas's, and they give the
    // canvas's place for the moves and the release, which the document reports.
    p.canvasLeft_ = e->clientX - e->targetX;
    p.canvasTop_ = e->clientY - e->targetY;
  }
  const bool inside = p.toWindow(e->clientX - p.canvasLeft_, e->clientY - p.canvasTop_, pt);
  switch (type) {
    case EMSCRIPTEN_EVENT_MOUSEDOWN:
      if (p.touching_ || !inside) return false;
      p.pointer_ = Pointer::Mouse;
      p.beginTouch(pt);
      return true;
    case EMSCRIPTEN_EVENT_MOUSEMOVE:
      if (!p.touching_) return false;
      p.lastPoint_ = pt;
      p.queueTouch(TouchPhase::Moved, pt);
      return true;
    case EMSCRIPTEN_EVENT_MOUSEUP:
      if (!p.touching_) return false;
      p.touching_ = false;
      p.pointer_ = Pointer::None;
      p.queueTouch(TouchPhase::Ended, pt);
      return true;
    default:
      return false;
  }
}

EM_BOOL Platform::onTouch(int type, const EmscriptenTouchEvent* e, void* self) {
  Platform& p = *static_cast<Platform*>(self);
  if (p.background_ || p.holding_) return true;
  for (int i = 0; i < e->numTouches; ++i) {
    const EmscriptenTouchPoint& t = e->touches[i];
    if (!t.isChanged) continue;
    Vec2 pt;
    const bool inside = p.toWindow(t.targetX, t.targetY, pt);
    if (type == EMSCRIPTEN_EVENT_TOUCHSTART) {
      // The first finger is the touch; the others are ignored until it lifts.
      if (p.touching_ || !inside) continue;
      p.pointer_ = Pointer::Touch;
      p.touchId_ = t.identifier;
      p.beginTouch(pt);
    } else if (p.touching_ && p.pointer_ == Pointer::Touch && t.identifier == p.touchId_) {
      p.lastPoint_ = pt;
      if (type == EMSCRIPTEN_EVENT_TOUCHMOVE) {
        p.queueTouch(TouchPhase::Moved, pt);
      } else {
        p.queueTouch(type == EMSCRIPTEN_EVENT_TOUCHEND ? TouchPhase::Ended : TouchPhase::Cancelled, pt);
        p.touching_ = false;
        p.pointer_ = Pointer::None;
        p.touchId_ = -1;
      }
    }
  }
  // No scrolling, zooming or mouse events made up from the touches.
  return true;
}

EM_BOOL Platform::onKey(int type, const EmscriptenKeyboardEvent* e, void* self) {
  Platform& p = *static_cast<Platform*>(self);
  if (p.recorder_ && std::strcmp(e->key, "F12") == 0) {
    // A screenshot mark, as in the window.
    if (type == EMSCRIPTEN_EVENT_KEYDOWN && !e->repeat) p.mark();
    return true;
  }
  const bool back = std::strcmp(e->key, "Escape") == 0 || std::strcmp(e->key, "GoBack") == 0 ||
                    std::strcmp(e->key, "BrowserBack") == 0;
  if (!back || p.background_) return false;
  if (type == EMSCRIPTEN_EVENT_KEYDOWN && e->repeat) return true;
  // Recorded at the release, where the game acts on it.
  if (p.recorder_ && type == EMSCRIPTEN_EVENT_KEYUP) p.recorder_->backKey();
  director().queueKey(KeyCode::Back, type == EMSCRIPTEN_EVENT_KEYDOWN);
  return true;
}

bool Platform::mark() {
  if (!recorder_) return false;
  std::string error;
  const bool ok = recorder_->mark(
      [this](std::vector<uint8_t>& png) {
        return readyToDraw() &&
               director().renderFrame(viewW_, viewH_, [&png](const PixelBuffer& f) { return encodePng(f, png); });
      },
      error);
  if (!ok) logWarning(error);
  return ok;
}

void Platform::backKey() {
  if (recorder_) recorder_->backKey();
  director().queueKey(KeyCode::Back, true);
  director().queueKey(KeyCode::Back, false);
}

EM_BOOL Platform::onVisibility(int, const EmscriptenVisibilityChangeEvent* e, void* self) {
  static_cast<Platform*>(self)->setHidden(e->hidden);
  return false;
}

EM_BOOL Platform::onResize(int, const EmscriptenUiEvent*, void* self) {
  // A rotation arrives as a resize: turned sideways the game pauses under the page's picture
  // asking for the phone upright, and turned back it fills the page again.
  Platform& p = *static_cast<Platform*>(self);
  p.refit();
  p.setSideways(glm_sideways() != 0);
  return false;
}

EM_BOOL Platform::onBlur(int, const EmscriptenFocusEvent*, void* self) {
  // A finger cannot stay down on a page that lost focus: the release would never arrive.
  static_cast<Platform*>(self)->cancelTouch();
  return false;
}

}  // namespace

bool start(const Config& config, const std::function<bool()>& launch) {
  return platform().start(config, launch);
}

bool readyToDraw() { return platform().readyToDraw(); }

void recordCommand(const std::string& command) {
  if (headless::Recorder* r = platform().recorder()) r->command(command);
}

}  // namespace web
}  // namespace gm

// The page is being left or put away (some browsers send no visibilitychange first).
extern "C" EMSCRIPTEN_KEEPALIVE void glimmora_page_hide() {
  if (gm::Engine::isStarted()) gm::web::platform().keepCanvases();
}

// The browser's back button (caught by the page through its own history entry).
extern "C" EMSCRIPTEN_KEEPALIVE void glimmora_back() {
  if (!gm::Engine::isStarted()) return;
  gm::web::platform().backKey();
}

namespace {
std::string g_recording;
}

// ?record: the recording so far, closed at the current frame ("" when not recording).
extern "C" EMSCRIPTEN_KEEPALIVE const char* glimmora_recording() {
  gm::headless::Recorder* r = gm::web::platform().recorder();
  g_recording = r ? r->snapshot() : "";
  return g_recording.c_str();
}

// A screenshot mark now (F12 does the same); 1 when its picture was taken.
extern "C" EMSCRIPTEN_KEEPALIVE int glimmora_recording_mark() { return gm::web::platform().mark() ? 1 : 0; }

// The marks' pictures, written into the in-memory file system under /tmp/marks/; their names
// one a line.
extern "C" EMSCRIPTEN_KEEPALIVE const char* glimmora_recording_marks() {
  g_recording.clear();
  gm::headless::Recorder* r = gm::web::platform().recorder();
  if (!r) return "";
  EM_ASM({ try { FS.mkdir('/tmp/marks'); } catch (e) {} });
  for (const auto& m : r->marks()) {
    std::string error;
    if (gm::headless::writeFileReplacing("/tmp/marks/" + m.name, m.png.data(), m.png.size(), error)) {
      g_recording += m.name + "\n";
    }
  }
  return g_recording.c_str();
}
