// The application object: answers the engine's application callbacks and runs the start-up.
#pragma once

#include "glimmora/application.h"

class GameApp : public gm::Application {
 public:
  GameApp();
  ~GameApp() override;

  void initGLContextAttrs() override;
  bool applicationDidFinishLaunching() override;
  void applicationDidEnterBackground() override;
  void applicationWillEnterForeground() override;
};
