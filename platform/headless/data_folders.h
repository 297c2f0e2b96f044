// Where the game binary finds its asset pack and Java classes: the installed tree beside it, or
// the build folder it was built in.
#pragma once

#include <string>

namespace gm {
namespace headless {

struct DataFolders {
  std::string assets;
  std::string javaClasses;
};

// For the binary at `binary`: `<its folder>/<dataFromBin>/{assets,java}` when that holds an
// asset pack (an installed game, dataFromBin being e.g. "../share/glimmora"), else
// `<its folder>/{assets,java-classes}` (the build folder). Relative to the binary, never to the
// working folder, so an installed or a moved tree keeps working from anywhere.
DataFolders dataFoldersFor(const std::string& binary, const std::string& dataFromBin);

// True when `path` is an existing folder (links followed).
bool isFolder(const std::string& path);
// The folder part of a file path: "." for a bare name, "/" for a file at the root.
std::string folderOf(const std::string& file);

// The running binary's own path with links resolved ("" where the system does not tell).
std::string runningBinary();

}  // namespace headless
}  // namespace gm
