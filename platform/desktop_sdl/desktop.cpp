// The desktop frame loop: SDL2 window drawn with OpenGL ES 2 through SDL's GL context (or the
// CPU framebuffer uploaded to an SDL texture), input, pacing.
#include "desktop_sdl/desktop.h"

#include <SDL.h>

#include <cmath>
#include <iostream>
#include <memory>

#include "desktop_sdl/desktop_services.h"
#include "desktop_sdl/sdl_audio.h"
#include "desktop_sdl/view_fit.h"
#include "glimmora/application.h"
#include "glimmora/callbacks.h"
#include "glimmora/audio.h"
#include "glimmora/director.h"
#include "glimmora/engine.h"
#include "glimmora/log.h"
#include "glimmora/render.h"
#include "glimmora/render_gles.h"
#include "glimmora/store.h"
#include "glimmora/test_hooks.h"
#include "glimmora/texture.h"
#include "glimmora/trace.h"
#include "headless/recorder.h"
#include "standins/stand_ins.h"

namespace gm {
namespace desktop {
namespace {

// Owns what run() makes through SDL. Members are released in reverse order of dependence: texture
// before its renderer, context before its window, SDL_Quit last. Null members are skipped, so a
// return at any stage of the setup cleans up just what exists by then.
struct Sdl {
  SDL_Window* window = nullptr;
  SDL_GLContext gl = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  ~Sdl() {
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (gl) SDL_GL_DeleteContext(gl);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
  }
};

// An OpenGL ES 2 context on the window and the GLES renderer on it; false (with the reason)
// when either cannot be had, the window left as it was for the CPU path.
bool startGles(Sdl& sdl, std::string& error) {
  // SDL builds the context from the GL attributes that run() set before it created the window.
  sdl.gl = SDL_GL_CreateContext(sdl.window);
  if (!sdl.gl) {
    error = std::string("no OpenGL ES 2 context: ") + SDL_GetError();
    return false;
  }
  if (SDL_GL_MakeCurrent(sdl.window, sdl.gl) != 0) {
    error = std::string("the OpenGL ES 2 context cannot be made current: ") + SDL_GetError();
  } else {
    SDL_GL_SetSwapInterval(0);  // the loop paces itself
    GlesOptions options;
    options.windowIsDefaultFramebuffer = true;
    std::unique_ptr<RenderBackend> be = makeGlesRenderer(options, error);
    if (be) {
      // The engine's renderer is replaced only once the new one exists, so after a failure the
      // engine still has the one it had.
      Engine::get().setRenderer(std::move(be));
      return true;
    }
  }
  // Both failures after the context was made end here with the reason already in error. Nulling
  // the pointer keeps ~Sdl from deleting the context a second time.
  SDL_GL_DeleteContext(sdl.gl);
  sdl.gl = nullptr;
  return false;
}

// The session's inputs go to the recorder as they are handed in, before the stand-ins see them:
// the replay hands them to its stand-ins the same way. What the stand-ins answer follows from
// them and is only noted.
struct Input {
  standins::StandIns* standIns = nullptr;
  headless::Recorder* recorder = nullptr;
  // Refers to the local flag in run(), so a helper that holds only a const Input can still end the
  // loop.
  bool& quit;
};

class StandInsAnswering {
 public:
  explicit StandInsAnswering(headless::Recorder* r) : r_(r) {
    if (r_) r_->setStandInsAnswering(true);
  }
  ~StandInsAnswering() {
    if (r_) r_->setStandInsAnswering(false);
  }

 private:
  headless::Recorder* r_;
};

void touch(const Input& in, TouchPhase phase, const Vec2& p) {
  if (in.recorder) in.recorder->touch(phase, p);
  if (in.standIns) {
    StandInsAnswering answering(in.recorder);
    if (in.standIns->touch(phase, p)) return;
  }
  director().queueTouch(phase, p);
}

void backKey(const Input& in, bool pressed) {
  // A press and its release make one entry in the recording, written at the release; Op::KeyBack
  // plays both halves again from one command.
  if (in.recorder && !pressed) in.recorder->backKey();
  if (in.standIns) {
    StandInsAnswering answering(in.recorder);
    if (in.standIns->backKey(pressed)) return;
  }
  director().queueKey(KeyCode::Back, pressed);
}

void apply(const InputAction& a, const Input& in) {
  using K = InputAction::Kind;
  switch (a.kind) {
    case K::TouchBegan: touch(in, TouchPhase::Began, a.point); break;
    case K::TouchMoved: touch(in, TouchPhase::Moved, a.point); break;
    case K::TouchEnded: touch(in, TouchPhase::Ended, a.point); break;
    case K::TouchCancelled: touch(in, TouchPhase::Cancelled, a.point); break;
    case K::BackPressed: backKey(in, true); break;
    case K::BackReleased: backKey(in, false); break;
    case K::Quit: in.quit = true; break;
    case K::Background:
      // With no application yet, as in start commands played before launch, nothing happens and
      // nothing is recorded.
      if (Application* app = Application::getInstance()) {
        if (in.recorder) in.recorder->background();
        app->applicationDidEnterBackground();
      }
      break;
    case K::Foreground:
      if (Application* app = Application::getInstance()) {
        if (in.recorder) in.recorder->foreground();
        app->applicationWillEnterForeground();
      }
      break;
  }
}

// One command of the start script, played as the player's input would be (and recorded so);
// frames run at once, unpaced and undrawn. False (said in one line) when a test hook refused.
bool playStartCommand(const headless::Command& c, const Input& in, const std::function<bool(double)>& step) {
  using headless::Op;
  // Script frames have a fixed length whatever interval the game has set, so 120 frames are two
  // seconds of game time however fast they run.
  constexpr double kStep = 1.0 / 60.0;
  // Stops early when step reports a quit. The command's remaining touches are still sent, so a
  // Began keeps its Ended.
  auto frames = [&](uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) {
      if (!step(kStep)) return;
    }
  };
  switch (c.op) {
    case Op::Wait:
    case Op::Frames: frames(c.frames); break;
    case Op::Down: touch(in, TouchPhase::Began, Vec2(static_cast<float>(c.x1), static_cast<float>(c.y1))); break;
    case Op::Move: touch(in, TouchPhase::Moved, Vec2(static_cast<float>(c.x1), static_cast<float>(c.y1))); break;
    case Op::Up: touch(in, TouchPhase::Ended, Vec2(static_cast<float>(c.x1), static_cast<float>(c.y1))); break;
    case Op::Cancel: touch(in, TouchPhase::Cancelled, Vec2(static_cast<float>(c.x1), static_cast<float>(c.y1))); break;
    case Op::Tap: {
      const Vec2 p(static_cast<float>(c.x1), static_cast<float>(c.y1));
      touch(in, TouchPhase::Began, p);
      // The frame between the two touches lets the game see the finger down before it is lifted.
      frames(1);
      touch(in, TouchPhase::Ended, p);
      frames(1);
      break;
    }
    case Op::Drag: {
      touch(in, TouchPhase::Began, Vec2(static_cast<float>(c.x1), static_cast<float>(c.y1)));
      // One move per frame, evenly spaced: from 100 to 200 in 4 steps gives 125, 150, 175 and 200.
      // The last step takes the end point itself, free of rounding. With 0 steps the body is not
      // entered, so nothing is divided by zero.
      for (int i = 1; i <= c.steps; ++i) {
        const double f = static_cast<double>(i) / c.steps;
        const double x = i == c.steps ? c.x2 : c.x1 + (c.x2 - c.x1) * f;
        const double y = i == c.steps ? c.y2 : c.y1 + (c.y2 - c.y1) * f;
        touch(in, TouchPhase::Moved, Vec2(static_cast<float>(x), static_cast<float>(y)));
        frames(1);
      }
      touch(in, TouchPhase::Ended, Vec2(static_cast<float>(c.x2), static_cast<float>(c.y2)));
      frames(1);
      break;
    }
    case Op::KeyBack:
      // Both halves go out with no frame between them, unlike a tap.
      backKey(in, true);
      backKey(in, false);
      break;
    case Op::Callback: invokeNativeCallback(c.text); break;
    // Goes through apply so that the recorder and the check for an application work as they do for
    // window events.
    case Op::Background: apply({InputAction::Kind::Background, {}}, in); break;
    case Op::Foreground: apply({InputAction::Kind::Foreground, {}}, in); break;
    case Op::Set: {
      if (in.recorder) {
        // Written in the script's own form, for example "set level int 5" or "set muted bool
        // true".
        in.recorder->command("set " + c.text +
                             (c.setIsBool ? std::string(" bool ") + (c.setBool ? "true" : "false")
                                          : " int " + std::to_string(c.setInt)));
      }
      if (c.setIsBool) {
        store().setBool(c.text, c.setBool);
      } else {
        store().setInt(c.text, c.setInt);
      }
      store().flush();
      break;
    }
    case Op::Test: {
      std::string line = "test " + c.text;
      for (const std::string& a : c.args) line += " " + a;
      if (in.recorder) in.recorder->command(line);
      // An empty answer means the hook succeeded. The command was recorded before this call, so a
      // refused one is in the recording too.
      const std::string problem = runTestHook(c.text, c.args);
      if (!problem.empty()) {
        std::cerr << "glimmora: --start-script line " << c.line << ": " << line << ": " << problem << '\n';
        return false;
      }
      break;
    }
    case Op::Echo: trace("echo", TraceFields().str("text", c.text)); break;
    default: break;  // refused when the script was read
  }
  return true;
}

// A mark in the recording, with the window's own picture of the frame beside it.
void markShot(headless::Recorder& recorder, int viewW, int viewH) {
  std::string error;
  // The picture is rendered anew at the view's size rather than read back from the window, so
  // resizing the window does not change its dimensions.
  const bool ok = recorder.mark(
      [viewW, viewH](std::vector<uint8_t>& png) {
        return director().renderFrame(viewW, viewH,
                                      [&png](const PixelBuffer& frame) { return encodePng(frame, png); });
      },
      error);
  if (!ok) std::cerr << "glimmora: warning: " << error << '\n';
}

}  // namespace

int run(const Config& config, const std::function<bool()>& launch) {
  std::unique_ptr<headless::Recorder> recorder;
  if (!config.record.empty()) {
    std::string error;
    recorder = headless::Recorder::toFile(config.record, config.store, error);
    if (!recorder) {
      std::cerr << "glimmora: " << error << '\n';
      return 2;
    }
  }
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::cerr << "glimmora: cannot open a window: " << SDL_GetError() << '\n';
    return 1;
  }
  // Stands after the successful SDL_Init that its SDL_Quit answers, and before the engine guard,
  // so the GL context still exists while the engine shuts down.
  Sdl sdl;

  EngineOptions eo;
  eo.screenPixels = Size(static_cast<float>(config.screenWidth), static_cast<float>(config.screenHeight));
  eo.assetDir = config.assets;
  eo.seed = config.seed;
  eo.storeFile = makeFileStore(config.store);
  eo.services = std::make_unique<DesktopServices>(config.language);
  eo.trace = config.trace;
  std::string audioError;
  std::unique_ptr<SdlMixerAudio> device = SdlMixerAudio::open(audioError);
  if (device) {
    eo.audio = std::move(device);
  } else {
    std::cerr << "glimmora: warning: " << audioError << "; the game runs silent\n";
    eo.audio = makeSilentAudio();
  }
  Engine::start(std::move(eo));
  struct EngineGuard {
    ~EngineGuard() { Engine::shutdown(); }
  } engineGuard;

  // The observer captures the bare recorder pointer, so it is removed before the recorder goes.
  struct ObserverGuard {
    ~ObserverGuard() { setNativeCallbackObserver(nullptr); }
  } observerGuard;
  if (recorder) {
    headless::RecordingSetup setup;
    setup.where = "the window";
    setup.screenWidth = config.screenWidth;
    setup.screenHeight = config.screenHeight;
    setup.language = config.language;
    setup.seed = config.seed;
    setup.standIns = config.standIns;
    setup.renderer = config.renderer;
    setup.copyStore = config.recordStore;
    // Read after the engine has started but before any start command can change it: this is the
    // content the session begins with.
    setup.store = store().values();
    recorder->begin(setup);
    headless::Recorder* r = recorder.get();
    setNativeCallbackObserver([r](const std::string& name) { r->callback(name); });
  }

  bool quit = false;
  std::unique_ptr<standins::StandIns> standIns;  // goes before the engine does
  if (config.standIns) {
    standins::Hooks hooks;
    hooks.quit = [&quit] { quit = true; };  // the exit dialog's "leave"
    // SDL returns 0 for success, while the hook reports success as true.
    hooks.copyText = [](const std::string& text) { return SDL_SetClipboardText(text.c_str()) == 0; };
    standIns = std::make_unique<standins::StandIns>(std::move(hooks), standins::defaultSettings());
    standIns->attach();
  }

  uint64_t frame = 0;
  const Input input{standIns.get(), recorder.get(), quit};
  // One fixed step: the stand-ins' clocks, then the engine's frame.
  auto step = [&](double interval) {
    // Steps count from 1; the onFrame call just before launch reports the count as it stands, 0
    // when no step has run.
    ++frame;
    if (config.onFrame) config.onFrame(frame);
    if (standIns) {
      StandInsAnswering answering(recorder.get());
      standIns->update(interval);
    }
    if (quit) return false;
    director().mainLoop(interval);
    if (recorder) recorder->frameDone();
    return true;
  };
  // The start script up to its first frame acts before the application exists, as headless.
  size_t started = 0;
  // For a script of set, wait and tap, this loop plays the set, launch follows, and the loop after
  // it resumes at the wait, because both share the index.
  for (; started < config.startCommands.size() && !headless::runsFrames(config.startCommands[started]);
       ++started) {
    playStartCommand(config.startCommands[started], input, step);
  }
  // The application is created at the first frame, as headless.
  if (config.onFrame) config.onFrame(frame);
  if (!launch()) return 1;
  for (; started < config.startCommands.size() && !quit; ++started) {
    if (!playStartCommand(config.startCommands[started], input, step)) return 2;
  }

  Director& d = director();
  // Asked only after launch and the start commands. The rounded size then stays fixed as the
  // game's own coordinate space, and only its placement follows the window.
  const Size win = d.getWinSize();
  const int viewW = static_cast<int>(std::lround(win.width));
  const int viewH = static_cast<int>(std::lround(win.height));
  const std::string title = d.getOpenGLView() ? d.getOpenGLView()->getViewName() : "glimmora";

  SDL_Rect usable{0, 0, 0, 0};
  // When the display cannot tell its usable area, the view's own size stands in for it.
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{0, 0, viewW, viewH};
  int winW = viewW, winH = viewH;
  // Leave room for the window frame.
  initialWindowSize(viewW, viewH, usable.w, usable.h * 95 / 100, winW, winH);
  // Any name other than "cpu" tries GLES first.
  const bool wantGles = config.renderer != "cpu";
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (wantGles) {
    // These must be set before SDL_CreateWindow, since SDL chooses the window's pixel format from
    // them.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    sdl.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, winW,
                                  winH, flags | SDL_WINDOW_OPENGL);
  }
  // Reached for the CPU renderer and also when a window with OpenGL could not be made; neither
  // asks for OpenGL here.
  if (!sdl.window) sdl.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED,
                                                 SDL_WINDOWPOS_CENTERED, winW, winH, flags);
  if (!sdl.window) {
    std::cerr << "glimmora: cannot open a window: " << SDL_GetError() << '\n';
    return 1;
  }
  std::string glesError = "the window has no OpenGL support";
  // The flag is tested because the window may be the plain one from the second attempt. In that
  // case startGles is not called and glesError keeps its initial text.
  const bool gles = wantGles && (SDL_GetWindowFlags(sdl.window) & SDL_WINDOW_OPENGL) != 0 &&
                    startGles(sdl, glesError);
  if (wantGles && !gles) {
    std::cerr << "glimmora: the GLES renderer cannot start (" << glesError
              << "); drawing with the CPU renderer\n";
  }
  if (!gles) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    sdl.renderer = SDL_CreateRenderer(sdl.window, -1, 0);
    if (!sdl.renderer) sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_SOFTWARE);
    if (sdl.renderer) {
      // RGBA32 means the bytes lie in the order R, G, B, A on either endianness. The texture keeps
      // the view's size, and SDL scales it when copying.
      sdl.texture = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                      viewW, viewH);
    }
    if (!sdl.renderer || !sdl.texture) {
      std::cerr << "glimmora: cannot draw into the window: " << SDL_GetError() << '\n';
      return 1;
    }
    // The framebuffer is premultiplied: copied as is, it shows as composited over black.
    SDL_SetTextureBlendMode(sdl.texture, SDL_BLENDMODE_NONE);
  }
  trace("window", TraceFields()
                      .str("title", title)
                      .numbers("view", {static_cast<double>(viewW), static_cast<double>(viewH)})
                      .numbers("size", {static_cast<double>(winW), static_cast<double>(winH)})
                      .str("renderer", Engine::get().renderer().name()));

  InputMapper mapper(viewW, viewH);
  PixelBuffer framebuffer;
  framebuffer.resize(viewW, viewH);
  const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
  // The time in seconds at which the next frame is due, on the performance counter's clock.
  double next = static_cast<double>(SDL_GetPerformanceCounter()) / freq;
  while (!quit) {
    int ww = 0, wh = 0;
    // Mouse events come in window units, which on a high-DPI display differ from the drawable's
    // pixels, so input has its own fit apart from the one for drawing. It is taken once per frame:
    // a resize among the events below counts from the next frame.
    SDL_GetWindowSize(sdl.window, &ww, &wh);
    const ViewRect windowFit = fitView(viewW, viewH, ww, wh);
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      // Takes F12 away from the game only while recording. Repeats from a held key make no further
      // marks.
      if (recorder && e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F12 && !e.key.repeat) {
        markShot(*recorder, viewW, viewH);
        continue;
      }
      for (const InputAction& a : mapper.translate(e, windowFit)) apply(a, input);
    }
    if (quit) break;

    // Read anew each frame, as the game may change it; zero or a negative value falls back to 1/60
    // s.
    const double interval = d.getAnimationInterval() > 0 ? d.getAnimationInterval() : 1.0 / 60.0;
    if (!step(interval)) break;

    // In the background only the drawing is left out; the steps above and the pacing below go on.
    if (!mapper.inBackground() && gles) {
      // Drawn at the drawable's own resolution, letterboxed: GL rows count from the bottom.
      int dw = 0, dh = 0;
      SDL_GL_GetDrawableSize(sdl.window, &dw, &dh);
      const ViewRect out = fitView(viewW, viewH, dw, dh);
      RenderBackend& be = Engine::get().renderer();
      // Clears the whole drawable, which paints the bars that the fitted picture leaves uncovered.
      be.clear(RenderTarget::window(dw, dh), Color4F(0, 0, 0, 1));
      if (out.w > 0 && out.h > 0) {
        // With dh 1201, out.y 88 and out.h 1024, the lower edge lies at GL row 89. The scale maps
        // view units to pixels: a 768 wide view drawn 384 wide gets 0.5.
        d.renderFrame(RenderTarget::window(out.w, out.h, out.x, dh - out.y - out.h)
                          .withScale(static_cast<float>(out.w) / viewW, static_cast<float>(out.h) / viewH));
      }
      SDL_GL_SwapWindow(sdl.window);
    } else if (!mapper.inBackground()) {
      d.renderFrame(framebuffer);
      // The last argument is the length of a row in bytes, four per pixel: 3072 for a view 768
      // wide.
      SDL_UpdateTexture(sdl.texture, nullptr, framebuffer.rgba.data(), viewW * 4);
      int ow = 0, oh = 0;
      SDL_GetRendererOutputSize(sdl.renderer, &ow, &oh);
      const ViewRect out = fitView(viewW, viewH, ow, oh);
      const SDL_Rect dst{out.x, out.y, out.w, out.h};
      SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
      SDL_RenderClear(sdl.renderer);
      SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, &dst);
      SDL_RenderPresent(sdl.renderer);
    }

    // Fixed steps of the frame interval, paced to real time; a long stall is not caught up.
    next += interval;
    const double now = static_cast<double>(SDL_GetPerformanceCounter()) / freq;
    if (next > now) {
      // The cast drops the fraction of a millisecond: 11.67 ms left becomes a delay of 11. The due
      // time advances from the last due time, not from now, so such errors do not add up.
      SDL_Delay(static_cast<Uint32>((next - now) * 1000.0));
    } else if (now - next > 0.25) {
      // Up to a quarter of a second behind, about 15 frames at 1/60 s, frames run without delay
      // until they are level again. Beyond that the schedule restarts from now.
      next = now;
    }
  }
  // A recording that cannot be finished turns an otherwise normal end into status 1.
  if (recorder) {
    std::string error;
    if (!recorder->finish(error)) {
      std::cerr << "glimmora: " << error << '\n';
      return 1;
    }
  }
  return 0;
}

// Queues the event instead of setting the loop's flag, so the loop notices it when it next polls,
// after any frame in progress.
void requestQuit() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);  // thread-safe; ignored when no loop runs
}

}  // namespace desktop
}  // namespace gm
