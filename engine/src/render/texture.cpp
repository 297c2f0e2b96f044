// Textures and the texture cache with its placeholder for missing or broken images; the
// codecs themselves live in media/.
#include "glimmora/texture.h"

#include <dirent.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "glimmora/engine.h"
#include "glimmora/log.h"
#include "media/bounded_read.h"
#include "media/image_codecs.h"
#include "media/image_pool.h"

namespace gm {

namespace {

// Loads image files into textures shared by file name. TextureCache::get() reads the whole file
// and checks its layout; a sound image is returned at once with only its size, while a pool
// decodes the pixels, and anything else is decoded on the spot or replaced by a checkered
// placeholder. finishDecode() later moves the pool's pixels into the texture. The cache holds one
// reference to each texture, and pending decodes must be settled before those references or the
// pool go away.
constexpr size_t kMaxImageFileBytes = 256u << 20;

PixelBuffer checker(int w, int h, int cell, const Color4B& first, const Color4B& second) {
  PixelBuffer p;
  p.resize(w, h);
  for (int y = 0; y < h; ++y) {
    uint8_t* r = p.row(y);
    for (int x = 0; x < w; ++x) {
      // Cell column plus cell row, even or odd, picks the color. With cell 8, pixel (7, 0) gives 0
      // + 0 and takes the first, (8, 0) gives 1 and the second, (8, 8) gives 2 and the first
      // again. A cell of 0 would divide by zero.
      const Color4B& c = ((x / cell) + (y / cell)) % 2 == 0 ? first : second;
      r[x * 4 + 0] = c.r;
      r[x * 4 + 1] = c.g;
      r[x * 4 + 2] = c.b;
      r[x * 4 + 3] = c.a;
    }
  }
  return p;
}

// Magenta and white squares; 64 x 64 unless the image's size was handed out already.
PixelBuffer placeholderPixels(int w = 64, int h = 64) {
  return checker(w, h, 8, Color4B(255, 0, 255, 255), Color4B(255, 255, 255, 255));
}

// While set, PNG files go to the reference decoder and get() bypasses the pool. Textures already
// cached are not decoded again.
std::atomic<bool> referenceDecoding{false};

bool readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  if (const AssetReader* reader = detail::packReaderFor(path)) {
    return reader->read(path, kMaxImageFileBytes, bytes, error);
  }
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
  return checker(side, side, cell, first, second);
}

void detail::setReferenceDecoding(bool on) { referenceDecoding = on; }

// The format is chosen by the leading bytes, not by the file's extension.
bool decodeImage(const uint8_t* data, size_t size, PixelBuffer& out, std::string& error) {
  if (detail::isPngSignature(data, size))
    return referenceDecoding ? detail::decodePngReference(data, size, out, error)
                             : detail::decodePng(data, size, out, error);
  if (detail::isJpegSignature(data, size)) return detail::decodeJpeg(data, size, out, error);
  error = size == 0 ? "empty file" : "not a PNG or JPEG image";
  return false;
}

bool writePngFile(const PixelBuffer& image, const std::string& path, std::string& error) {
  std::vector<uint8_t> bytes;
  // Encoding comes before fopen(), which truncates: an image that cannot be encoded leaves an
  // existing file as it was.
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
  // Buffered data may reach the disk only here, so a full disk can show up as a failed close. The
  // file is closed even after a short write.
  const bool closed = std::fclose(f) == 0;
  if (!ok || !closed) {
    error = "cannot write '" + path + "'";
    return false;
  }
  return true;
}

// The result is autoreleased; a caller that keeps it must retain it.
Texture* Texture::create(PixelBuffer pixels, const std::string& name) {
  Texture* t = new (std::nothrow) Texture();
  if (t == nullptr) return nullptr;
  t->pixels_ = std::move(pixels);
  t->name_ = name;
  t->autorelease();
  return t;
}

Texture* Texture::createCanvas(int width, int height, const std::string& name) {
  PixelBuffer pixels;
  pixels.resize(width, height);
  Texture* t = create(std::move(pixels), name);
  if (t != nullptr) t->canvas_ = true;
  return t;
}

void Texture::finishDecode() const {
  // Needs a pending job. The local pointer keeps the job alive through the wait and the move of
  // its pixels below.
  std::shared_ptr<detail::ImageJob> job = std::move(pending_);
  pending_.reset();
  job->pool->wait(*job);
  Texture* self = const_cast<Texture*>(this);
  // pixels_ holds only the size read from the header so far. Callers may have used it already, so
  // pixels of another size are turned down.
  if (job->ok && job->pixels.width == pixels_.width && job->pixels.height == pixels_.height) {
    self->pixels_ = std::move(job->pixels);
    return;
  }
  // Damage the chunk walk could not see: the stand-in keeps the size already handed out.
  logError("image '" + name_ + "': " + (job->ok ? std::string("size differs from its header") : job->error) +
           "; showing a placeholder");
  self->pixels_ = placeholderPixels(pixels_.width, pixels_.height);
  self->placeholder_ = true;
}

TextureCache::TextureCache() = default;

TextureCache::~TextureCache() {
  // Comes before the pool goes, since settling waits for decodes that run on it.
  clear();
  pool_.reset();  // joins its threads
}

// A missing or empty asset folder would give one line per image the game asks for: it is said
// once for the folder, and the images missing from it stay quiet.
bool TextureCache::quietMissing(const std::string& path) {
  if (detail::packReaderFor(path)) return false;  // no folder to look at: each miss says so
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
  bool ok = readFile(path, bytes, error);
  Texture* t = nullptr;
  if (ok && !referenceDecoding) {
    // A sound file goes to the pool; its size is known now, its pixels by the end of the frame.
    detail::ImageLayout layout;
    if (detail::isPngSignature(bytes.data(), bytes.size())) layout = detail::inspectPng(bytes.data(), bytes.size());
    if (detail::isJpegSignature(bytes.data(), bytes.size())) layout = detail::inspectJpeg(bytes.data(), bytes.size());
    if (layout.sound) {
      PixelBuffer sized;
      sized.width = layout.width;
      sized.height = layout.height;
      t = Texture::create(std::move(sized), file);
      if (t != nullptr) {
        if (!pool_) pool_ = std::make_unique<detail::ImagePool>(detail::ImagePool::defaultWorkers());
        t->pending_ = pool_->submit(std::move(bytes));
        t->retain();
        cache_.emplace(file, t);
        pending_.push_back(t);
        return t;
      }
    }
  }
  ok = ok && decodeImage(bytes.data(), bytes.size(), pixels, error);
  if (ok) t = Texture::create(std::move(pixels), file);
  if (t == nullptr) {
    if (ok || !quietMissing(path)) {
      // The images asked for before this one say their damage first, as decoding each in turn
      // would: the frame waits for them here rather than at its end, on this rare path only.
      settle();
      logError("image '" + file + "': " + (ok ? std::string("out of memory") : error) +
               "; showing a placeholder");
    }
    t = Texture::create(placeholderPixels(), file);
    if (t == nullptr) return nullptr;
    t->setPlaceholder(true);
  }
  t->retain();
  cache_.emplace(file, t);
  return t;
}

void TextureCache::settle() {
  for (Texture* t : pending_) t->settle();
  pending_.clear();
}

int TextureCache::decodeThreads() const { return pool_ ? pool_->threadsStarted() : 0; }

void TextureCache::clear() {
  settle();  // nothing may wait on the pool once the cache lets go
  // Drops only the cache's own references; textures retained elsewhere live on.
  for (auto& kv : cache_) kv.second->release();
  cache_.clear();
}

// Placeholders count too, but canvases do not, as createCanvas() bypasses the cache.
size_t TextureCache::decodedBytes() const {
  size_t n = 0;
  for (const auto& kv : cache_) n += kv.second->pixels().rgba.size();
  return n;
}

}  // namespace gm
