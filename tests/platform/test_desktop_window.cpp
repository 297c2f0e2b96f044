// The desktop frame loop with SDL's offscreen "dummy" drivers: the portrait view from the screen,
// the framebuffer reaching the window in its own colours, minimise/restore as background and
// foreground, and a quit request ending the loop.
#include <gtest/gtest.h>
#include <SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "desktop_sdl/desktop.h"
#include "glimmora/application.h"
#include "glimmora/director.h"
#include "glimmora/engine.h"
#include "glimmora/layer.h"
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

}  // namespace
