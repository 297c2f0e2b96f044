// Image decoding (PNG through libpng, JPEG through libjpeg), PNG encoding, textures and the
// texture cache with its placeholder for missing or broken images.
#include "glimmora/texture.h"

#include <png.h>
#include <dirent.h>
#include <sys/stat.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "glimmora/engine.h"
#include "glimmora/log.h"

namespace gm {

namespace {

constexpr size_t kMaxImageFileBytes = 256u << 20;

bool sizeAllowed(long long w, long long h, std::string& error) {
  if (w <= 0 || h <= 0) {
    error = "image has no pixels";
    return false;
  }
  if (w > kMaxImageSide || h > kMaxImageSide || w * h > kMaxImagePixels) {
    error = "image of " + std::to_string(w) + " x " + std::to_string(h) + " pixels is too large";
    return false;
  }
  return true;
}

void premultiply(PixelBuffer& img) {
  uint8_t* p = img.rgba.data();
  const size_t n = img.rgba.size() / 4;
  for (size_t i = 0; i < n; ++i, p += 4) {
    const unsigned a = p[3];
    if (a == 255) continue;
    p[0] = static_cast<uint8_t>((p[0] * a + 127) / 255);
    p[1] = static_cast<uint8_t>((p[1] * a + 127) / 255);
    p[2] = static_cast<uint8_t>((p[2] * a + 127) / 255);
  }
}

bool decodePng(const uint8_t* data, size_t size, PixelBuffer& out, std::string& error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) {
    error = std::string("bad PNG: ") + image.message;
    png_image_free(&image);
    return false;
  }
  // Refuse absurd sizes before anything is allocated for the pixels.
  if (!sizeAllowed(image.width, image.height, error)) {
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  PixelBuffer img;
  img.resize(static_cast<int>(image.width), static_cast<int>(image.height));
  if (!png_image_finish_read(&image, nullptr, img.rgba.data(), 0, nullptr)) {
    error = std::string("bad PNG: ") + image.message;
    png_image_free(&image);
    return false;
  }
  png_image_free(&image);
  premultiply(img);
  out = std::move(img);
  return true;
}

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void jpegFail(j_common_ptr cinfo) {
  JpegError* e = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->message);
  std::longjmp(e->jump, 1);
}

// libjpeg only warns about truncated or corrupt data and fills the gap with grey; such a file
// is broken, so warnings fail the decode too.
void jpegMessage(j_common_ptr cinfo, int level) {
  if (level < 0) jpegFail(cinfo);
}

// No C++ objects with destructors live in this frame between setjmp and a possible longjmp.
bool decodeJpegInto(const uint8_t* data, size_t size, PixelBuffer& img, char* why, size_t whyLen) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegFail;
  err.mgr.emit_message = jpegMessage;
  err.message[0] = '\0';
  if (setjmp(err.jump)) {
    std::snprintf(why, whyLen, "bad JPEG: %s", err.message);
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  const long long w = cinfo.image_width, h = cinfo.image_height;
  if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide || w * h > kMaxImagePixels) {
    std::snprintf(why, whyLen, "image of %lld x %lld pixels is too large", w, h);
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(&cinfo);
  img.resize(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = img.row(static_cast<int>(cinfo.output_scanline));
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  if (cmyk) {
    // Adobe writes inverted CMYK; convert in place (4 bytes in, 4 bytes out).
    const bool inverted = cinfo.saw_Adobe_marker;
    uint8_t* p = img.rgba.data();
    for (size_t i = 0, n = img.rgba.size() / 4; i < n; ++i, p += 4) {
      unsigned c = p[0], m = p[1], y = p[2], k = p[3];
      if (!inverted) {
        c = 255 - c; m = 255 - m; y = 255 - y; k = 255 - k;
      }
      p[0] = static_cast<uint8_t>((c * k + 127) / 255);
      p[1] = static_cast<uint8_t>((m * k + 127) / 255);
      p[2] = static_cast<uint8_t>((y * k + 127) / 255);
      p[3] = 255;
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

bool decodeJpeg(const uint8_t* data, size_t size, PixelBuffer& out, std::string& error) {
  PixelBuffer img;
  char why[JMSG_LENGTH_MAX + 64];
  if (!decodeJpegInto(data, size, img, why, sizeof why)) {
    error = why;
    return false;
  }
  out = std::move(img);
  return true;
}

// Magenta and white squares.
PixelBuffer placeholderPixels() {
  return checkerPixels(64, 8, Color4B(255, 0, 255, 255), Color4B(255, 255, 255, 255));
}

bool readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  // A folder opens like a file on Linux and claims an absurd length: refuse anything irregular.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    error = "cannot open file";
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = "not a regular file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open file";
    return false;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff len = in.tellg();
  if (len < 0) {
    error = "cannot read file";
    return false;
  }
  if (static_cast<unsigned long long>(len) > kMaxImageFileBytes) {
    error = "file is too large";
    return false;
  }
  in.seekg(0, std::ios::beg);
  bytes.resize(static_cast<size_t>(len));
  if (len > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), len)) {
    error = "cannot read file";
    return false;
  }
  return true;
}

}  // namespace

PixelBuffer checkerPixels(int side, int cell, const Color4B& first, const Color4B& second) {
  PixelBuffer p;
  p.resize(side, side);
  for (int y = 0; y < side; ++y) {
    uint8_t* r = p.row(y);
    for (int x = 0; x < side; ++x) {
      const Color4B& c = ((x / cell) + (y / cell)) % 2 == 0 ? first : second;
      r[x * 4 + 0] = c.r;
      r[x * 4 + 1] = c.g;
      r[x * 4 + 2] = c.b;
      r[x * 4 + 3] = c.a;
    }
  }
  return p;
}

bool decodeImage(const uint8_t* data, size_t size, PixelBuffer& out, std::string& error) {
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (data != nullptr && size >= 8 && std::memcmp(data, kPng, 8) == 0)
    return decodePng(data, size, out, error);
  if (data != nullptr && size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
    return decodeJpeg(data, size, out, error);
  error = size == 0 ? "empty file" : "not a PNG or JPEG image";
  return false;
}

bool encodePng(const PixelBuffer& image, std::vector<uint8_t>& out) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4)
    return false;
  std::vector<uint8_t> straight(image.rgba.begin(),
                                image.rgba.begin() + static_cast<size_t>(image.width) * image.height * 4);
  for (size_t i = 0; i < straight.size(); i += 4) {
    const unsigned a = straight[i + 3];
    if (a == 255) continue;
    for (int c = 0; c < 3; ++c) {
      const unsigned v = a == 0 ? 0 : (straight[i + c] * 255u + a / 2) / a;
      straight[i + c] = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
  }
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(image.width);
  img.height = static_cast<png_uint_32>(image.height);
  img.format = PNG_FORMAT_RGBA;
  // One pass into a buffer of the largest possible size: asking for the size first would
  // compress the whole image twice.
  out.resize(PNG_IMAGE_PNG_SIZE_MAX(img));
  png_alloc_size_t size = out.size();
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, straight.data(), 0, nullptr)) {
    png_image_free(&img);
    out.clear();
    return false;
  }
  out.resize(size);
  png_image_free(&img);
  return true;
}

bool writePngFile(const PixelBuffer& image, const std::string& path, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!encodePng(image, bytes)) {
    error = "cannot encode " + std::to_string(image.width) + " x " + std::to_string(image.height) +
            " image as PNG";
    return false;
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    error = "cannot write '" + path + "': " + std::strerror(errno);
    return false;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const bool closed = std::fclose(f) == 0;
  if (!ok || !closed) {
    error = "cannot write '" + path + "'";
    return false;
  }
  return true;
}

Texture* Texture::create(PixelBuffer pixels, const std::string& name) {
  Texture* t = new (std::nothrow) Texture();
  if (t == nullptr) return nullptr;
  t->pixels_ = std::move(pixels);
  t->name_ = name;
  t->autorelease();
  return t;
}

TextureCache::~TextureCache() { clear(); }

// A missing or empty asset folder would give one line per image the game asks for: it is said
// once for the folder, and the images missing from it stay quiet.
bool TextureCache::quietMissing(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return false;  // there but unreadable: its own line
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  auto known = emptyFolders_.find(dir);
  if (known != emptyFolders_.end()) return known->second;
  bool empty = true;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
        empty = false;
        break;
      }
    }
    ::closedir(d);
  }
  emptyFolders_.emplace(dir, empty);
  if (empty) logError("asset folder '" + dir + "' is missing or empty; images show as placeholders");
  return empty;
}

Texture* TextureCache::get(const std::string& file) {
  auto it = cache_.find(file);
  if (it != cache_.end()) return it->second;
  const std::string path = Engine::isStarted() ? Engine::get().assetPath(file) : file;
  std::vector<uint8_t> bytes;
  std::string error;
  PixelBuffer pixels;
  bool ok = readFile(path, bytes, error) && decodeImage(bytes.data(), bytes.size(), pixels, error);
  Texture* t = nullptr;
  if (ok) t = Texture::create(std::move(pixels), file);
  if (t == nullptr) {
    if (ok || !quietMissing(path))
      logError("image '" + file + "': " + (ok ? std::string("out of memory") : error) +
               "; showing a placeholder");
    t = Texture::create(placeholderPixels(), file);
    if (t == nullptr) return nullptr;
    t->setPlaceholder(true);
  }
  t->retain();
  cache_.emplace(file, t);
  return t;
}

void TextureCache::clear() {
  for (auto& kv : cache_) kv.second->release();
  cache_.clear();
}

size_t TextureCache::decodedBytes() const {
  size_t n = 0;
  for (const auto& kv : cache_) n += kv.second->pixels().rgba.size();
  return n;
}

}  // namespace gm
