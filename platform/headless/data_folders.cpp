// Finds the game's data relative to the running binary (installed tree first, then build folder).
#include "headless/data_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace gm {
namespace headless {
namespace {

// Derives the asset and Java class folders from the binary's own path, trying an installed tree
// first and falling back to the build folder without checking that it exists.
std::string join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

}  // namespace

bool isFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string folderOf(const std::string& file) {
  const size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

DataFolders dataFoldersFor(const std::string& binary, const std::string& dataFromBin) {
  const std::string bin = folderOf(binary);
  if (!dataFromBin.empty()) {
    const std::string installed = join(bin, dataFromBin);
    // The assets folder alone decides: /opt/bin/game with "../share/g" tests
    // /opt/bin/../share/g/assets, and the java folder beside it is returned untested.
    if (isFolder(join(installed, "assets"))) return {join(installed, "assets"), join(installed, "java")};
  }
  return {join(bin, "assets"), join(bin, "java-classes")};
}

std::string runningBinary() {
  std::vector<char> buf(4096);
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  // readlink truncates silently and adds no terminator, so a completely filled buffer counts as
  // failure.
  if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return "";
  return std::string(buf.data(), static_cast<size_t>(n));
}

}  // namespace headless
}  // namespace gm
