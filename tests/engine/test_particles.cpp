// Particle systems: the property-list reader (embedded gzip texture, blend pairs), the two
// emitter modes, determinism, the node colour, and malformed or missing files.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "glimmora/layer.h"
#include "glimmora/particles.h"
#include "golden.h"
#include "media/particles_config.h"
#include "test_render_assets.h"
#include "test_render_helpers.h"

namespace {

using gm::ParticleConfig;
using gm::ParticleSimulation;
using gm::ParticleSystem;
using gm::Vec2;

std::string dataFile(const std::string& name) { return std::string(GLIMMORA_TEST_DATA) + "/" + name; }

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ParticlesTest : public gmtest::AssetDirTest {
 protected:
  // A running emitter at `pos` in a fresh scene.
  ParticleSystem* start(const std::string& file, const Vec2& pos) {
    gm::Layer* layer = gm::Layer::create();
    startScene(layer);
    ParticleSystem* ps = ParticleSystem::create(file);
    ps->setPosition(pos);
    layer->addChild(ps);
    return ps;
  }

  gm::PixelBuffer drawScene(int w, int h) {
    gm::PixelBuffer img;
    img.resize(w, h);
    dir().renderFrame(img);
    return img;
  }
};

ParticleConfig parse(const std::string& xml) {
  ParticleConfig c;
  std::string error;
  EXPECT_TRUE(gm::parseParticlePlist(xml, c, error)) << error;
  return c;
}

std::string plist(const std::string& body) {
  return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" + body + "</dict></plist>";
}

TEST(ParticlePlist, ReadsTheEditorKeys) {
  const ParticleConfig c = parse(readText(dataFile("particles_fountain.plist")));
  EXPECT_EQ(c.maxParticles, 60);
  EXPECT_EQ(c.mode, ParticleConfig::Mode::Gravity);
  EXPECT_FLOAT_EQ(c.duration, -1);
  EXPECT_FLOAT_EQ(c.life, 1.0f);
  EXPECT_FLOAT_EQ(c.lifeVar, 0.3f);
  EXPECT_FLOAT_EQ(c.angle, 90);
  EXPECT_FLOAT_EQ(c.speed, 60);
  EXPECT_FLOAT_EQ(c.gravity.y, -30);
  EXPECT_FLOAT_EQ(c.posVar.x, 10);
  EXPECT_FLOAT_EQ(c.startSize, 10);
  EXPECT_FLOAT_EQ(c.endSize, 4);
  EXPECT_FLOAT_EQ(c.startColor.g, 0.8f);
  EXPECT_FLOAT_EQ(c.endColor.a, 0);
  EXPECT_FLOAT_EQ(c.endSpin, 90);
  EXPECT_EQ(c.blendSrc, 770);
  EXPECT_EQ(c.blendDst, 1);
  EXPECT_EQ(c.textureFileName, "not_in_any_folder.png");
  gm::PixelBuffer px;
  std::string error;
  ASSERT_TRUE(gm::decodeEmbeddedImage(c.textureImageData, px, error)) << error;
  EXPECT_EQ(px.width, 16);
  EXPECT_EQ(px.height, 16);
  EXPECT_EQ(px.row(8)[8 * 4 + 3], 255);  // opaque middle, clear corners
  EXPECT_EQ(px.row(0)[3], 0);
}

// The file's GL numbers become our pairs; a SRC_ALPHA source becomes ONE, as our textures and
// colours are premultiplied already.
TEST(ParticlePlist, BlendPairsComeFromTheFile) {
  using F = gm::BlendFactor;
  struct Case {
    int src, dst;
    gm::BlendFunc want;
  } cases[] = {
      {770, 1, {F::One, F::One}},
      {770, 771, {F::One, F::OneMinusSrcAlpha}},
      {1, 771, {F::One, F::OneMinusSrcAlpha}},
      {1, 1, {F::One, F::One}},
      {774, 0, {F::DstColor, F::Zero}},
      {0, 769, {F::Zero, F::OneMinusSrcColor}},
  };
  for (const Case& c : cases) {
    ParticleConfig cfg = parse(plist("<key>blendFuncSource</key><integer>" + std::to_string(c.src) +
                                     "</integer><key>blendFuncDestination</key><integer>" +
                                     std::to_string(c.dst) + "</integer>"));
    EXPECT_EQ(gm::particleBlend(cfg), c.want) << c.src << "," << c.dst;
  }
}

TEST(ParticlePlist, MalformedInputIsRefusedWithAReason) {
  struct Case {
    const char* name;
    std::string xml;
    const char* reason;  // a fragment of the one-line reason
  } cases[] = {
      {"not_xml", "<plist><dict><key>a</key>", "XML"},
      {"no_plist", "<?xml version=\"1.0\"?><dict/>", "plist"},
      {"no_dict", "<plist version=\"1.0\"><array/></plist>", "dict"},
      {"key_without_value", plist("<key>maxParticles</key>"), "no value"},
      {"bad_number", plist("<key>speed</key><real>fast</real>"), "speed"},
      {"too_many", plist("<key>maxParticles</key><integer>999999999</integer>"), "maxParticles"},
      {"bad_mode", plist("<key>emitterType</key><integer>5</integer>"), "emitterType"},
      {"bad_blend", plist("<key>blendFuncSource</key><real>1.5</real>"), "blend"},
      {"infinite", plist("<key>angle</key><real>1e999</real>"), "angle"},
  };
  for (const Case& c : cases) {
    ParticleConfig cfg;
    std::string error;
    EXPECT_FALSE(gm::parseParticlePlist(c.xml, cfg, error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.name;
  }
}

TEST(ParticlePlist, EmbeddedImageDecodingIsBounded) {
  gm::PixelBuffer px;
  std::string error;
  EXPECT_FALSE(gm::decodeEmbeddedImage("!!!!", px, error));
  EXPECT_FALSE(gm::decodeEmbeddedImage("H4sIAAAAAAAA", px, error));  // a gzip header, cut short
  EXPECT_FALSE(gm::decodeEmbeddedImage("", px, error));
  // A gzip bomb: 64 MB of zeros squeezed into a few kB stops at the bound.
  std::vector<uint8_t> out;
  std::vector<uint8_t> zeros(1 << 20, 0);
  std::string bomb;
  {
    // zlib stream of 64 MB of zeros, built chunk by chunk.
    z_stream zs{};
    deflateInit(&zs, 9);
    std::vector<uint8_t> buf(1 << 16);
    for (int i = 0; i < 64; ++i) {
      zs.next_in = zeros.data();
      zs.avail_in = static_cast<uInt>(zeros.size());
      do {
        zs.next_out = buf.data();
        zs.avail_out = static_cast<uInt>(buf.size());
        deflate(&zs, i == 63 ? Z_FINISH : Z_NO_FLUSH);
        bomb.append(reinterpret_cast<char*>(buf.data()), buf.size() - zs.avail_out);
      } while (zs.avail_out == 0);
    }
    deflateEnd(&zs);
  }
  EXPECT_FALSE(gm::inflateBounded(reinterpret_cast<const uint8_t*>(bomb.data()), bomb.size(), out,
                                  gm::kMaxEmbeddedImageBytes, error));
  EXPECT_NE(error.find("more than"), std::string::npos) << error;
  EXPECT_TRUE(out.empty());
}

// A simulation of a configuration stepped at 60 frames a second from a fixed seed.
struct SteppedSim {
  explicit SteppedSim(const ParticleConfig& c, uint32_t seed = 1) : rng(seed) { sim.configure(c); }
  void frames(int n, const Vec2& emitter = Vec2()) {
    for (int i = 0; i < n; ++i) sim.update(1.0f / 60, rng, emitter);
  }
  const std::vector<gm::Particle>& particles() const { return sim.particles(); }
  ParticleSimulation sim;
  gm::Random rng;
};

ParticleConfig steady(ParticleConfig::Mode mode, float life) {
  ParticleConfig c;
  c.maxParticles = 100;
  c.life = life;
  c.mode = mode;
  c.startSize = 4;
  return c;
}

// No variance: every particle's path follows the settings, for its own age.
TEST(ParticleSimulationTest, ModesMoveParticlesAsConfigured) {
  {
    ParticleConfig c = steady(ParticleConfig::Mode::Gravity, 10);
    c.speed = 100;
    c.angle = 0;
    c.gravity = Vec2(0, -50);
    SteppedSim run(c);
    run.frames(66);
    ASSERT_EQ(run.particles().size(), 10u);  // one every 0.1 s
    const gm::Particle& p = run.particles()[0];
    const float age = 10 - p.timeToLive;
    EXPECT_NEAR(age, 1.0f, 0.05f);
    EXPECT_NEAR(p.pos.x, 100.0f * age, 2.0f);
    EXPECT_NEAR(p.pos.y, -25.0f * age * age, 1.5f);  // falling: g t^2 / 2
  }
  {
    ParticleConfig c = steady(ParticleConfig::Mode::Radial, 2);
    c.maxRadius = 40;
    c.minRadius = 0;
    c.rotatePerSecond = 90;
    SteppedSim run(c);
    run.frames(61);
    ASSERT_FALSE(run.particles().empty());
    for (const gm::Particle& p : run.particles()) {
      const float age = 2 - p.timeToLive;
      EXPECT_NEAR(p.radius, 40 - 20 * age, 0.5f);  // from 40 to 0 over its life
      EXPECT_NEAR(std::hypot(p.pos.x, p.pos.y), p.radius, 1e-3);
      EXPECT_NEAR(p.angle, 3.14159f / 2 * age, 0.02f);  // a quarter turn a second
    }
  }
}

// Emission rate is max / life; a finite duration stops emission and the particles play out.
TEST(ParticleSimulationTest, RateDurationAndLifetimes) {
  ParticleConfig c;
  c.maxParticles = 10;
  c.life = 1.0f;
  c.duration = 0.5f;
  SteppedSim run(c);
  run.frames(30);
  EXPECT_NEAR(static_cast<double>(run.particles().size()), 5.0, 1.0);
  run.frames(2);
  EXPECT_FALSE(run.sim.isActive());
  const size_t alive = run.particles().size();
  run.frames(1);
  EXPECT_LE(run.particles().size(), alive);  // no new ones
  run.frames(60);
  EXPECT_TRUE(run.particles().empty());
  run.sim.reset();
  EXPECT_TRUE(run.sim.isActive());
}

// Same seed, same particles; another seed, other particles.
TEST(ParticleSimulationTest, DeterministicUnderTheSeed) {
  const ParticleConfig c = parse(readText(dataFile("particles_fountain.plist")));
  auto run = [&](uint32_t seed) {
    SteppedSim stepped(c, seed);
    stepped.frames(120, Vec2(5, 5));
    std::vector<float> out;
    for (const gm::Particle& p : stepped.particles()) {
      out.push_back(p.pos.x);
      out.push_back(p.pos.y);
      out.push_back(p.size);
      out.push_back(p.color.g);
    }
    return out;
  };
  const std::vector<float> a = run(1);
  EXPECT_GT(a.size(), 100u);
  EXPECT_EQ(a, run(1));
  EXPECT_NE(a, run(2));
}

// Two seconds of the fountain, drawn through the director; the node colour multiplies.
TEST_F(ParticlesTest, FountainAfterTwoSeconds) {
  ParticleSystem* ps = start(dataFile("particles_fountain.plist"), Vec2(60, 20));
  EXPECT_EQ(ps->getTotalParticles(), 60);
  runFrames(120);
  EXPECT_GT(ps->getParticleCount(), 30);
  EXPECT_LE(ps->getParticleCount(), 60);
  EXPECT_EQ(errorLinesAbout("particles"), 0);
  const gm::PixelBuffer img = drawScene(120, 120);
  // Rising from the emitter: ink above it, not below, spread about the vertical.
  long above = 0, below = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 120; ++x) {
      const gmtest::Rgba p = gmtest::pixelAt(img, x, y);
      if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
      (y >= 14 ? above : below) += 1;
    }
  EXPECT_GT(above, 400);
  EXPECT_EQ(below, 0);
  EXPECT_TRUE(gmtest::matchesGolden(img, "particles_fountain_2s"));

  ps->setColor(gm::Color3B(0, 255, 0));
  const gm::PixelBuffer green = drawScene(120, 120);
  long inked = 0;
  for (size_t i = 0; i < green.rgba.size(); i += 4) {
    EXPECT_EQ(green.rgba[i], 0);
    EXPECT_EQ(green.rgba[i + 2], 0);
    inked += green.rgba[i + 1] > 0;
  }
  EXPECT_GT(inked, 400);
}

// The named image file is used when it exists; a radial emitter with a duration ends.
TEST_F(ParticlesTest, RadialEmitterWithNamedTexture) {
  gm::PixelBuffer spark;
  spark.resize(6, 6);
  for (size_t i = 0; i < spark.rgba.size(); i += 4) {
    spark.rgba[i] = 255;
    spark.rgba[i + 3] = 255;
  }
  writeImage("spark.png", spark);
  ParticleSystem* ps = start(dataFile("particles_radial.plist"), Vec2(60, 60));
  runFrames(30);
  EXPECT_TRUE(ps->isActive());
  EXPECT_GT(ps->getParticleCount(), 0);
  const gm::PixelBuffer img = drawScene(120, 120);
  long red = 0, other = 0;
  for (size_t i = 0; i < img.rgba.size(); i += 4) {
    if (img.rgba[i] == 255 && img.rgba[i + 1] == 0) ++red;
    else if (img.rgba[i] != 0 || img.rgba[i + 1] != 0 || img.rgba[i + 2] != 0) ++other;
  }
  EXPECT_GT(red, 20);
  // Particles on a circle round the emitter, inside the start radius.
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 120; ++x)
      if (gmtest::pixelAt(img, x, y)[0] != 0) {
        EXPECT_LT(std::hypot(x + 0.5 - 60, y + 0.5 - 60), 45) << x << "," << y;
      }
  runFrames(200);
  EXPECT_FALSE(ps->isActive());
  EXPECT_EQ(ps->getParticleCount(), 0);
}

// A missing or malformed file: an empty emitter and one error line naming it; never null.
TEST_F(ParticlesTest, BrokenFilesGiveEmptyEmitters) {
  writeBytes("broken.plist", "<plist><dict><key>maxParticles</key><integer>12");
  writeBytes("empty.plist", "");
  writeBytes("badtexture.plist", plist("<key>maxParticles</key><integer>5</integer>"
                                        "<key>particleLifespan</key><real>1</real>"
                                        "<key>startParticleSize</key><real>8</real>"
                                        "<key>textureImageData</key><string>H4sI%%%%</string>"));
  struct Case {
    const char* file;
    int total;  // the bad texture still leaves a working emitter
  } cases[] = {{"broken.plist", 0}, {"empty.plist", 0}, {"nowhere.plist", 0}, {"badtexture.plist", 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ParticleSystem* ps = start(c.file, Vec2(50, 50));
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(ps->getTotalParticles(), c.total);
    EXPECT_EQ(errorLinesAbout(c.file), 1);
    runFrames(30);
    EXPECT_EQ(ps->getParticleCount() > 0, c.total > 0);
    drawScene(100, 100);  // draws (the bad texture as a placeholder), does not crash
  }
}

}  // namespace
