// Desktop device services: the device language and the system's browser opener.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "glimmora/services.h"

namespace gm {
namespace desktop {

class DesktopServices : public Services {
 public:
  // `language` is the ISO 639-1 code in force (the option, else LANG). `opener` is the program
  // that receives a web address as its only argument.
  explicit DesktopServices(std::string language, std::string opener = "xdg-open");
  ~DesktopServices() override;

  std::string deviceLanguage() const override { return language_; }
  // Refuses anything but http(s) addresses; starts the opener without a shell, so no character
  // of the address is ever interpreted.
  bool openUrl(const std::string& url) override;
  // Waits for the openers started so far (tests); returns how many exited with status 0.
  int waitForOpeners();

 private:
  void reap(bool block);
  std::string language_;
  std::string opener_;
  std::vector<pid_t> children_;
  int succeeded_ = 0;
};

}  // namespace desktop
}  // namespace gm
