// Keeps a script's file writes (shots) inside the folders named on the command line, and off
// the files the run itself owns (script, store, trace).
#pragma once

#include <string>
#include <vector>

namespace gm {
namespace headless {

class WriteGuard {
 public:
  // A folder that writes may go into (it, or anything below it). Ignored when it does not exist.
  void allowFolder(const std::string& folder);
  // The folder holding `file` (the script, store or trace file given on the command line).
  void allowFolderOf(const std::string& file);
  // A file that writes must never replace, nor its siblings named FILE.* (temporary and
  // kept-aside copies).
  void protect(const std::string& file);
  bool hasFolders() const { return !roots_.empty(); }

  // Resolves `path` (relative to the working directory) to the canonical file name to write.
  // False with a one-line reason when it lies outside every allowed folder, names a protected
  // file or a folder, or its folder does not exist.
  bool resolve(const std::string& path, std::string& resolved, std::string& error) const;

 private:
  std::vector<std::string> roots_;      // canonical, no trailing slash (except "/")
  std::vector<std::string> protected_;  // canonical folder + name
};

// Lexically normalised absolute path ("." and ".." folded, repeated slashes dropped).
std::string absolutePath(const std::string& path);
// Canonical name of a file that may not exist yet: the real path of its folder plus its name.
// "" when the folder does not exist.
std::string canonicalFile(const std::string& path);

// Writes `data` to `path` through a new temporary file and a rename, so a symbolic link at
// `path` is replaced rather than followed and a reader never sees a half-written file.
bool writeFileReplacing(const std::string& path, const void* data, size_t size, std::string& error);

}  // namespace headless
}  // namespace gm
