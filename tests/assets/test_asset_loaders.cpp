// The generated pack through the engine's own loaders: every image decodes at its manifest size,
// the balloon files parse and their balloons rise across the emitter's slot, every sound decodes
// through the desktop mixer at about its manifest length.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <SDL_mixer.h>

#include "desktop_sdl/sdl_audio.h"
#include "glimmora/particles.h"
#include "glimmora/services.h"
#include "glimmora/texture.h"
#include "media/particles_config.h"

namespace {

// Checks the asset pack against its manifest, a text table with columns split by a vertical bar.
// loadManifest turns each usable row into one Asset per expanded name, and the image and sound
// tests pick theirs from that list by file ending. The balloon test names its four files itself
// and simulates twelve seconds of each. The sound test uses a fixture that opens the engine's
// mixer on SDL's dummy driver. Minimum counts keep an empty or misread manifest from passing
// unnoticed.
struct Asset {
  std::string name;
  int width = 0, height = 0;  // images
  double seconds = 0.0;       // sounds
};

// Strips spaces and tabs only. Blank input returns early, so the second search is sure to find a
// character.
std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// "{a..b}" ranges expand as a product, the first brace outermost.
void expand(const std::string& pattern, std::vector<std::string>& out) {
  const size_t open = pattern.find('{');
  if (open == std::string::npos) {
    out.push_back(pattern);
    return;
  }
  // Both searches start at the brace, so dots earlier in the name are not taken for the range.
  // With "a_{1..2}_{3..4}.png" the first pass reads a = 1 and b = 2, and the recursion yields
  // a_1_3.png, a_1_4.png, a_2_3.png and a_2_4.png.
  const size_t dots = pattern.find("..", open);
  const size_t close = pattern.find('}', open);
  const int a = std::stoi(pattern.substr(open + 1, dots - open - 1));
  const int b = std::stoi(pattern.substr(dots + 2, close - dots - 2));
  // Both ends are included and numbers get no leading zeros; a range whose end is below its start
  // adds no names. Each call replaces one brace pair, which is what ends the recursion.
  for (int n = a; n <= b; ++n)
    expand(pattern.substr(0, open) + std::to_string(n) + pattern.substr(close + 1), out);
}

// A manifest that cannot be opened gives an empty list rather than an error; the count checks in
// the tests turn that into a failure.
std::vector<Asset> loadManifest() {
  std::ifstream in(GLIMMORA_ASSET_MANIFEST);
  std::vector<Asset> assets;
  std::string line;
  while (std::getline(in, line)) {
    if (trim(line).empty() || trim(line)[0] == '#') continue;
    std::vector<std::string> cols;
    std::stringstream ss(line);
    std::string col;
    while (std::getline(ss, col, '|')) cols.push_back(trim(col));
    // Rows need at least three columns, though only the first two, name pattern and size, are
    // read.
    if (cols.size() < 3) continue;
    Asset proto;
    const std::string& size = cols[1];
    // "768x1024" gives width 768 and height 1024, while "2.5s" loses its last letter and gives 2.5
    // seconds. Any other text leaves all three values at 0.
    if (size.find('x') != std::string::npos) {
      proto.width = std::stoi(size.substr(0, size.find('x')));
      proto.height = std::stoi(size.substr(size.find('x') + 1));
    } else if (!size.empty() && size.back() == 's') {
      proto.seconds = std::stod(size.substr(0, size.size() - 1));
    }
    std::vector<std::string> names;
    expand(cols[0], names);
    for (const std::string& n : names) {
      Asset a = proto;
      a.name = n;
      assets.push_back(a);
    }
  }
  return assets;
}

bool endsWith(const std::string& s, const std::string& tail) {
  // The length test comes first because the unsigned subtraction would wrap for a name shorter
  // than the ending.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string path(const std::string& name) { return std::string(GLIMMORA_ASSET_DIR) + "/" + name; }

// A file that cannot be opened comes back as an empty vector, so callers check for emptiness
// before decoding.
std::vector<uint8_t> readFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(AssetPack, ManifestListsEveryKindOfFile) {
  const std::vector<Asset> assets = loadManifest();
  int images = 0, sounds = 0, plists = 0;
  for (const Asset& a : assets) {
    images += endsWith(a.name, ".png") || endsWith(a.name, ".jpg");
    sounds += endsWith(a.name, ".mp3");
    plists += endsWith(a.name, ".plist");
  }
  // 120 strip and 120 worn items, three 27-frame brushes and the rest: several hundred images.
  EXPECT_GT(images, 400);
  EXPECT_GE(sounds, 13);
  EXPECT_EQ(plists, 4);
}

TEST(AssetPack, EveryImageDecodesThroughTheEngineAtItsManifestSize) {
  int checked = 0;
  for (const Asset& a : loadManifest()) {
    if (!endsWith(a.name, ".png") && !endsWith(a.name, ".jpg")) continue;
    SCOPED_TRACE(a.name);
    const std::vector<uint8_t> bytes = readFile(path(a.name));
    // An unreadable or undecodable image ends the whole test, since there is no size to compare; a
    // wrong size is recorded and the loop goes on.
    ASSERT_FALSE(bytes.empty());
    gm::PixelBuffer pixels;
    std::string error;
    ASSERT_TRUE(gm::decodeImage(bytes.data(), bytes.size(), pixels, error)) << error;
    EXPECT_EQ(pixels.width, a.width);
    EXPECT_EQ(pixels.height, a.height);
    ++checked;
  }
  EXPECT_GT(checked, 400);
}

TEST(AssetPack, BalloonsRiseFromTheBottomAcrossTheirEmitterSlot) {
  for (const char* file : {"ballon_Red.plist", "ballon_Green.plist", "ballon_Purple.plist", "ballon_Blue.plist"}) {
    SCOPED_TRACE(file);
    const std::vector<uint8_t> bytes = readFile(path(file));
    ASSERT_FALSE(bytes.empty());
    gm::ParticleConfig config;
    std::string error;
    ASSERT_TRUE(gm::parseParticlePlist(std::string(bytes.begin(), bytes.end()), config, error)) << error;
    gm::PixelBuffer texture;
    ASSERT_TRUE(gm::decodeEmbeddedImage(config.textureImageData, texture, error)) << error;
    EXPECT_GT(texture.width, 16);
    EXPECT_GT(texture.height, 16);

    gm::ParticleSimulation sim;
    sim.configure(config);
    // The fixed seed repeats the same random sequence on every run, so the limits below are not
    // met or missed by chance.
    gm::Random rng(1);
    // The x limits below are centred on 0 although the emitter stands at 100, so the test expects
    // particle positions measured from the emitter.
    const gm::Vec2 emitter(100.0f, 0.0f);
    // The extremes start beyond any real position. If no balloon is ever seen near the bottom
    // edge, leftmost stays at 1e9 and the check against -30 fails.
    float highest = 0.0f, leftmost = 1e9f, rightmost = -1e9f;
    size_t most = 0;
    // 720 steps of 1/60 second make 12 seconds; a balloon born at the start must average about 92
    // points a second to pass 1100.
    for (int frame = 0; frame < 60 * 12; ++frame) {
      sim.update(1.0f / 60.0f, rng, emitter);
      most = std::max(most, sim.particles().size());
      for (const gm::Particle& p : sim.particles()) {
        EXPECT_GE(p.pos.y, -1.0f) << "a balloon sank below the bottom edge";
        highest = std::max(highest, p.pos.y);
        if (p.pos.y < 40.0f) {  // just born: where along the bottom edge it starts
          leftmost = std::min(leftmost, p.pos.x);
          rightmost = std::max(rightmost, p.pos.x);
        }
      }
    }
    EXPECT_GT(most, 5u);
    EXPECT_GT(highest, 1100.0f) << "balloons must leave the top of a 1024-high window";
    // Born across the emitter's 100-point slot: both halves used, nothing far outside it.
    EXPECT_LT(leftmost, -30.0f);
    EXPECT_GT(rightmost, 30.0f);
    EXPECT_GT(leftmost, -60.0f);
    EXPECT_LT(rightmost, 60.0f);
  }
}

class SoundPack : public ::testing::Test {
 protected:
  // Runs once before the first SetUp opens the mixer, because SDL reads this variable when audio
  // is initialised. The final 1 replaces a value already set, so no sound hardware is needed.
  static void SetUpTestSuite() { ::setenv("SDL_AUDIODRIVER", "dummy", 1); }
  void SetUp() override {
    std::string error;
    audio = gm::desktop::SdlMixerAudio::open(error);
    // A fatal failure here keeps the test body from running, so the body can use audio without a
    // null check.
    ASSERT_TRUE(audio) << error;
  }
  std::unique_ptr<gm::desktop::SdlMixerAudio> audio;
};

TEST_F(SoundPack, EveryMp3DecodesAtAboutItsLengthAndIsAudible) {
  int freq = 0, channels = 0;
  Uint16 format = 0;
  ASSERT_TRUE(Mix_QuerySpec(&freq, &format, &channels));
  // Two bytes per sample means 16-bit output. At 44100 Hz in stereo this is 176400, so 352800
  // decoded bytes are 2 seconds.
  const double bytesPerSecond = freq * channels * 2.0;
  int checked = 0;
  for (const Asset& a : loadManifest()) {
    if (!endsWith(a.name, ".mp3")) continue;
    SCOPED_TRACE(a.name);
    const double seconds = audio->decodedBytes(path(a.name)) / bytesPerSecond;
    // The margin is relative below and fixed above: a 2-second sound may decode to between 1.9 and
    // 2.15 seconds.
    EXPECT_GT(seconds, a.seconds * 0.95);
    EXPECT_LT(seconds, a.seconds + 0.15);
    if (a.name == "Glimmora_Rubbing.mp3" || a.name == "Glimmora_BG_Sound.mp3") {
      // The loops must repeat without a gap: the encoder's delay and padding are trimmed on
      // decoding (the LAME header carries them), so the decoded length is the synthesised one.
      EXPECT_NEAR(seconds, a.seconds, 0.01);
    }
    // About a quarter of the 16-bit maximum of 32767, so a file of the right length that holds
    // silence still fails.
    EXPECT_GT(audio->decodedPeak(path(a.name)), 8000);
    ++checked;
  }
  EXPECT_GE(checked, 13);
}

}  // namespace
