// Path checks and safe replacement for files that scripts ask the game to write.
#include "headless/write_guard.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace gm {
namespace headless {
namespace {

// Decides whether a named file may be written, and swaps new contents into place in one step.
// Names are first folded as text by absolutePath; then only the folder part goes through realpath,
// so the file itself need not exist and a link in its place is not followed. WriteGuard compares
// these canonical names with the roots and protected files registered before the call. Its resolve
// only hands back a name; writeFileReplacing does not consult the guard, so callers resolve first.
std::string realFolder(const std::string& folder) {
  char buf[PATH_MAX];
  if (!::realpath(folder.c_str(), buf)) return "";
  struct stat st;
  if (::stat(buf, &st) != 0 || !S_ISDIR(st.st_mode)) return "";
  return buf;
}

// Needs an absolute path. "/a/b" splits into "/a" and "b"; for "/b" the slash is at 0 and substr
// would give an empty folder, hence the special case.
void splitLast(const std::string& abs, std::string& folder, std::string& name) {
  size_t slash = abs.rfind('/');
  folder = slash == 0 ? "/" : abs.substr(0, slash);
  name = abs.substr(slash + 1);
}

// The character after the prefix must be a slash: with root "/a/shots", "/a/shots/x" is inside but
// "/a/shots2/x" is not. The root itself does not count as inside.
bool inside(const std::string& path, const std::string& root) {
  if (root == "/") return true;
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
         path[root.size()] == '/';
}

}  // namespace

std::string absolutePath(const std::string& path) {
  std::string full = path;
  if (full.empty() || full[0] != '/') {
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return "";
    full = std::string(cwd) + "/" + full;
  }
  // "/a/./b//../c" collects a and b, drops b at "..", then adds c, giving "/a/c". A ".." with
  // nothing left to drop stays at the root.
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= full.size()) {
    size_t j = full.find('/', i);
    if (j == std::string::npos) j = full.size();
    std::string part = full.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

std::string canonicalFile(const std::string& path) {
  std::string abs = absolutePath(path);
  if (abs.empty() || abs == "/") return "";
  std::string folder, name;
  splitLast(abs, folder, name);
  std::string real = realFolder(folder);
  if (real.empty()) return "";
  return real == "/" ? "/" + name : real + "/" + name;
}

void WriteGuard::allowFolder(const std::string& folder) {
  // Kept with links resolved, because resolve compares real folder paths; a root spelled through a
  // link would not match them.
  std::string real = realFolder(absolutePath(folder));
  if (!real.empty()) roots_.push_back(real);
}

void WriteGuard::allowFolderOf(const std::string& file) {
  std::string abs = absolutePath(file);
  if (abs.empty() || abs == "/") return;
  std::string folder, name;
  splitLast(abs, folder, name);
  allowFolder(folder);
}

// The file's folder must exist by now: canonicalFile otherwise returns "" and nothing is recorded.
// The file itself may still be missing.
void WriteGuard::protect(const std::string& file) {
  std::string c = canonicalFile(file);
  if (!c.empty()) protected_.push_back(c);
}

bool WriteGuard::resolve(const std::string& path, std::string& resolved, std::string& error) const {
  if (path.empty()) {
    error = "empty file name";
    return false;
  }
  if (path.back() == '/') {
    error = "'" + path + "' names a folder, not a file";
    return false;
  }
  std::string abs = absolutePath(path);
  std::string folder, name;
  splitLast(abs, folder, name);
  std::string realDir = realFolder(folder);
  if (realDir.empty()) {
    error = "folder '" + folder + "' does not exist";
    return false;
  }
  std::string file = realDir == "/" ? "/" + name : realDir + "/" + name;
  bool allowed = false;
  for (const auto& root : roots_) allowed = allowed || inside(file, root);
  if (!allowed) {
    error = roots_.empty()
                ? "'" + path + "': no folder for written files was given (use --shots DIR, or "
                  "name a --script, --store or --trace file)"
                : "'" + path + "' is outside the folders given on the command line";
    return false;
  }
  // The dot is part of the comparison: "store.txt" also blocks "store.txt.tmp", but not
  // "store.txt2".
  for (const auto& p : protected_) {
    // Also the store's temporary and kept-aside files ("store.txt.tmp", "store.txt.corrupt-1").
    if (file == p || file.compare(0, p.size() + 1, p + ".") == 0) {
      error = "'" + path + "' is a file this run uses (script, store or trace)";
      return false;
    }
  }
  struct stat st;
  // lstat looks at the name itself, so a link to a folder is not taken for a folder here. A name
  // that does not exist yet fails lstat and is accepted.
  if (::lstat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    error = "'" + path + "' is a folder";
    return false;
  }
  resolved = file;
  return true;
}

bool writeFileReplacing(const std::string& path, const void* data, size_t size, std::string& error) {
  // In the same folder as the target, so the rename stays within one file system.
  std::string tmp = path + ".tmp-" + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0 && errno == EEXIST) {
    // A leftover of a killed run with our pid: it is ours to replace.
    ::unlink(tmp.c_str());
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  }
  if (fd < 0) {
    error = "cannot create '" + tmp + "': " + std::strerror(errno);
    return false;
  }
  const char* p = static_cast<const char*>(data);
  size_t left = size;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The message is built before close and unlink, which may change errno.
      error = "cannot write '" + path + "': " + std::strerror(errno);
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    // write may take fewer bytes than asked, so the loop goes on from where it stopped.
    p += n;
    left -= static_cast<size_t>(n);
  }
  // close can report a write error that was held back until now, so the target is replaced only
  // after it succeeds.
  if (::close(fd) != 0) {
    error = "cannot write '" + path + "': " + std::strerror(errno);
    ::unlink(tmp.c_str());
    return false;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    error = "cannot replace '" + path + "': " + std::strerror(errno);
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace headless
}  // namespace gm
