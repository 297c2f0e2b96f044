// Golden-image checks for engine tests: compare a rendered buffer with tests/golden/<name>.png
// within a per-channel tolerance. GLIMMORA_UPDATE_GOLDEN=1 rewrites the golden instead; on a
// mismatch the actual image and a diff image are written to GLIMMORA_GOLDEN_OUT (default
// ./golden-failures) so that a person can look at them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "glimmora/texture.h"

namespace gmtest {

inline bool readPng(const std::string& path, gm::PixelBuffer& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return gm::decodeImage(bytes.data(), bytes.size(), out, error);
}

inline std::string goldenPath(const std::string& name) {
  return std::string(GLIMMORA_GOLDEN_DIR) + "/" + name + ".png";
}

inline std::string goldenFailureDir() {
  const char* dir = std::getenv("GLIMMORA_GOLDEN_OUT");
  std::string d = dir != nullptr && *dir != '\0' ? dir : "golden-failures";
  ::mkdir(d.c_str(), 0755);
  return d;
}

// Red where a channel differs by more than the tolerance, the actual image dimmed elsewhere.
inline gm::PixelBuffer goldenDiffImage(const gm::PixelBuffer& actual, const gm::PixelBuffer& expected,
                                       int tolerance) {
  gm::PixelBuffer diff;
  diff.resize(actual.width, actual.height);
  for (size_t i = 0; i < diff.rgba.size(); i += 4) {
    bool bad = false;
    for (int c = 0; c < 4; ++c) bad = bad || std::abs(actual.rgba[i + c] - expected.rgba[i + c]) > tolerance;
    const uint8_t grey = static_cast<uint8_t>((actual.rgba[i] + actual.rgba[i + 1] + actual.rgba[i + 2]) / 9);
    diff.rgba[i + 0] = bad ? 255 : grey;
    diff.rgba[i + 1] = bad ? 0 : grey;
    diff.rgba[i + 2] = bad ? 0 : grey;
    diff.rgba[i + 3] = 255;
  }
  return diff;
}

// Premultiplied values are compared (a PNG round trip changes them by at most one step).
inline ::testing::AssertionResult matchesGolden(const gm::PixelBuffer& actual, const std::string& name,
                                                int tolerance = 3) {
  const std::string path = goldenPath(name);
  const char* update = std::getenv("GLIMMORA_UPDATE_GOLDEN");
  std::string error;
  if (update != nullptr && std::string(update) == "1") {
    if (!gm::writePngFile(actual, path, error)) return ::testing::AssertionFailure() << error;
    return ::testing::AssertionSuccess() << "rewrote " << path;
  }
  gm::PixelBuffer expected;
  const std::string out = goldenFailureDir() + "/" + name;
  if (!readPng(path, expected, error)) {
    gm::writePngFile(actual, out + ".actual.png", error);
    return ::testing::AssertionFailure()
           << "no golden image " << path << " (run with GLIMMORA_UPDATE_GOLDEN=1 to create it; actual in "
           << out << ".actual.png)";
  }
  if (expected.width != actual.width || expected.height != actual.height) {
    gm::writePngFile(actual, out + ".actual.png", error);
    return ::testing::AssertionFailure() << name << ": size " << actual.width << "x" << actual.height
                                         << ", golden " << expected.width << "x" << expected.height;
  }
  size_t bad = 0;
  int worst = 0;
  for (size_t i = 0; i < actual.rgba.size(); i += 4) {
    int d = 0;
    for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(actual.rgba[i + c] - expected.rgba[i + c]));
    if (d > tolerance) ++bad;
    worst = std::max(worst, d);
  }
  if (bad == 0) return ::testing::AssertionSuccess();
  gm::writePngFile(actual, out + ".actual.png", error);
  gm::writePngFile(goldenDiffImage(actual, expected, tolerance), out + ".diff.png", error);
  return ::testing::AssertionFailure() << name << ": " << bad << " pixels differ by more than "
                                       << tolerance << " (worst " << worst << "); see " << out
                                       << ".actual.png and " << out << ".diff.png";
}

}  // namespace gmtest
