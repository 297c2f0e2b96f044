// Desktop services: language from the options/environment, web addresses handed to xdg-open.
#include "desktop_sdl/desktop_services.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "glimmora/log.h"

extern char** environ;

namespace gm {
namespace desktop {

DesktopServices::DesktopServices(std::string language, std::string opener)
    : language_(std::move(language)), opener_(std::move(opener)) {}

DesktopServices::~DesktopServices() { reap(false); }

void DesktopServices::reap(bool block) {
  for (size_t i = 0; i < children_.size();) {
    int status = 0;
    pid_t r = ::waitpid(children_[i], &status, block ? 0 : WNOHANG);
    if (r == 0 || (r < 0 && errno == EINTR)) {
      ++i;
      continue;
    }
    if (r == children_[i] && WIFEXITED(status) && WEXITSTATUS(status) == 0) ++succeeded_;
    children_.erase(children_.begin() + static_cast<long>(i));
  }
}

bool DesktopServices::openUrl(const std::string& url) {
  reap(false);
  if (!isWebUrl(url)) {
    logWarning("refusing to open '" + url + "': only http and https addresses are opened");
    return false;
  }
  std::vector<char> prog(opener_.begin(), opener_.end());
  prog.push_back('\0');
  std::vector<char> arg(url.begin(), url.end());
  arg.push_back('\0');
  char* argv[] = {prog.data(), arg.data(), nullptr};
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, prog.data(), nullptr, nullptr, argv, environ);
  if (rc != 0) {
    logWarning("cannot start '" + opener_ + "' to open " + url + ": " + std::strerror(rc));
    return false;
  }
  children_.push_back(pid);
  return true;
}

int DesktopServices::waitForOpeners() {
  reap(true);
  return succeeded_;
}

}  // namespace desktop
}  // namespace gm
