// An engine test with its own temporary asset folder, for media tests that need files: images
// written from generated pixels, raw bytes for broken files, and the trace's error lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "glimmora/texture.h"
#include "test_engine_fixture.h"

namespace gmtest {

// A system font from Debian's fonts-dejavu-core (scripts/install-deps.sh installs it).
inline const char* kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class AssetDirTest : public EngineTest {
 protected:
  void options(gm::EngineOptions& opts) override {
    char tmpl[] = "/tmp/glimmora-render-test-XXXXXX";
    const char* made = ::mkdtemp(tmpl);
    ASSERT_NE(made, nullptr);
    dir_ = made;
    opts.assetDir = dir_;
  }

  void TearDown() override {
    EngineTest::TearDown();
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  std::string assetPath(const std::string& name) const { return dir_ + "/" + name; }

  void writeImage(const std::string& name, const gm::PixelBuffer& pixels) {
    std::string error;
    ASSERT_TRUE(gm::writePngFile(pixels, assetPath(name), error)) << error;
  }

  void writeBytes(const std::string& name, const std::string& bytes) {
    std::ofstream out(assetPath(name), std::ios::binary);
    out << bytes;
    ASSERT_TRUE(out.good());
  }

  std::string readFileText(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // Error lines the engine logged so far that mention `fragment`.
  int errorLinesAbout(const std::string& fragment) const {
    int n = 0;
    for (const TraceEvent& e : trace.named("log"))
      if (e.has(fragment)) ++n;
    return n;
  }

  std::string dir_;
};

}  // namespace gmtest
