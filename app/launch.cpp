// The launch sequence of the game's application, the same on every platform.
#include "app/launch.h"

#include "glimmora/application.h"
#include "glimmora/log.h"
#include "glimmora/trace.h"
#include "shell/native_entry.h"

// Runs the native entry first, because the application instance is looked up right after it, then
// traces the screen and window sizes and runs the two launch callbacks in order; a missing
// application or a failed launch logs one line and returns false.
bool launchGameApp(const gm::headless::Options& o) {
  glimmora_native_entry();
  gm::Application* app = gm::Application::getInstance();
  // Returning here keeps the launch event out of the trace when there is no application.
  if (!app) {
    gm::logError("the native entry point created no application");
    return false;
  }
  const gm::headless::WindowSize win = gm::headless::windowForScreen(o.screenWidth, o.screenHeight);
  // Traced ahead of the callbacks, so a launch that fails in them has still reported its sizes and
  // language.
  gm::trace("launch", gm::TraceFields()
                          .numbers("screen", {static_cast<double>(o.screenWidth),
                                              static_cast<double>(o.screenHeight)})
                          .numbers("window", {static_cast<double>(win.width),
                                              static_cast<double>(win.height)})
                          .str("language", o.language));
  app->initGLContextAttrs();
  if (!app->applicationDidFinishLaunching()) {
    gm::logError("the application did not finish launching");
    return false;
  }
  return true;
}
