// Text label drawn with a TrueType font through FreeType.
#pragma once

#include <string>

#include "glimmora/node.h"
#include "glimmora/texture.h"

namespace gm {

enum class TextHAlignment { Left, Center, Right };
enum class TextVAlignment { Top, Center, Bottom };

class Label : public Node {
 public:
  // `dimensions` 0 x 0 means the label sizes itself to its text. A missing or broken font logs
  // one error line and leaves an empty (but valid) label.
  static Label* createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                              const Size& dimensions = Size(),
                              TextHAlignment hAlign = TextHAlignment::Left,
                              TextVAlignment vAlign = TextVAlignment::Top);
  bool init() override;

  // A font file (full path) to use when a label's own font is missing or broken; the platform
  // sets it to a font the system is known to have. Empty (the default): such labels stay empty.
  static void setFallbackFontFile(const std::string& path);
  static const std::string& getFallbackFontFile();

  // True when the label draws with the fallback font because its own could not be used.
  bool usesFallbackFont() const { return fallback_; }

  void setString(const std::string& text);
  const std::string& getString() const { return text_; }
  void setTextColor(const Color4B& color);
  const Color4B& getTextColor() const { return textColor_; }
  void setAlignment(TextHAlignment h, TextVAlignment v);

  void draw(RenderContext& ctx, const Affine& toTarget, const DrawParams& params) override;
  const char* getTypeName() const override { return "Label"; }
  void describe(TraceFields& fields) const override;

  struct Font;  // a face at one size with its glyphs (engine-private, cached process-wide)

 protected:
  Label() = default;
  ~Label() override;
  bool initWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                   const Size& dimensions, TextHAlignment hAlign, TextVAlignment vAlign);

 private:
  void relayout();
  void rasterize();
  std::string text_;
  Size dimensions_;
  TextHAlignment hAlign_ = TextHAlignment::Left;
  TextVAlignment vAlign_ = TextVAlignment::Top;
  Color4B textColor_ = Color4B(255, 255, 255, 255);
  Texture* rendered_ = nullptr;  // retained; the text as a coverage image
  Rect imageRect_;               // where that image goes, in node space
  bool rasterDirty_ = true;
  Font* font_ = nullptr;         // not owned (the cache keeps faces); null: no usable font
  bool fallback_ = false;
};

}  // namespace gm
