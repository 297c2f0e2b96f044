// The benchmarks' launch of the game: as the game binary does it, without the Java VM (bridge
// calls stay undelivered).
#pragma once

#include "glimmora/application.h"
#include "shell/native_entry.h"

inline bool launchGame() {
  glimmora_native_entry();
  gm::Application* app = gm::Application::getInstance();
  if (!app) return false;
  app->initGLContextAttrs();
  return app->applicationDidFinishLaunching();
}
