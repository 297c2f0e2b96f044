// The desktop frame loop with SDL's offscreen "dummy" drivers: the portrait view from the screen,
// the framebuffer reaching the window in its own colours, minimise/restore as background and
// foreground, a quit request ending the loop, and the exit dialog answered with mouse and keys.
#include <gtest/gtest.h>
#include <SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "desktop_sdl/desktop.h"
#include "desktop_sdl/view_fit.h"
#include "glimmora/application.h"
#include "glimmora/director.h"
#include "glimmora/engine.h"
#include "glimmora/jni.h"
#include "glimmora/layer.h"
#include "glimmora/ref.h"
#include "glimmora/trace.h"

namespace {

struct Recorder : gm::TraceSink {
  void emit(std::string_view ev, const gm::TraceFields& fields) override {
    lines.push_back(std::string(ev) + " " + fields.body());
  }
  std::vector<std::string> lines;
};

struct TestApp : gm::Application {
  bool applicationDidFinishLaunching() override {
    // As the game sets its view up: 768 points wide, the height from the screen's shape.
    gm::GLView* view = gm::GLView::create("test view");
    gm::director().setOpenGLView(view);
    view->setDesignResolutionSize(768, 1024, gm::ResolutionPolicy::FixedWidth);
    gm::Scene* scene = gm::Scene::create();
    scene->addChild(gm::LayerColor::create(gm::Color4B(200, 40, 10, 255)));
    gm::director().runWithScene(scene);
    return true;
  }
  void applicationDidEnterBackground() override {
    ++background;
    gm::director().stopAnimation();
  }
  void applicationWillEnterForeground() override {
    ++foreground;
    gm::director().startAnimation();
  }
  int background = 0;
  int foreground = 0;
};

void pushWindowEvent(Uint8 what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  SDL_Window* w = SDL_GetWindowFromID(1);
  e.window.windowID = w ? SDL_GetWindowID(w) : 0;
  SDL_PushEvent(&e);
}

// The centre pixel of what the window shows (the software renderer keeps the presented frame in
// the window surface).
bool centrePixel(Uint8 rgb[3]) {
  SDL_Window* w = SDL_GetWindowFromID(1);
  if (!w) return false;
  SDL_Surface* s = SDL_GetWindowSurface(w);
  if (!s) return false;
  Uint32 px = 0;
  SDL_LockSurface(s);
  const Uint8* row = static_cast<const Uint8*>(s->pixels) + (s->h / 2) * s->pitch;
  std::memcpy(&px, row + (s->w / 2) * s->format->BytesPerPixel, s->format->BytesPerPixel);
  SDL_UnlockSurface(s);
  SDL_GetRGB(px, s->format, &rgb[0], &rgb[1], &rgb[2]);
  return true;
}

TEST(DesktopWindow, ShowsThePortraitViewFollowsTheLifeCycleAndQuits) {
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  ::setenv("SDL_RENDER_DRIVER", "software", 1);
  char tmpl[] = "/tmp/glimmora-window-XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);

  Recorder trace;
  TestApp app;
  gm::desktop::Config config;
  config.screenWidth = 1080;
  config.screenHeight = 1920;
  config.store = dir + "/store.txt";
  config.language = "en";
  config.trace = &trace;
  std::vector<uint64_t> frames;
  bool shown = false;
  Uint8 rgb[3] = {0, 0, 0};
  config.onFrame = [&](uint64_t frame) {
    frames.push_back(frame);
    if (frame == 3) shown = centrePixel(rgb);  // frames 1 and 2 have been presented
    if (frame == 4) pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    if (frame == 6) pushWindowEvent(SDL_WINDOWEVENT_RESTORED);
    if (frame == 8) gm::desktop::requestQuit();
  };
  const int status = gm::desktop::run(config, [&] { return app.applicationDidFinishLaunching(); });

  EXPECT_EQ(status, 0);
  // Frame 0 creates the application; the quit asked during frame 8 ends the loop before frame 9.
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.front(), 0u);
  EXPECT_EQ(frames.back(), 8u);
  EXPECT_EQ(app.background, 1);
  EXPECT_EQ(app.foreground, 1);
  std::string window;
  for (const auto& l : trace.lines) {
    if (l.rfind("window ", 0) == 0) window = l;
  }
  EXPECT_NE(window.find("\"title\":\"test view\",\"view\":[768,1366]"), std::string::npos)
      << window;
  ASSERT_TRUE(shown);
  EXPECT_EQ(rgb[0], 200);
  EXPECT_EQ(rgb[1], 40);
  EXPECT_EQ(rgb[2], 10);
  std::system(("rm -rf '" + dir + "'").c_str());
}

// A main screen in miniature: the back key asks the activity for its exit dialog.
class BackLayer : public gm::Layer {
 public:
  static BackLayer* create() { return gm::createWith<BackLayer>(); }
  bool init() override {
    if (!gm::Layer::init()) return false;
    setKeyboardEnabled(true);
    return true;
  }
  void onKeyReleased(gm::KeyCode key, gm::Event*) override {
    if (key != gm::KeyCode::Back) return;
    ++*backs;
    gm::jni::callStaticVoidMethod("org/glimmora/app/AppActivity", "extiDialog", "()V");
  }
  int* backs = nullptr;
};

struct ExitApp : gm::Application {
  bool applicationDidFinishLaunching() override {
    gm::GLView* view = gm::GLView::create("exit view");
    gm::director().setOpenGLView(view);
    view->setDesignResolutionSize(768, 1024, gm::ResolutionPolicy::FixedWidth);
    gm::Scene* scene = gm::Scene::create();
    BackLayer* layer = BackLayer::create();
    layer->backs = &backs;
    scene->addChild(layer);
    gm::director().runWithScene(scene);
    return true;
  }
  void applicationDidEnterBackground() override {}
  void applicationWillEnterForeground() override {}
  int backs = 0;
};

void pushKey(Uint32 type) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.sym = SDLK_ESCAPE;
  SDL_PushEvent(&e);
}

// A click at a point of the 768 x 1024 view (y up), in the window's own units.
void pushClick(double x, double yUp) {
  SDL_Window* w = SDL_GetWindowFromID(1);
  int ww = 768, wh = 1024;
  if (w) SDL_GetWindowSize(w, &ww, &wh);
  const gm::desktop::ViewRect fit = gm::desktop::fitView(768, 1024, ww, wh);
  const int px = static_cast<int>(fit.x + x * fit.scale);
  const int py = static_cast<int>(fit.y + (1024 - yUp) * fit.scale);
  for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = px;
    e.button.y = py;
    SDL_PushEvent(&e);
  }
}

int count(const std::vector<std::string>& lines, const std::string& fragment) {
  int n = 0;
  for (const auto& l : lines) n += l.find(fragment) != std::string::npos ? 1 : 0;
  return n;
}

TEST(DesktopWindow, BackShowsTheExitDialogAndOnlyLeaveQuits) {
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  ::setenv("SDL_RENDER_DRIVER", "software", 1);
  char tmpl[] = "/tmp/glimmora-window-XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  struct Case {
    const char* name;
    std::vector<std::pair<uint64_t, std::function<void()>>> script;
    uint64_t lastFrame;  // the frame after which the loop ended
    int backs;           // back keys that reached the game
    int stays, leaves;
  };
  auto back = [] {
    pushKey(SDL_KEYDOWN);
    pushKey(SDL_KEYUP);
  };
  auto stay = [] { pushClick(524, 424); };
  auto leave = [] { pushClick(244, 424); };
  auto beside = [] { pushClick(384, 800); };
  const Case cases[] = {
      // Stay, a click beside the buttons, back on the dialog: still playing; then leave.
      {"stay then leave",
       {{3, back}, {6, beside}, {8, stay}, {10, back}, {13, back}, {16, back}, {19, leave}},
       19, 3, 2, 1},
      // Closing the window quits at once, dialog or not.
      {"window closed under the dialog", {{3, back}, {6, [] { gm::desktop::requestQuit(); }}}, 6, 1,
       0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder trace;
    ExitApp app;
    gm::desktop::Config config;
    config.store = dir + "/store.txt";
    config.language = "en";
    config.trace = &trace;
    config.assets = GLIMMORA_ASSET_DIR;
    uint64_t last = 0;
    config.onFrame = [&](uint64_t frame) {
      last = frame;
      for (const auto& step : c.script) {
        if (step.first == frame) step.second();
      }
      if (frame > 60) gm::desktop::requestQuit();  // a run that does not end by itself
    };
    const int status = gm::desktop::run(config, [&] { return app.applicationDidFinishLaunching(); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(last, c.lastFrame);
    EXPECT_EQ(app.backs, c.backs);
    EXPECT_EQ(count(trace.lines, "\"name\":\"exit\",\"state\":\"shown\""), c.backs);
    EXPECT_EQ(count(trace.lines, "\"state\":\"stay\""), c.stays);
    EXPECT_EQ(count(trace.lines, "\"state\":\"leave\""), c.leaves);
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
