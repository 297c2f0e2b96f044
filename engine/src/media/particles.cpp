// Particle systems: property-list parsing, bounded decoding of embedded textures, the emitter
// simulation and the particle node.
#include "glimmora/particles.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pugixml.hpp>
#include <unordered_map>

#include "glimmora/engine.h"
#include "glimmora/log.h"
#include "glimmora/render.h"
#include "glimmora/trace.h"
#include "media/bounded_read.h"
#include "media/particles_config.h"

namespace gm {

// ---- decoders -------------------------------------------------------------------------------

namespace {
// Maps one symbol to its 6-bit value by offset within its range: 'A' gives 0, 'a' 26, '0' 52. The
// result -1 marks a character outside both alphabets, and decodeBase64 turns it into an error.
int base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;  // '-' and '_': the URL-safe alphabet
  if (c == '/' || c == '_') return 63;
  return -1;
}

bool isSpace(unsigned char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\v'; }
}  // namespace

// Decodes in two passes: the first counts symbols to check the size, the second shifts them
// through a bit accumulator. White space is skipped wherever it stands, padding may be left out,
// and text without symbols succeeds with empty output. On failure `out` is left empty and `error`
// holds the reason.
bool decodeBase64(std::string_view text, std::vector<uint8_t>& out, size_t maxBytes,
                  std::string& error) {
  out.clear();
  size_t symbols = 0;
  for (unsigned char c : text) {
    if (!isSpace(c) && c != '=') ++symbols;
  }
  // The size is worked out before memory is reserved, so oversized text is refused early. Four
  // symbols make three bytes and a rest of n makes n * 6 / 8: 7 symbols give 3 + 18 / 8 = 5 bytes.
  if (symbols / 4 * 3 + (symbols % 4) * 6 / 8 > maxBytes) {
    error = "base64 data decodes to more than " + std::to_string(maxBytes) + " bytes";
    return false;
  }
  out.reserve(symbols / 4 * 3 + 3);
  uint32_t acc = 0;
  int bits = 0;
  bool padding = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (isSpace(c)) continue;
    if (c == '=') {
      padding = true;
      continue;
    }
    const int v = base64Value(c);
    // Once a '=' has been seen, only more '=' or white space may follow; any other character ends
    // the decode here.
    if (v < 0 || padding) {
      error = padding ? "base64 data continues after its padding"
                      : "invalid base64 character at offset " + std::to_string(i);
      out.clear();
      return false;
    }
    // Old bits run off the top of `acc` harmlessly, since at most 12 are still wanted. For "TW"
    // the values 19 and 22 make 1238 with 12 bits; shifting right by 4 gives 77, the byte 'M', and
    // 4 bits stay over.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>((acc >> bits) & 0xFF));
    }
  }
  // 6 leftover bits cannot come from whole bytes.
  if (bits >= 6) {
    error = "truncated base64 data";
    out.clear();
    return false;
  }
  if (out.size() > maxBytes) {
    error = "base64 data decodes to more than " + std::to_string(maxBytes) + " bytes";
    out.clear();
    return false;
  }
  return true;
}

// Inflates through a fixed chunk and checks the limit before each append, so a small input that
// expands enormously never makes `out` larger than `maxBytes`. Reading stops at the end of the
// first stream; bytes after it are not looked at. On failure `out` is empty.
bool inflateBounded(const uint8_t* data, size_t size, std::vector<uint8_t>& out, size_t maxBytes,
                    std::string& error) {
  out.clear();
  z_stream zs;
  std::memset(&zs, 0, sizeof zs);
  // 15 + 32: detect gzip or zlib headers.
  if (inflateInit2(&zs, 15 + 32) != Z_OK) {
    error = "cannot start the inflater";
    return false;
  }
  zs.next_in = const_cast<Bytef*>(data);
  zs.avail_in = static_cast<uInt>(std::min<size_t>(size, 0xFFFFFFFFu));
  uint8_t chunk[16384];
  int rc = Z_OK;
  bool ok = true;
  while (rc != Z_STREAM_END) {
    zs.next_out = chunk;
    zs.avail_out = sizeof chunk;
    rc = inflate(&zs, Z_NO_FLUSH);
    // zlib reports Z_BUF_ERROR when it can make no progress, as with input that ends too soon. It
    // usually sets no message then, hence the "truncated" text.
    if (rc != Z_OK && rc != Z_STREAM_END) {
      error = std::string("compressed data is broken: ") + (zs.msg != nullptr ? zs.msg : "truncated");
      ok = false;
      break;
    }
    const size_t got = sizeof chunk - zs.avail_out;
    if (out.size() + got > maxBytes) {
      error = "compressed data inflates to more than " + std::to_string(maxBytes) + " bytes";
      ok = false;
      break;
    }
    out.insert(out.end(), chunk, chunk + got);
    // This step used up the input and produced nothing, yet the stream has not ended, so another
    // round could not get further.
    if (rc == Z_OK && got == 0 && zs.avail_in == 0) {
      error = "compressed data is truncated";
      ok = false;
      break;
    }
  }
  // Both ways out of the loop come through here, so the inflater's memory is released on errors
  // too.
  inflateEnd(&zs);
  if (!ok) out.clear();
  return ok;
}

// Runs base64 text through up to three stages: decodeBase64, inflateBounded when the bytes start
// like gzip or zlib, then decodeImage. The same byte limit applies before and after inflating, and
// the first stage that fails supplies `error`.
bool decodeEmbeddedImage(std::string_view base64, PixelBuffer& out, std::string& error) {
  std::vector<uint8_t> raw;
  if (!decodeBase64(base64, raw, kMaxEmbeddedImageBytes, error)) return false;
  if (raw.empty()) {
    error = "empty image data";
    return false;
  }
  const bool gzip = raw.size() >= 2 && raw[0] == 0x1F && raw[1] == 0x8B;
  // A zlib header: deflate method, a window that fits, and a check value that divides by 31.
  const bool zlib = raw.size() >= 2 && (raw[0] & 0x0F) == 8 && (raw[0] >> 4) <= 7 &&
                    ((raw[0] << 8) | raw[1]) % 31 == 0;
  const std::vector<uint8_t>* bytes = &raw;
  std::vector<uint8_t> inflated;
  // Bytes with neither header go to decodeImage as they are. A PNG starts with 0x89 and a JPEG
  // with 0xFF, whose low four bits are not 8, so neither is mistaken for zlib data.
  if (gzip || zlib) {
    if (!inflateBounded(raw.data(), raw.size(), inflated, kMaxEmbeddedImageBytes, error)) return false;
    bytes = &inflated;
  }
  return decodeImage(bytes->data(), bytes->size(), out, error);
}

// Texture pixels are premultiplied, so a source factor of SrcAlpha would multiply the colour by
// alpha a second time; One takes its place. Other source factors and the destination pass through
// unchanged.
BlendFunc particleBlend(const ParticleConfig& config) {
  int src = config.blendSrc;
  if (src == static_cast<int>(BlendFactor::SrcAlpha)) src = static_cast<int>(BlendFactor::One);
  return BlendFunc::fromGL(src, config.blendDst);
}

// ---- property list --------------------------------------------------------------------------

namespace {
// Accepts text only when the whole of it, apart from surrounding white space, is one finite
// number: " 0.5 " passes, while "0.5x", "nan" and an empty text do not. `out` is written on
// success only.
bool parseNumber(const char* text, double& out) {
  while (*text != 0 && isSpace(static_cast<unsigned char>(*text))) ++text;
  if (*text == 0) return false;
  // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
  // otherwise refuse a good number.
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text || errno == ERANGE) return false;
  while (*end != 0 && isSpace(static_cast<unsigned char>(*end))) ++end;
  if (*end != 0 || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// One value of the property list, reduced to what the settings need. `number` counts only for
// Kind::Number and `text` only for Kind::String.
struct PlistValue {
  enum class Kind { Number, String, Other } kind = Kind::Other;
  double number = 0.0;
  std::string text;
};

// Numeric settings, by key, with where each goes.
struct NumberKey {
  // The key must match the file's spelling exactly, upper and lower case included.
  const char* key;
  float ParticleConfig::*field;
};

// parseParticlePlist walks this table, so a plain float setting needs just a row here. A key that
// the file lacks leaves its field at the ParticleConfig default.
const NumberKey kNumberKeys[] = {
    {"duration", &ParticleConfig::duration},
    {"particleLifespan", &ParticleConfig::life},
    {"particleLifespanVariance", &ParticleConfig::lifeVar},
    {"angle", &ParticleConfig::angle},
    {"angleVariance", &ParticleConfig::angleVar},
    {"speed", &ParticleConfig::speed},
    {"speedVariance", &ParticleConfig::speedVar},
    {"radialAcceleration", &ParticleConfig::radialAccel},
    {"radialAccelVariance", &ParticleConfig::radialAccelVar},
    {"tangentialAcceleration", &ParticleConfig::tangentialAccel},
    {"tangentialAccelVariance", &ParticleConfig::tangentialAccelVar},
    {"startParticleSize", &ParticleConfig::startSize},
    {"startParticleSizeVariance", &ParticleConfig::startSizeVar},
    {"finishParticleSize", &ParticleConfig::endSize},
    {"finishParticleSizeVariance", &ParticleConfig::endSizeVar},
    {"rotationStart", &ParticleConfig::startSpin},
    {"rotationStartVariance", &ParticleConfig::startSpinVar},
    {"rotationEnd", &ParticleConfig::endSpin},
    {"rotationEndVariance", &ParticleConfig::endSpinVar},
    {"maxRadius", &ParticleConfig::maxRadius},
    {"maxRadiusVariance", &ParticleConfig::maxRadiusVar},
    {"minRadius", &ParticleConfig::minRadius},
    {"minRadiusVariance", &ParticleConfig::minRadiusVar},
    {"rotatePerSecond", &ParticleConfig::rotatePerSecond},
    {"rotatePerSecondVariance", &ParticleConfig::rotatePerSecondVar},
};

// A prefix stands for four keys, one per channel: "startColor" covers "startColorRed",
// "startColorGreen", "startColorBlue" and "startColorAlpha".
struct ColorKey {
  const char* prefix;
  Color4F ParticleConfig::*field;
};

const ColorKey kColorKeys[] = {
    {"startColor", &ParticleConfig::startColor},
    {"startColorVariance", &ParticleConfig::startColorVar},
    {"finishColor", &ParticleConfig::endColor},
    {"finishColorVariance", &ParticleConfig::endColorVar},
};

// Turns an element into a PlistValue by its tag. A malformed number fails the file even under a
// key that nothing reads, whereas an element of an unknown type is kept as Other and matters only
// if a numeric setting asks for it.
bool readValue(const pugi::xml_node& node, PlistValue& out, std::string& error) {
  const std::string name = node.name();
  if (name == "real" || name == "integer") {
    if (!parseNumber(node.child_value(), out.number)) {
      error = "<" + name + "> holds no number: \"" + std::string(node.child_value()).substr(0, 40) + "\"";
      return false;
    }
    out.kind = PlistValue::Kind::Number;
  } else if (name == "true" || name == "false") {
    // Booleans become 1 and 0, so a numeric setting may also be written as <true/> or <false/>.
    out.kind = PlistValue::Kind::Number;
    out.number = name == "true" ? 1.0 : 0.0;
  } else if (name == "string") {
    out.kind = PlistValue::Kind::String;
    out.text = node.child_value();
  } else {
    out.kind = PlistValue::Kind::Other;  // <data>, <array>, <dict>, <date>: nothing we read
  }
  return true;
}

// Numeric settings written as strings ("0.5") are accepted, as some editors write them so.
bool asNumber(const std::string& key, const PlistValue& v, double& out, std::string& error) {
  if (v.kind == PlistValue::Kind::Number) {
    out = v.number;
    return true;
  }
  if (v.kind == PlistValue::Kind::String && parseNumber(v.text.c_str(), out)) return true;
  error = "key \"" + key + "\" needs a number";
  return false;
}
}  // namespace

// Works in two steps: the <dict> is first gathered into a map, then each known setting is looked
// up, so the order of keys in the file does not matter and unknown keys are ignored. `out` starts
// from the defaults, but after a failure it may already hold some of the file's settings, so it
// should be used only when this returns true.
bool parseParticlePlist(const std::string& xml, ParticleConfig& out, std::string& error) {
  out = ParticleConfig();
  if (xml.size() > kMaxParticleFileBytes) {
    error = "file larger than " + std::to_string(kMaxParticleFileBytes) + " bytes";
    return false;
  }
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
  if (!parsed) {
    error = std::string("not valid XML: ") + parsed.description() + " at offset " +
            std::to_string(parsed.offset);
    return false;
  }
  const pugi::xml_node plist = doc.child("plist");
  if (!plist) {
    error = "no <plist> element";
    return false;
  }
  const pugi::xml_node dict = plist.child("dict");
  if (!dict) {
    error = "no <dict> in the <plist>";
    return false;
  }

  std::unordered_map<std::string, PlistValue> values;
  for (pugi::xml_node n = dict.first_child(); n; n = n.next_sibling()) {
    // Comments and text nodes between the elements are passed over; only elements take part in the
    // key and value pairing.
    if (n.type() != pugi::node_element) continue;
    if (std::strcmp(n.name(), "key") != 0) {
      error = std::string("<") + n.name() + "> where a <key> was expected";
      return false;
    }
    const std::string key = n.child_value();
    pugi::xml_node v = n.next_sibling();
    while (v && v.type() != pugi::node_element) v = v.next_sibling();
    // A <key> directly after a <key> means that the first one has no value. Taking it as the value
    // would shift every later pair by one.
    if (!v || std::strcmp(v.name(), "key") == 0) {
      error = "key \"" + key + "\" has no value";
      return false;
    }
    PlistValue value;
    if (!readValue(v, value, error)) {
      error = "key \"" + key + "\": " + error;
      return false;
    }
    // A repeated key overwrites the earlier one, so the last value in the file counts.
    values[key] = std::move(value);
    // Moves on to the value element; the loop's own step then lands on what follows it, which
    // should be the next <key>.
    n = v;
  }

  // Gives 1 when `dst` was set, 0 when the key is absent and -1 with `error` filled when the value
  // is no number. `v` is shared by the lookups below and keeps its old content on 0, so it may be
  // read only after a result above 0.
  auto number = [&](const std::string& key, double& dst) -> int {
    auto it = values.find(key);
    if (it == values.end()) return 0;  // absent: keep the default
    return asNumber(key, it->second, dst, error) ? 1 : -1;
  };

  double v = 0.0;
  int r = number("maxParticles", v);
  if (r < 0) return false;
  if (r > 0) {
    // The range is checked on the double, before the cast, because converting a value that does
    // not fit an int is undefined. Fractions are cut off: 12.9 gives 12 particles.
    if (v < 0 || v > kMaxParticlesPerSystem) {
      error = "maxParticles " + TraceFields::number(v) + " outside 0.." +
              std::to_string(kMaxParticlesPerSystem);
      return false;
    }
    out.maxParticles = static_cast<int>(v);
  }
  r = number("emitterType", v);
  if (r < 0) return false;
  if (r > 0) {
    if (v != 0.0 && v != 1.0) {
      error = "emitterType " + TraceFields::number(v) + " is neither 0 (gravity) nor 1 (radial)";
      return false;
    }
    out.mode = v == 1.0 ? ParticleConfig::Mode::Radial : ParticleConfig::Mode::Gravity;
  }
  for (const NumberKey& k : kNumberKeys) {
    r = number(k.key, v);
    if (r < 0) return false;
    if (r > 0) out.*(k.field) = static_cast<float>(v);
  }
  static const char* const kChannels[] = {"Red", "Green", "Blue", "Alpha"};
  for (const ColorKey& k : kColorKeys) {
    // The pointers stand in the same order as the names in kChannels; the index `c` ties the two
    // together.
    float* channels[] = {&(out.*(k.field)).r, &(out.*(k.field)).g, &(out.*(k.field)).b,
                         &(out.*(k.field)).a};
    for (int c = 0; c < 4; ++c) {
      r = number(std::string(k.prefix) + kChannels[c], v);
      if (r < 0) return false;
      if (r > 0) *channels[c] = static_cast<float>(v);
    }
  }
  struct { const char* key; float* dst; } vecKeys[] = {
      {"gravityx", &out.gravity.x}, {"gravityy", &out.gravity.y},
      {"sourcePositionVariancex", &out.posVar.x}, {"sourcePositionVariancey", &out.posVar.y}};
  for (auto& k : vecKeys) {
    r = number(k.key, v);
    if (r < 0) return false;
    if (r > 0) *k.dst = static_cast<float>(v);
  }
  struct { const char* key; int* dst; } blendKeys[] = {
      {"blendFuncSource", &out.blendSrc}, {"blendFuncDestination", &out.blendDst}};
  for (auto& k : blendKeys) {
    r = number(k.key, v);
    if (r < 0) return false;
    if (r > 0) {
      // Only whole numbers from 0 to 65535 pass, so the cast to int loses nothing. Whether the
      // number names a factor is not decided here.
      if (v < 0 || v > 0xFFFF || v != std::floor(v)) {
        error = std::string("key \"") + k.key + "\" is not a blend factor";
        return false;
      }
      *k.dst = static_cast<int>(v);
    }
  }
  // Unlike a numeric setting, a text setting whose value is of another kind is passed over without
  // an error, and the default stays.
  auto text = [&](const char* key, std::string& dst) {
    auto it = values.find(key);
    if (it != values.end() && it->second.kind == PlistValue::Kind::String) dst = it->second.text;
  };
  text("textureFileName", out.textureFileName);
  text("textureImageData", out.textureImageData);
  return true;
}

// ---- simulation -----------------------------------------------------------------------------

namespace {
constexpr float kPi = 3.14159265358979323846f;
// Stretches a draw from 0..1 to -1..1, so 0.25 becomes -0.5. Multiplied by a variance, it moves a
// base value to either side.
float m11(Random& rng) { return rng.next01() * 2.0f - 1.0f; }
float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
// Each channel has its own draw, so the hue varies as well as the brightness. The order of draws
// decides what a given seed produces, here and in emitOne.
Color4F variedColor(const Color4F& base, const Color4F& var, Random& rng) {
  Color4F c;
  c.r = clamp01(base.r + var.r * m11(rng));
  c.g = clamp01(base.g + var.g * m11(rng));
  c.b = clamp01(base.b + var.b * m11(rng));
  c.a = clamp01(base.a + var.a * m11(rng));
  return c;
}
}  // namespace

// Replaces the settings and starts from an empty pool. The storage is reserved for the full count,
// which update() does not exceed.
void ParticleSimulation::configure(const ParticleConfig& config) {
  config_ = config;
  particles_.clear();
  particles_.reserve(static_cast<size_t>(std::max(0, config_.maxParticles)));
  // This rate keeps the pool about full: 100 particles living 2 seconds make 50 a second, so new
  // ones arrive as old ones die. A rate of 0 marks the case without a lifespan, which update()
  // treats apart.
  emissionRate_ = config_.life > 0.0f ? static_cast<float>(config_.maxParticles) / config_.life : 0.0f;
  emitCounter_ = 0.0f;
  elapsed_ = 0.0f;
  active_ = config_.maxParticles > 0;
}

// Ends emission only: update() goes on moving the live particles until they die. Emission resumes
// through reset() or configure().
void ParticleSimulation::stop() {
  active_ = false;
  elapsed_ = config_.duration;
  emitCounter_ = 0.0f;
}

// Starts again with the same settings, dropping the live particles at once. The rate is left alone
// because it depends on the configuration only.
void ParticleSimulation::reset() {
  particles_.clear();
  emitCounter_ = 0.0f;
  elapsed_ = 0.0f;
  active_ = config_.maxParticles > 0;
}

// Draws one particle's start values and turns each end value into a change per second, so that
// update() merely adds delta * dt. With a life of 2 seconds, red going from 0 to 1 gets a delta of
// 0.5. The pool limit is for the caller to keep.
void ParticleSimulation::emitOne(Random& rng, const Vec2& emitterPos) {
  const ParticleConfig& c = config_;
  Particle p;
  p.timeToLive = std::max(0.0f, c.life + c.lifeVar * m11(rng));
  // The position is relative to the emitter. In radial mode update() replaces it with one computed
  // from angle and radius.
  p.pos.x = c.posVar.x * m11(rng);
  p.pos.y = c.posVar.y * m11(rng);
  const Color4F start = variedColor(c.startColor, c.startColorVar, rng);
  const Color4F end = variedColor(c.endColor, c.endColorVar, rng);
  p.color = start;
  // A particle that dies at once needs no deltas (and must not divide by zero).
  const float invLife = p.timeToLive > 0.0f ? 1.0f / p.timeToLive : 0.0f;
  p.deltaColor = Color4F((end.r - start.r) * invLife, (end.g - start.g) * invLife,
                         (end.b - start.b) * invLife, (end.a - start.a) * invLife);
  const float startSize = std::max(0.0f, c.startSize + c.startSizeVar * m11(rng));
  p.size = startSize;
  // An end size of -1 means that the particle keeps its start size. The comparison can be exact
  // because -1 has an exact float form.
  if (c.endSize == -1.0f) {
    p.deltaSize = 0.0f;
  } else {
    const float endSize = std::max(0.0f, c.endSize + c.endSizeVar * m11(rng));
    p.deltaSize = (endSize - startSize) * invLife;
  }
  const float startSpin = c.startSpin + c.startSpinVar * m11(rng);
  const float endSpin = c.endSpin + c.endSpinVar * m11(rng);
  p.rotation = startSpin;
  p.deltaRotation = (endSpin - startSpin) * invLife;
  // Remembers where the emitter stood at birth; draw() needs it to leave the particle behind when
  // the node moves.
  p.startPos = emitterPos;
  // In gravity mode this angle is the direction of flight; in radial mode it is the particle's
  // starting place on the circle.
  const float a = (c.angle + c.angleVar * m11(rng)) * kPi / 180.0f;
  if (c.mode == ParticleConfig::Mode::Gravity) {
    const float s = c.speed + c.speedVar * m11(rng);
    p.dir = Vec2(std::cos(a) * s, std::sin(a) * s);
    p.radialAccel = c.radialAccel + c.radialAccelVar * m11(rng);
    p.tangentialAccel = c.tangentialAccel + c.tangentialAccelVar * m11(rng);
  } else {
    const float startRadius = c.maxRadius + c.maxRadiusVar * m11(rng);
    const float endRadius = c.minRadius + c.minRadiusVar * m11(rng);
    p.radius = startRadius;
    // As with the end size, a `minRadius` of -1 keeps the starting radius.
    p.deltaRadius = c.minRadius == -1.0f ? 0.0f : (endRadius - startRadius) * invLife;
    p.angle = a;
    // Despite the field's name, the value is held in radians per second, matching `angle`, which
    // is in radians too.
    p.degreesPerSecond = (c.rotatePerSecond + c.rotatePerSecondVar * m11(rng)) * kPi / 180.0f;
  }
  particles_.push_back(p);
}

// Emits first and advances afterwards, so new particles take part in the same step. Emission stops
// with active_, but the second half runs regardless and lets the remaining particles play out.
void ParticleSimulation::update(float dt, Random& rng, const Vec2& emitterPos) {
  const size_t total = static_cast<size_t>(std::max(0, config_.maxParticles));
  if (active_ && total > 0) {
    if (emissionRate_ > 0.0f) {
      // Here `rate` is the time between two particles: 50 a second give 0.02 seconds.
      const float rate = 1.0f / emissionRate_;
      // Time is saved up only while there is room. Otherwise a full pool would pile up time and
      // release a burst as soon as particles died.
      if (particles_.size() < total) emitCounter_ += dt;
      // With 0.02 seconds per particle and 0.05 saved up, two are emitted and about 0.01 is
      // carried into the next step, so the average rate does not depend on the frame length.
      while (particles_.size() < total && emitCounter_ > rate) {
        emitOne(rng, emitterPos);
        emitCounter_ -= rate;
      }
    } else {
      // No lifespan: the pool is refilled at once (its particles die within the step).
      while (particles_.size() < total) emitOne(rng, emitterPos);
    }
    elapsed_ += dt;
    // A negative duration emits without end. The check follows emission, so the step that passes
    // the duration still emits its particles.
    if (config_.duration >= 0.0f && config_.duration < elapsed_) stop();
  }

  size_t i = 0;
  while (i < particles_.size()) {
    Particle& p = particles_[i];
    p.timeToLive -= dt;
    if (p.timeToLive <= 0.0f) {
      // Swap-remove; the particle moved into slot i is advanced next.
      if (i + 1 != particles_.size()) p = particles_.back();
      particles_.pop_back();
      continue;
    }
    if (config_.mode == ParticleConfig::Mode::Gravity) {
      Vec2 radial;
      // A particle exactly on the emitter has no outward direction; the zero vector stays, which
      // avoids dividing by a zero length.
      if (p.pos.x != 0.0f || p.pos.y != 0.0f) {
        const float len = p.pos.length();
        radial = Vec2(p.pos.x / len, p.pos.y / len);
      }
      // The outward direction turned by a quarter: (1, 0) becomes (0, 1).
      Vec2 tangential(-radial.y, radial.x);
      radial = radial * p.radialAccel;
      tangential = tangential * p.tangentialAccel;
      const Vec2 accel = radial + tangential + config_.gravity;
      // The velocity changes first and the position then uses the new velocity; swapping the two
      // lines would alter the paths.
      p.dir += accel * dt;
      p.pos += p.dir * dt;
    } else {
      p.angle += p.degreesPerSecond * dt;
      p.radius += p.deltaRadius * dt;
      // The minus signs put the particle opposite its angle: angle 0 with radius 10 gives (-10,
      // 0).
      p.pos.x = -std::cos(p.angle) * p.radius;
      p.pos.y = -std::sin(p.angle) * p.radius;
    }
    // Colours are not clamped here, since rounding or a last long step may carry them slightly out
    // of range; draw() clamps them when it uses them.
    p.color.r += p.deltaColor.r * dt;
    p.color.g += p.deltaColor.g * dt;
    p.color.b += p.deltaColor.b * dt;
    p.color.a += p.deltaColor.a * dt;
    p.size = std::max(0.0f, p.size + p.deltaSize * dt);
    p.rotation += p.deltaRotation * dt;
    ++i;
  }
}

// ---- the node -------------------------------------------------------------------------------

struct ParticleSystem::State {
  std::string file;
  ParticleSimulation sim;
  Texture* texture = nullptr;  // retained; null: particles drawn as plain squares
  BlendFunc blend = BlendFunc::premultiplied();
  Random fallbackRandom{1};  // used only when no engine runs (tools, some tests)
  ~State() {
    if (texture != nullptr) texture->release();
  }
};

namespace {
bool isAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::string resolveAsset(const std::string& file) {
  // Without a running engine there is no asset folder to search, so the path is used as given.
  if (isAbsolute(file) || !Engine::isStarted()) return file;
  return Engine::get().assetPath(file);
}

bool fileExists(const std::string& path) {
  // Where an asset reader covers the path, its answer is final and the file system is not tried.
  if (const AssetReader* reader = detail::packReaderFor(path)) return reader->exists(path);
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

// Reads at most `limit` bytes; false with a reason when missing, unreadable or too large.
bool readSmallFile(const std::string& path, size_t limit, std::string& out, std::string& error) {
  // readBoundedFile appends and counts what `out` already holds against the limit, so it has to
  // start empty.
  out.clear();
  return detail::readBoundedFile(path, limit, out, error);
}

// Stand-in for an embedded texture that cannot be decoded: a magenta and black checker.
Texture* makePlaceholder(const std::string& name) {
  PixelBuffer px = checkerPixels(16, 4, Color4B(255, 0, 255, 255), Color4B(0, 0, 0, 255));
  Texture* t = Texture::create(std::move(px), name);
  if (t != nullptr) t->setPlaceholder(true);
  return t;
}
}  // namespace

ParticleSystem::ParticleSystem() : state_(std::make_unique<State>()) {}
ParticleSystem::~ParticleSystem() = default;

ParticleSystem* ParticleSystem::create(const std::string& plistFile) {
  auto* ps = new (std::nothrow) ParticleSystem();
  // The null test comes first, so initWithFile is not called when the allocation failed.
  return finishCreate(ps, ps != nullptr && ps->initWithFile(plistFile));
}

bool ParticleSystem::init() { return Node::init(); }

// Fails only when the base node does. A missing or broken particle file or texture is logged and
// still gives a usable node, so one bad asset does not stop the scene from being built.
bool ParticleSystem::initWithFile(const std::string& plistFile) {
  if (!Node::init()) return false;
  State& st = *state_;
  st.file = plistFile;
  std::string xml;
  std::string error;
  ParticleConfig config;
  // Parsing runs only if reading succeeded, so `error` holds the reason of whichever step failed.
  if (!readSmallFile(resolveAsset(plistFile), kMaxParticleFileBytes, xml, error) ||
      !parseParticlePlist(xml, config, error)) {
    logError("particles \"" + plistFile + "\": " + error + "; the emitter stays empty");
    st.sim.configure(ParticleConfig());
    return true;
  }
  st.sim.configure(config);
  st.blend = particleBlend(config);

  // The named image file wins when present; the embedded image is the fallback. A named file
  // that is missing, with no embedded image, goes to the cache anyway: it logs the miss and gives
  // its placeholder.
  Texture* tex = nullptr;
  const bool named = !config.textureFileName.empty();
  const bool embedded = !config.textureImageData.empty();
  // The file is looked for only when an embedded image could stand in for it. Without a running
  // engine there is no texture cache, and an embedded image is decoded directly.
  if (named && Engine::isStarted() &&
      (!embedded || fileExists(resolveAsset(config.textureFileName)))) {
    tex = Engine::get().textures().get(config.textureFileName);
  } else if (embedded) {
    PixelBuffer pixels;
    const std::string name = named ? config.textureFileName : plistFile + "#textureImageData";
    if (decodeEmbeddedImage(config.textureImageData, pixels, error)) {
      tex = Texture::create(std::move(pixels), name);
    } else {
      logError("particles \"" + plistFile + "\": textureImageData: " + error);
      tex = makePlaceholder(name);
    }
  } else {
    logError("particles \"" + plistFile + "\": no texture named; particles drawn as squares");
  }
  // The reference taken here is the one that ~State releases, whichever branch supplied the
  // texture.
  if (tex != nullptr) tex->retain();
  st.texture = tex;
  return true;
}

void ParticleSystem::onEnter() {
  Node::onEnter();
  scheduleUpdate();
}

int ParticleSystem::getParticleCount() const { return static_cast<int>(state_->sim.particles().size()); }
int ParticleSystem::getTotalParticles() const { return state_->sim.config().maxParticles; }
bool ParticleSystem::isActive() const { return state_->sim.isActive(); }
void ParticleSystem::stopSystem() { state_->sim.stop(); }
void ParticleSystem::resetSystem() { state_->sim.reset(); }
const ParticleSimulation& ParticleSystem::simulation() const { return state_->sim; }

void ParticleSystem::update(float dt) {
  // With an engine running, the emitter draws from the shared generator; otherwise its own
  // generator, seeded with 1, repeats the same sequence on each run.
  Random& rng = Engine::isStarted() ? gm::random() : state_->fallbackRandom;
  state_->sim.update(dt, rng, getPosition());
}

// Draws each particle as a square centred on its position, tinted by the node's colour and alpha.
// It changes nothing in the simulation, so drawing twice between updates gives the same picture.
void ParticleSystem::draw(RenderContext& ctx, const Affine& toTarget, const DrawParams& params) {
  const State& st = *state_;
  const auto& particles = st.sim.particles();
  if (particles.empty() || params.alpha <= 0.0f) return;
  // Particles keep their place in the parent's space: the emitter's move since a particle was
  // born is taken back, through the inverse of the node's own scale and rotation.
  Affine linear = getNodeToParentTransform();
  // Without the translation, only scale and rotation remain; the emitter's movement is handled
  // separately through `startPos - now`.
  linear.tx = 0;
  linear.ty = 0;
  const float det = linear.a * linear.d - linear.b * linear.c;
  // A node scaled to zero in one direction covers no area, and its transform has no inverse.
  if (det == 0.0f) return;
  const Affine undo = linear.inverse();
  const Vec2 now = getPosition();
  const float nr = params.color.r / 255.0f, ng = params.color.g / 255.0f, nb = params.color.b / 255.0f;
  const Texture* tex = st.texture;
  const Rect src = tex != nullptr ? Rect(0, 0, static_cast<float>(tex->width()), static_cast<float>(tex->height()))
                                  : Rect();
  for (const Particle& p : particles) {
    const float alpha = clamp01(p.color.a) * params.alpha;
    if (alpha <= 0.0f || p.size <= 0.0f) continue;
    // If the emitter stood at (10, 0) at birth and is now at (30, 0), the offset is (-20, 0). With
    // the node scaled by 2, `undo` makes it -10, which `toTarget` doubles back to -20, so the
    // particle stays where it was born.
    const Vec2 centre = p.pos + undo.apply(p.startPos - now);
    // These start values are the cosine and sine of no rotation, so unrotated particles skip the
    // trigonometry.
    double c = 1.0, s = 0.0;
    if (p.rotation != 0.0f) {
      const double r = static_cast<double>(p.rotation) * 3.14159265358979323846 / 180.0;
      c = std::cos(r);
      s = std::sin(r);
    }
    Affine local;  // clockwise rotation about the particle's centre
    local.a = static_cast<float>(c);
    local.b = static_cast<float>(-s);
    local.c = static_cast<float>(s);
    local.d = static_cast<float>(c);
    local.tx = centre.x;
    local.ty = centre.y;
    // The particle's own rotation and placement apply first, then the node's transform; `quad` is
    // therefore centred on the origin, which makes the particle turn about its middle.
    const Affine m = local.then(toTarget);
    const float half = p.size * 0.5f;
    const Rect quad(-half, -half, p.size, p.size);
    const Color4F col(clamp01(p.color.r) * nr, clamp01(p.color.g) * ng, clamp01(p.color.b) * nb, alpha);
    if (tex != nullptr) {
      ctx.drawTexture(*tex, src, quad, m, col, st.blend);
    } else {
      ctx.fillRect(quad, m, col, st.blend);
    }
  }
}

void ParticleSystem::describe(TraceFields& fields) const {
  Node::describe(fields);
  fields.str("file", state_->file)
      .integer("particles", getParticleCount())
      .integer("total", getTotalParticles())
      .boolean("active", isActive());
}

}  // namespace gm
