// The play area's preload list against what creating the play area really decodes: every listed
// image is one init loads, and together they are nearly all of init's decoded bytes, so the
// list cannot drift from the tables without this failing.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "glimmora/engine.h"
#include "glimmora/texture.h"
#include "play_area/rodirir.h"
#include "test_engine_fixture.h"

namespace {

class PreloadImagesTest : public gmtest::EngineTest {};

TEST_F(PreloadImagesTest, TheListIsWhatThePlayAreaDecodes) {
  gm::TextureCache& cache = gm::Engine::get().textures();
  const std::vector<std::string> list = RodiRir::Preload_Images();
  ASSERT_FALSE(list.empty());
  for (const std::string& f : list) ASSERT_FALSE(cache.has(f)) << f;

  const size_t before = cache.decodedBytes();
  startScene(RodiRir::create());
  const size_t initBytes = cache.decodedBytes() - before;

  size_t listedBytes = 0;
  const std::set<std::string> unique(list.begin(), list.end());
  for (const std::string& f : unique) {
    SCOPED_TRACE(f);
    ASSERT_TRUE(cache.has(f)) << "listed but not loaded by the play area";
    gm::Texture* t = cache.get(f);
    EXPECT_FALSE(t->isPlaceholder());
    listedBytes += t->pixels().rgba.size();
  }
  // What the list leaves to init itself is small (the strip's buttons, the settings panel).
  EXPECT_GE(listedBytes, initBytes / 100 * 95) << listedBytes << " of " << initBytes;
}

}  // namespace
