// Reading a whole data file (a font, a particle description) with a cap on its size, so that a
// wrong path to something huge fails with a reason instead of filling memory.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "glimmora/engine.h"

namespace gm {
namespace detail {

// The platform's asset reader when the engine has one for `path`, else null.
inline const AssetReader* packReaderFor(const std::string& path) {
  return Engine::isStarted() ? Engine::get().assetReaderFor(path) : nullptr;
}

// Appends the bytes of `path` to `out` (a std::string or std::vector<uint8_t>). False with a
// reason in `error` when the file cannot be opened or read, or holds more than `limit` bytes.
// A relative path goes to the platform's asset reader when there is one.
template <class Bytes>
bool readBoundedFile(const std::string& path, std::size_t limit, Bytes& out, std::string& error) {
  if (const AssetReader* reader = packReaderFor(path)) {
    std::vector<uint8_t> bytes;
    if (out.size() > limit || !reader->read(path, limit - out.size(), bytes, error)) {
      if (out.size() > limit) error = "file larger than " + std::to_string(limit) + " bytes";
      return false;
    }
    out.insert(out.end(), bytes.begin(), bytes.end());
    return true;
  }
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    error = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  char buf[65536];
  std::size_t n = 0;
  bool ok = true;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    if (out.size() + n > limit) {
      error = "file larger than " + std::to_string(limit) + " bytes";
      ok = false;
      break;
    }
    out.insert(out.end(), buf, buf + n);
  }
  if (ok && std::ferror(f)) {
    error = "read error";
    ok = false;
  }
  std::fclose(f);
  return ok;
}

}  // namespace detail
}  // namespace gm
