// The application base class that a game derives from, and the device services it offers.
#pragma once

#include <string>

#include "glimmora/director.h"

namespace gm {

class Application {
 public:
  Application();
  virtual ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The one instance (the most recently constructed live one), or null.
  static Application* getInstance();

  virtual void initGLContextAttrs() {}
  virtual bool applicationDidFinishLaunching() = 0;
  virtual void applicationDidEnterBackground() = 0;
  virtual void applicationWillEnterForeground() = 0;

  // ISO 639-1 code of the device language ("en", "fr", ...).
  std::string getCurrentLanguageCode() const;
  // Hands a web address to the platform; only http and https are accepted. Reported to the
  // trace as a `url` event.
  bool openURL(const std::string& url);
};

}  // namespace gm
