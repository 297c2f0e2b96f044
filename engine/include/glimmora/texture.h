// Textures (decoded images, premultiplied RGBA8) and the texture cache by file name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "glimmora/math.h"
#include "glimmora/ref.h"

namespace gm {

namespace detail {
class ImagePool;
struct ImageJob;
}  // namespace detail

// A W x H pixel buffer, premultiplied RGBA8, rows from the top.
struct PixelBuffer {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
  void resize(int w, int h) { width = w; height = h; rgba.assign(static_cast<size_t>(w) * h * 4, 0); }
  uint8_t* row(int y) { return rgba.data() + static_cast<size_t>(y) * width * 4; }
  const uint8_t* row(int y) const { return rgba.data() + static_cast<size_t>(y) * width * 4; }
};

// Largest image the loader accepts; larger claimed sizes are refused before any allocation.
constexpr int kMaxImageSide = 8192;
constexpr long long kMaxImagePixels = 4096LL * 4096LL;

// Decodes PNG or JPEG bytes (detected by signature) into premultiplied RGBA8. On failure
// returns false with a one-line reason in `error`.
bool decodeImage(const uint8_t* data, size_t size, PixelBuffer& out, std::string& error);
// Encodes a buffer as PNG (un-premultiplying); deterministic bytes.
bool encodePng(const PixelBuffer& image, std::vector<uint8_t>& out);
bool writePngFile(const PixelBuffer& image, const std::string& path, std::string& error);
// A `side` x `side` checker of `cell`-pixel squares, `first` in the top-left one (opaque colours:
// premultiplied as given). Stand-in images are drawn so, impossible to mistake for game art.
PixelBuffer checkerPixels(int side, int cell, const Color4B& first, const Color4B& second);

// What a renderer backend made of a texture (a GPU texture and its upload state); the texture
// owns it, and the backend that made it is the only one that reads it.
class TextureResource {
 public:
  virtual ~TextureResource() = default;
};

class Texture : public Ref {
 public:
  static Texture* create(PixelBuffer pixels, const std::string& name);
  // A canvas: its content comes from drawing into it (render textures), not from pixels(). The
  // CPU backend draws into pixels(); a GPU backend keeps the content on the GPU and fills
  // pixels() only when asked (a context loss, a read-back).
  static Texture* createCanvas(int width, int height, const std::string& name);
  bool isCanvas() const { return canvas_; }
  int width() const { return pixels_.width; }
  int height() const { return pixels_.height; }
  Size size() const { return Size(static_cast<float>(pixels_.width), static_cast<float>(pixels_.height)); }
  // Pixels still being decoded on the image pool are waited for here.
  const PixelBuffer& pixels() const { settle(); return pixels_; }
  // Writable pixels; bump version() after changing them, so that backends upload them again.
  PixelBuffer& mutablePixels() { settle(); return pixels_; }
  unsigned version() const { return version_; }
  void touch() { ++version_; }
  // The file name it was loaded from (or a made-up name for generated textures).
  const std::string& name() const { return name_; }
  // True for the stand-in of a missing or undecodable image.
  bool isPlaceholder() const { settle(); return placeholder_; }
  void setPlaceholder(bool p) { placeholder_ = p; }
  // Backend side: what the renderer made of this texture (null until it first draws it).
  TextureResource* backendResource() const { return resource_.get(); }
  void setBackendResource(std::unique_ptr<TextureResource> r) const { resource_ = std::move(r); }

 protected:
  Texture() = default;

 private:
  PixelBuffer pixels_;
  std::string name_;
  unsigned version_ = 0;
  bool placeholder_ = false;
  bool canvas_ = false;
  mutable std::unique_ptr<TextureResource> resource_;

  // Decoding on the image pool: the size is the file header's until the pixels arrive.
  friend class TextureCache;
  void settle() const {
    if (pending_) finishDecode();
  }
  void finishDecode() const;
  mutable std::shared_ptr<detail::ImageJob> pending_;
};

// Loads images from the asset folder once and keeps them by file name. A missing or broken file
// gives a clearly visible placeholder texture (and one error line per file), never null. Files
// whose structure checks out (PNG chunks and checksums, JPEG headers) are decoded on a small
// worker pool: the texture has its size at once and its pixels when first looked at, or at the
// latest when settle() runs (the director calls it at the end of every frame's update).
class TextureCache {
 public:
  TextureCache();
  ~TextureCache();
  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;

  Texture* get(const std::string& file);
  bool has(const std::string& file) const { return cache_.count(file) != 0; }
  void clear();
  // Total decoded bytes held (for memory figures).
  size_t decodedBytes() const;
  // Waits for every image still decoding, in the order they were asked for (so that error lines
  // come out in a fixed order).
  void settle();
  // Worker threads the pool has started so far (none until something is decoded on it).
  int decodeThreads() const;

 private:
  bool quietMissing(const std::string& path);
  std::unique_ptr<detail::ImagePool> pool_;
  std::vector<Texture*> pending_;  // retained by cache_ as well
  std::unordered_map<std::string, Texture*> cache_;
  std::unordered_map<std::string, bool> emptyFolders_;  // folder -> missing or empty
};

}  // namespace gm
