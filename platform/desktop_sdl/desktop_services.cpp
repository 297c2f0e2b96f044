// Desktop services: language from the options/environment, web addresses handed to xdg-open.
#include "desktop_sdl/desktop_services.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "glimmora/log.h"

// Hands web addresses to an opener program and collects its exit status later. openUrl() first
// reaps finished children, then checks the address and spawns the opener with this process's
// environment. Each pid stays in children_ until reap() has collected it.
extern char** environ;

namespace gm {
namespace desktop {

namespace {

// Whether posix_spawnp would find an executable under this name. Looked up beforehand because
// where vfork becomes fork (qemu-user, some libcs) a failed exec is not reported by the spawn.
bool executableFile(const std::string& file) {
  struct stat st;
  // The regular-file test matters because directories can pass X_OK as well.
  return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0;
}

bool findable(const std::string& program) {
  if (program.empty()) return false;
  if (program.find('/') != std::string::npos) return executableFile(program);
  const char* env = std::getenv("PATH");
  const std::string path = env ? env : "/bin:/usr/bin";
  size_t start = 0;
  // `<=` lets an empty last entry count. An empty entry means the current directory, so "/bin:"
  // tries "/bin" and then ".".
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string dir = end > start ? path.substr(start, end - start) : ".";
    if (executableFile(dir + "/" + program)) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

DesktopServices::DesktopServices(std::string language, std::string opener)
    : language_(std::move(language)), opener_(std::move(opener)) {}

// Does not block, so an opener still running cannot hold up the exit.
DesktopServices::~DesktopServices() { reap(false); }

void DesktopServices::reap(bool block) {
  for (size_t i = 0; i < children_.size();) {
    int status = 0;
    pid_t r = ::waitpid(children_[i], &status, block ? 0 : WNOHANG);
    // Still running or interrupted: the pid is kept for a later pass. Otherwise it is erased and
    // `i` stays, as the next pid moves into its place.
    if (r == 0 || (r < 0 && errno == EINTR)) {
      ++i;
      continue;
    }
    if (r == children_[i] && WIFEXITED(status) && WEXITSTATUS(status) == 0) ++succeeded_;
    children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(i));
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
  // posix_spawnp returns the error number itself, so a failed lookup can supply ENOENT and share
  // the handling below.
  const int rc = findable(opener_) ? ::posix_spawnp(&pid, prog.data(), nullptr, nullptr, argv, environ)
                                   : ENOENT;
  if (rc != 0) {
    logWarning("cannot start '" + opener_ + "' to open " + url + ": " + std::strerror(rc));
    return false;
  }
  children_.push_back(pid);
  return true;
}

int DesktopServices::waitForOpeners() {
  reap(true);
  // The total includes openers already reaped by earlier openUrl() calls.
  return succeeded_;
}

}  // namespace desktop
}  // namespace gm
