// Text labels: TrueType faces through FreeType with a cache of faces and rasterised glyphs,
// line layout with wrapping and alignment, and the text drawn as a coverage texture.
#include "glimmora/label.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "glimmora/engine.h"
#include "glimmora/log.h"
#include "glimmora/render.h"
#include "glimmora/trace.h"
#include "media/bounded_read.h"
#include "services/utf8.h"

namespace gm {

namespace {
// Turns UTF-8 strings into textures and draws them. Creating a label takes a font from a
// process-wide cache, and a change of text or alignment goes through relayout(), which measures
// the lines at once and marks the pixels stale. The next draw() runs rasterize(), which lays the
// text out again the same way, merges the cached glyph bitmaps into one white image and keeps it
// as a retained texture. Colour is applied while drawing, so recolouring needs no new pixels.
// Labels and laid-out lines hold plain pointers into the cache, which keeps its fonts and glyphs
// until it is destroyed itself.
constexpr size_t kMaxFontFileBytes = 32u << 20;
constexpr float kMaxFontSize = 1024.0f;
// A label's image is refused beyond this many pixels (a runaway string must not eat memory).
constexpr long long kMaxLabelPixels = 4096LL * 4096LL;

// A glyph without ink, such as a blank, keeps width and height 0 and empty coverage, while its
// advance still moves the pen.
struct Glyph {
  unsigned index = 0;
  int width = 0, height = 0;  // bitmap
  int left = 0, top = 0;      // bitmap offset from the pen on the baseline (top: upwards)
  float advance = 0.0f;
  // Holds width * height bytes, top row first with no padding between rows; 0 is no ink and 255 is
  // full ink.
  std::vector<uint8_t> coverage;
};
}  // namespace

// A face at one size with its rasterised glyphs.
struct Label::Font {
  // Must stay unchanged while the face is open, because FreeType does not copy the data of a
  // memory face. The destructor body closes the face before this member is freed.
  std::vector<uint8_t> bytes;  // FreeType reads the face from here
  FT_Face face = nullptr;
  bool kerning = false;
  float ascender = 0.0f, lineHeight = 0.0f;
  // References to mapped values survive a rehash, so a PlacedGlyph may point in here while later
  // characters are still being added.
  std::unordered_map<uint32_t, Glyph> glyphs;

  ~Font() {
    if (face != nullptr) FT_Done_Face(face);
  }

  // Rasterises a code point on first use and answers from the map afterwards. A character the font
  // lacks gets index 0, so the font's own missing-glyph shape is loaded for it.
  const Glyph& glyph(uint32_t cp) {
    auto it = glyphs.find(cp);
    if (it != glyphs.end()) return it->second;
    Glyph g;
    g.index = FT_Get_Char_Index(face, cp);
    // If loading fails, the glyph stays blank with advance 0 and is cached like that, so the load
    // is not tried again.
    if (FT_Load_Glyph(face, g.index, FT_LOAD_RENDER) == 0) {
      const FT_GlyphSlot slot = face->glyph;
      const FT_Bitmap& bm = slot->bitmap;
      // FreeType gives advances in 26.6 fixed point, 64 units to a pixel: 672 becomes 10.5 pixels.
      g.advance = static_cast<float>(slot->advance.x) / 64.0f;
      g.left = slot->bitmap_left;
      g.top = slot->bitmap_top;
      if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.width > 0 && bm.rows > 0) {
        g.width = static_cast<int>(bm.width);
        g.height = static_cast<int>(bm.rows);
        g.coverage.resize(static_cast<size_t>(g.width) * g.height);
        for (int y = 0; y < g.height; ++y) {
          // Rows are copied one at a time because pitch, the distance between rows in the FreeType
          // buffer, may differ from the width. The copy itself is needed since the next
          // FT_Load_Glyph reuses the slot.
          const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
          std::memcpy(g.coverage.data() + static_cast<size_t>(y) * g.width, src, g.width);
        }
      }
    }
    return glyphs.emplace(cp, std::move(g)).first->second;
  }
};

namespace {
// Owns the FreeType library and one Font per path and size. Successful loads are kept; failed ones
// are not, so a later get() for the same file tries it again.
class FontCache {
 public:
  // The faces must be closed before the library they belong to. Members would be destroyed only
  // after this body, so the map is emptied by hand first.
  ~FontCache() {
    fonts_.clear();
    if (library_ != nullptr) FT_Done_FreeType(library_);
  }

  // Null with a reason when the file is missing, unreadable or not a usable font.
  Label::Font* get(const std::string& path, float size, std::string& error) {
    // The same file at two sizes makes two entries, because a face carries its current size and
    // the stored bitmaps fit only that size.
    const std::string key = path + "\n" + TraceFields::number(size);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second.get();
    if (library_ == nullptr && FT_Init_FreeType(&library_) != 0) {
      library_ = nullptr;
      error = "FreeType failed to start";
      return nullptr;
    }
    // Written as a negated range test so that NaN, which fails every comparison, is refused along
    // with zero and negative sizes.
    if (!(size > 0.0f && size <= kMaxFontSize)) {
      error = "font size " + TraceFields::number(size) + " outside (0, " + TraceFields::number(kMaxFontSize) + "]";
      return nullptr;
    }
    auto font = std::make_unique<Label::Font>();
    if (!readFile(path, font->bytes, error)) return nullptr;
    if (FT_New_Memory_Face(library_, font->bytes.data(), static_cast<FT_Long>(font->bytes.size()), 0,
                           &font->face) != 0) {
      // Nulled so that ~Font() does not try to close a face that was never opened.
      font->face = nullptr;
      error = "not a font FreeType can read";
      return nullptr;
    }
    // The size goes in as 26.6 points at 72 dpi, where a point equals a pixel: size 12 becomes 768
    // and gives a 12 pixel em. A zero width means the same as the height.
    if (!FT_IS_SCALABLE(font->face) ||
        FT_Set_Char_Size(font->face, 0, static_cast<FT_F26Dot6>(std::lround(size * 64.0f)), 72, 72) != 0) {
      error = "not a scalable font";
      return nullptr;
    }
    const FT_Size_Metrics& m = font->face->size->metrics;
    font->ascender = static_cast<float>(m.ascender) / 64.0f;
    font->lineHeight = static_cast<float>(m.height) / 64.0f;
    // A font that reports no line height would stack its lines on top of each other, so the font
    // size stands in for it.
    if (font->lineHeight <= 0.0f) font->lineHeight = size;
    font->kerning = FT_HAS_KERNING(font->face);
    // The raw pointer is taken before the move; it stays good because the map owns the Font
    // through a unique_ptr and no entry is erased.
    Label::Font* raw = font.get();
    fonts_.emplace(key, std::move(font));
    return raw;
  }

  // One error line per font file, however many labels ask for it.
  bool firstFailure(const std::string& path) { return failed_.insert(path).second; }

 private:
  static bool readFile(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
    if (!detail::readBoundedFile(path, kMaxFontFileBytes, out, error)) return false;
    if (out.empty()) {
      error = "empty file";
      return false;
    }
    return true;
  }

  FT_Library library_ = nullptr;
  std::map<std::string, std::unique_ptr<Label::Font>> fonts_;
  std::set<std::string> failed_;
};

FontCache& fontCache() {
  static FontCache cache;
  return cache;
}

struct PlacedGlyph {
  const Glyph* glyph;
  float x;  // pen position on the line
};

struct Line {
  std::vector<PlacedGlyph> glyphs;
  float width = 0.0f;
};

// Returns the pen correction in pixels between two glyph indices, usually negative for pairs that
// should sit closer. Index 0 marks a missing glyph or the start of a line, and neither has a
// neighbour to kern with.
float kerningBetween(Label::Font& font, unsigned left, unsigned right) {
  if (!font.kerning || left == 0 || right == 0) return 0.0f;
  FT_Vector delta{0, 0};
  if (FT_Get_Kerning(font.face, left, right, FT_KERNING_DEFAULT, &delta) != 0) return 0.0f;
  return static_cast<float>(delta.x) / 64.0f;
}

// Breaks text into lines at '\n' and, when `wrapWidth` > 0, at the last blank that keeps a line
// inside the width (a word longer than the width is cut).
std::vector<Line> layoutLines(Label::Font& font, const std::vector<uint32_t>& text, float wrapWidth) {
  std::vector<Line> lines(1);
  std::vector<uint32_t> codes;  // of the current line, parallel to its glyphs
  // Lays one line out from its first character, so that the width and kerning are right after
  // characters have moved to another line. Kerning is added before the glyph is placed and its
  // advance after, so x is the pen position of the glyph itself.
  auto rebuild = [&](Line& line, const std::vector<uint32_t>& cps) {
    line = Line();
    unsigned prev = 0;
    for (uint32_t cp : cps) {
      const Glyph& g = font.glyph(cp);
      line.width += kerningBetween(font, prev, g.index);
      line.glyphs.push_back({&g, line.width});
      line.width += g.advance;
      prev = g.index;
    }
  };
  for (uint32_t cp : text) {
    if (cp == '\n') {
      lines.emplace_back();
      codes.clear();
      continue;
    }
    if (cp == '\r') continue;
    codes.push_back(cp);
    rebuild(lines.back(), codes);
    // With one character left there is nothing to split off, so a glyph wider than the limit stays
    // alone on its line. Without that condition the loop would produce empty lines.
    if (wrapWidth > 0.0f && lines.back().width > wrapWidth && codes.size() > 1) {
      auto blank = std::find(codes.rbegin(), codes.rend(), static_cast<uint32_t>(' '));
      std::vector<uint32_t> rest;
      std::vector<uint32_t> kept;
      // base() points one past the blank, so base() - 1 is the blank, which goes to neither line.
      // With 10 pixel characters and a width of 40, "ab cd" reaches 50 at 'd' and becomes "ab" and
      // "cd". A blank in first place is not used, as it would leave an empty line.
      if (blank != codes.rend() && blank.base() - 1 != codes.begin()) {
        kept.assign(codes.begin(), blank.base() - 1);
        rest.assign(blank.base(), codes.end());
      } else {
        // Without a usable blank only the newest character moves down: "abcde" under the same
        // limits becomes "abcd" and "e".
        kept.assign(codes.begin(), codes.end() - 1);
        rest.assign(codes.end() - 1, codes.end());
      }
      rebuild(lines.back(), kept);
      lines.emplace_back();
      codes = rest;
      rebuild(lines.back(), codes);
    }
  }
  return lines;
}

std::string& fallbackFontFile() {
  static std::string path;
  return path;
}

// Relative names go through the asset lookup only while the engine runs; absolute paths and empty
// names come back unchanged. The cache and its failure list are keyed by the resolved path.
std::string resolveFontPath(const std::string& file) {
  if (file.empty() || file[0] == '/' || !Engine::isStarted()) return file;
  return Engine::get().assetPath(file);
}
}  // namespace

Label* Label::createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                            const Size& dimensions, TextHAlignment hAlign, TextVAlignment vAlign) {
  auto* label = new (std::nothrow) Label();
  return finishCreate(label, label != nullptr && label->initWithTTF(text, fontFile, fontSize, dimensions, hAlign, vAlign));
}

Label::~Label() {
  if (rendered_ != nullptr) rendered_->release();
}

void Label::setFallbackFontFile(const std::string& path) { fallbackFontFile() = path; }
const std::string& Label::getFallbackFontFile() { return fallbackFontFile(); }

// Gives an empty label without a font, for which relayout() and rasterize() do no text work.
bool Label::init() { return initWithTTF("", "", 12.0f, Size(), TextHAlignment::Left, TextVAlignment::Top); }

bool Label::initWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                        const Size& dimensions, TextHAlignment hAlign, TextVAlignment vAlign) {
  if (!Node::init()) return false;
  setAnchorPoint(Vec2(0.5f, 0.5f));
  text_ = text;
  // Zero means that the side is free and follows the text, so negative sizes are turned into zero.
  dimensions_ = Size(std::max(0.0f, dimensions.width), std::max(0.0f, dimensions.height));
  hAlign_ = hAlign;
  vAlign_ = vAlign;
  font_ = nullptr;
  fallback_ = false;
  if (!fontFile.empty()) {
    const std::string path = resolveFontPath(fontFile);
    std::string error;
    font_ = fontCache().get(path, fontSize, error);
    if (font_ == nullptr) {
      const std::string& spare = fallbackFontFile();
      std::string spareError;
      Font* fallback = spare.empty() ? nullptr : fontCache().get(spare, fontSize, spareError);
      // Only the log line depends on this being the first failure; the fallback is looked up for
      // each label.
      if (fontCache().firstFailure(path)) {
        logError("label font \"" + fontFile + "\": " + error +
                 (fallback != nullptr ? "; drawing with the fallback font \"" + spare + "\""
                                      : std::string("; the label stays empty")));
      }
      // May still be null. The label is then created all the same and draws nothing, so a missing
      // font does not stop a scene from being built.
      font_ = fallback;
      fallback_ = fallback != nullptr;
    }
  }
  relayout();
  return true;
}

void Label::setString(const std::string& text) {
  if (text == text_) return;
  text_ = text;
  relayout();
}

// No relayout here: the texture is white coverage and draw() multiplies the colour in.
void Label::setTextColor(const Color4B& color) { textColor_ = color; }

void Label::setAlignment(TextHAlignment h, TextVAlignment v) {
  if (h == hAlign_ && v == vAlign_) return;
  hAlign_ = h;
  vAlign_ = v;
  relayout();
}

// Measures now (the content size is needed at once for layout and hit tests); the pixels are
// made when the label is first drawn after a change.
void Label::relayout() {
  rasterDirty_ = true;
  Size size = dimensions_;
  if (font_ != nullptr) {
    const std::vector<Line> lines = layoutLines(*font_, decodeUtf8(text_), dimensions_.width);
    float widest = 0.0f;
    for (const Line& l : lines) widest = std::max(widest, l.width);
    const bool empty = text_.empty();
    // Only free sides are measured, and rounded up so that the last partial pixel fits: two lines
    // of 14.4 give a height of 29. A fixed side keeps the size it was given.
    if (size.width <= 0.0f) size.width = empty ? 0.0f : std::ceil(widest);
    if (size.height <= 0.0f) size.height = empty ? 0.0f : std::ceil(font_->lineHeight * lines.size());
  }
  setContentSize(size);
}

void Label::rasterize() {
  // Cleared before the work, so a label that is too large or has no ink is not laid out and logged
  // again on each draw.
  rasterDirty_ = false;
  if (rendered_ != nullptr) rendered_->release();
  rendered_ = nullptr;
  if (font_ == nullptr || text_.empty()) return;
  const std::vector<Line> lines = layoutLines(*font_, decodeUtf8(text_), dimensions_.width);
  const Size box = getContentSize();
  const float textHeight = font_->lineHeight * static_cast<float>(lines.size());
  float top = 0.0f;  // distance of the first line's top below the box's top
  if (vAlign_ == TextVAlignment::Center) top = std::floor((box.height - textHeight) * 0.5f);
  else if (vAlign_ == TextVAlignment::Bottom) top = box.height - textHeight;

  // Glyph boxes in "down" coordinates (origin at the box's top-left, y downwards).
  struct Blit { const Glyph* g; int x, y; };
  std::vector<Blit> blits;
  // Once either side is fixed the image is exactly the box and ink outside is cut off; only a
  // fully free label lets the bounds grow.
  const bool fixed = dimensions_.width > 0.0f || dimensions_.height > 0.0f;
  int minX = 0, minY = 0;
  int maxX = static_cast<int>(std::ceil(box.width)), maxY = static_cast<int>(std::ceil(box.height));
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    float x0 = 0.0f;
    if (hAlign_ == TextHAlignment::Center) x0 = std::floor((box.width - line.width) * 0.5f);
    else if (hAlign_ == TextHAlignment::Right) x0 = std::floor(box.width - line.width);
    // Computed from the line number each time rather than by adding rounded steps, so rounding
    // errors do not build up over many lines.
    const int baseline = static_cast<int>(std::lround(top + font_->ascender + font_->lineHeight * i));
    for (const PlacedGlyph& pg : line.glyphs) {
      const Glyph& g = *pg.glyph;
      if (g.width == 0 || g.height == 0) continue;
      Blit b{&g, static_cast<int>(std::lround(x0 + pg.x)) + g.left, baseline - g.top};
      blits.push_back(b);
      if (!fixed) {
        // A free label shows ink that reaches past its box (overhangs, descenders).
        minX = std::min(minX, b.x);
        minY = std::min(minY, b.y);
        maxX = std::max(maxX, b.x + g.width);
        maxY = std::max(maxY, b.y + g.height);
      }
    }
  }
  const long long w = maxX - minX, h = maxY - minY;
  // Text of nothing but blanks has a size but no ink; it ends here without a texture.
  if (w <= 0 || h <= 0 || blits.empty()) return;
  if (w > kMaxImageSide || h > kMaxImageSide || w * h > kMaxLabelPixels) {
    logError("label text too large to draw (" + std::to_string(w) + " x " + std::to_string(h) + " pixels)");
    return;
  }
  PixelBuffer px;
  px.resize(static_cast<int>(w), static_cast<int>(h));
  for (const Blit& b : blits) {
    for (int gy = 0; gy < b.g->height; ++gy) {
      // Subtracting minY moves the topmost ink to row 0: if a glyph starts at -3, minY is -3 and
      // its first row lands on row 0.
      const int y = b.y + gy - minY;
      if (y < 0 || y >= h) continue;
      uint8_t* row = px.row(y);
      const uint8_t* cov = b.g->coverage.data() + static_cast<size_t>(gy) * b.g->width;
      for (int gx = 0; gx < b.g->width; ++gx) {
        const int x = b.x + gx - minX;
        if (x < 0 || x >= w || cov[gx] == 0) continue;
        // Overlapping glyphs keep the stronger coverage; white, premultiplied.
        uint8_t* p = row + x * 4;
        const uint8_t c = std::max(p[3], cov[gx]);
        p[0] = p[1] = p[2] = p[3] = c;
      }
    }
  }
  rendered_ = Texture::create(std::move(px), "label:" + text_);
  // This reference belongs to the label and is given back by the next rasterize() or the
  // destructor.
  if (rendered_ != nullptr) rendered_->retain();
  // Node space is y-up: the image's top row sits at box.height - minY.
  imageRect_ = Rect(static_cast<float>(minX), box.height - static_cast<float>(maxY), static_cast<float>(w),
                    static_cast<float>(h));
}

void Label::draw(RenderContext& ctx, const Affine& toTarget, const DrawParams& params) {
  if (rasterDirty_) rasterize();
  if (rendered_ == nullptr || params.alpha <= 0.0f || textColor_.a == 0) return;
  // Text colour and inherited node colour are both 0..255 and multiply as fractions: 128 under a
  // node colour of 255 gives about 0.5. The node alpha is used as the fraction it already is.
  const Color4F modulate(textColor_.r / 255.0f * params.color.r / 255.0f,
                         textColor_.g / 255.0f * params.color.g / 255.0f,
                         textColor_.b / 255.0f * params.color.b / 255.0f,
                         textColor_.a / 255.0f * params.alpha);
  ctx.drawTexture(*rendered_, Rect(0, 0, static_cast<float>(rendered_->width()), static_cast<float>(rendered_->height())),
                  imageRect_, toTarget, modulate, BlendFunc::premultiplied());
}

void Label::describe(TraceFields& fields) const {
  Node::describe(fields);
  fields.str("text", text_);
}

}  // namespace gm
