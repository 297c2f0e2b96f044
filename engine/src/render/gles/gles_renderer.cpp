// The OpenGL ES 2.0 backend: textures uploaded once (again when their version changes), canvases
// as framebuffer objects, quads batched while texture, blend, clip and target stay the same,
// and canvas content kept across a context loss.
#include <GLES2/gl2.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "glimmora/log.h"
#include "glimmora/render.h"
#include "glimmora/render_gles.h"
#include "render/clip_box.h"
#include "render/colour_steps.h"
#include "render/quad_corners.h"
#include "render/gles/gles_programs.h"

namespace gm {
namespace {

using detail::to256;
using detail::to8;

using gles::Attribute;

// What texture resources share with the backend that made them; they can outlive it.
struct Device;

// A GL texture, with a framebuffer object once something draws into it.
class GlTexture final : public TextureResource {
 public:
  GlTexture(std::shared_ptr<Device> device, Texture* owner);
  ~GlTexture() override;
  void releaseNames();  // the context is current (or gone: then the names are simply forgotten)

  std::shared_ptr<Device> device;
  Texture* owner;  // null for the backend's own surfaces
  GLuint tex = 0, fbo = 0;
  int width = 0, height = 0;
  unsigned version = 0;  // of the owner's pixels last uploaded
  bool toldTooLarge = false;  // its one line about the GPU's size limit is out
  bool refused = false;       // cannot be drawn at all (a canvas over the limit): not tried again
  // A canvas whose CPU copy (its owner's pixels) is not its content: drawn into since the copy
  // was made, or the copy let go.
  bool dirty = false;
};

struct Device {
  bool live = true;  // GL names are valid: the backend exists and its context is current
  std::unordered_set<GlTexture*> textures;
  // Called before a texture's GL names are deleted: a batch still sampling it is drawn, and a
  // batch drawing into its framebuffer is dropped (its target is going, and the name may come
  // back for another canvas).
  std::function<void(GLuint tex, GLuint fbo)> beforeDelete;
};

GlTexture::GlTexture(std::shared_ptr<Device> d, Texture* o) : device(std::move(d)), owner(o) {
  device->textures.insert(this);
}

GlTexture::~GlTexture() {
  releaseNames();
  device->textures.erase(this);
}

void GlTexture::releaseNames() {
  if (device->live) {
    if ((tex != 0 || fbo != 0) && device->beforeDelete) device->beforeDelete(tex, fbo);
    if (fbo != 0) glDeleteFramebuffers(1, &fbo);
    if (tex != 0) glDeleteTextures(1, &tex);
  }
  fbo = 0;
  tex = 0;
}

// Where a draw lands: a framebuffer and the target's box in it.
struct Surface {
  GLuint fbo = 0;
  int x = 0, y = 0, width = 0, height = 0;
  // Framebuffer objects store the target's top row first (as pixel buffers and textures do),
  // so that canvases sample the right way up; the default framebuffer keeps GL's bottom-up rows.
  bool topRowFirst = true;
  bool operator==(const Surface& o) const {
    return fbo == o.fbo && x == o.x && y == o.y && width == o.width && height == o.height &&
           topRowFirst == o.topRowFirst;
  }
};

using detail::ClipBox;

struct Vertex {
  float x, y;             // target pixels, y up
  float u, v;             // texture coordinates, v from the top row
  float u0, v0, u1, v1;   // texel-centre clamp of the source rectangle
  float r, g, b, a;       // premultiplied modulation (fills: the straight colour)
};

struct BatchKey {
  Surface surface;
  GLuint texture = 0;
  GLenum src = GL_ONE, dst = GL_ONE_MINUS_SRC_ALPHA;
  ClipBox clip;
  bool operator==(const BatchKey& o) const {
    return surface == o.surface && texture == o.texture && src == o.src && dst == o.dst &&
           clip.x0 == o.clip.x0 && clip.y0 == o.clip.y0 && clip.x1 == o.clip.x1 && clip.y1 == o.clip.y1;
  }
};

constexpr int kMaxQuads = 16384;  // 16-bit indices: four vertices a quad

using detail::kCornerS;
using detail::kCornerT;

// The corners of `quad` (node space) in target pixels, snapped as the CPU reference snaps them
// (render/quad_corners.h), and where each snapped corner lies in the quad as (s, t): the texture
// goes on exactly as the unsnapped quad would carry it, only the covered pixels follow the grid.
void placeCorners(const Rect& quad, const Affine& m, Vertex (&v)[4], double (&s)[4], double (&t)[4]) {
  int64_t gx[4], gy[4];
  detail::snappedCorners(quad, m, gx, gy);
  const double det = static_cast<double>(m.a) * m.d - static_cast<double>(m.b) * m.c;
  for (int k = 0; k < 4; ++k) {
    const double x = static_cast<double>(gx[k]) / detail::kSubpixels, y = static_cast<double>(gy[k]) / detail::kSubpixels;
    v[k].x = static_cast<float>(x);
    v[k].y = static_cast<float>(y);
    s[k] = kCornerS[k];
    t[k] = kCornerT[k];
    if (std::fabs(det) > 1e-12) {
      const double px = x - m.tx, py = y - m.ty;
      s[k] = ((m.d * px - m.c * py) / det - quad.origin.x) / quad.size.width;
      t[k] = ((m.a * py - m.b * px) / det - quad.origin.y) / quad.size.height;
    }
  }
}

bool finite(double v) { return std::isfinite(v) && std::fabs(v) < 1e7; }

// Whether an all-zero source leaves the destination as it is (such draws are skipped, as the
// CPU reference skips them).
bool zeroSourceIsNoop(const BlendFunc& f) {
  using F = BlendFactor;
  return f.dst == F::One || f.dst == F::OneMinusSrcAlpha || f.dst == F::OneMinusSrcColor;
}

class GlesBackend;

class GlesContext final : public RenderContext {
 public:
  GlesContext(GlesBackend& be, const Surface& surface, PixelBuffer* buffer)
      : be_(be), surface_(surface), buffer_(buffer) {
    ClipBox all;
    all.x1 = surface.width;
    all.y1 = surface.height;
    clips_.push_back(all);
  }
  void drawTexture(const Texture& texture, const Rect& src, const Rect& quad, const Affine& toTarget,
                   const Color4F& modulate, BlendFunc blend) override;
  void fillRect(const Rect& quad, const Affine& toTarget, const Color4F& color, BlendFunc blend) override;
  void pushClip(const Rect& rect, const Affine& toTarget) override;
  void popClip() override {
    if (clips_.size() > 1) clips_.pop_back();
  }
  int targetWidth() const override { return surface_.width; }
  int targetHeight() const override { return surface_.height; }

  const Surface& surface() const { return surface_; }
  PixelBuffer* buffer() const { return buffer_; }

 private:
  GlesBackend& be_;
  Surface surface_;
  PixelBuffer* buffer_;  // a caller's buffer drawn through the scratch surface
  std::vector<ClipBox> clips_;
};

// Time spent inside the backend's calls; nested calls count once.
class SubmitTimer {
 public:
  SubmitTimer(RenderStats& stats, int& depth) : stats_(stats), depth_(depth) {
    if (depth_++ == 0) start_ = std::chrono::steady_clock::now();
  }
  ~SubmitTimer() {
    if (--depth_ == 0)
      stats_.submitSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  RenderStats& stats_;
  int& depth_;
  std::chrono::steady_clock::time_point start_;
};

// Time inside the GPU driver's calls (part of the submission time).
class DriverTimer {
 public:
  explicit DriverTimer(RenderStats& stats) : stats_(stats), start_(std::chrono::steady_clock::now()) {}
  ~DriverTimer() {
    stats_.driverSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  RenderStats& stats_;
  std::chrono::steady_clock::time_point start_;
};

class GlesBackend final : public RenderBackend {
 public:
  explicit GlesBackend(const GlesOptions& options) : options_(options) {
    device_->beforeDelete = [this](GLuint tex, GLuint fbo) { forgetNames(tex, fbo); };
  }
  ~GlesBackend() override {
    dropGpuObjects();
    device_->live = false;
    device_->beforeDelete = nullptr;
  }

  bool init(std::string& error);
  const char* name() const override { return "gles"; }

  RenderContext& begin(const RenderTarget& target) override;
  void end() override;
  void clear(const RenderTarget& target, const Color4F& color) override;
  void radialWipe(const RenderTarget& target, const RenderTarget& outgoing, float progress) override;
  void makeOpaque(const RenderTarget& target) override;
  bool readPixels(const RenderTarget& target, PixelBuffer& out) override;
  void releaseContext() override;
  bool restoreContext(std::string& error) override;
  void keepCanvases() override;
  void forgetContext() override;
  void endFrame() override;

  // From the contexts.
  void quad(const Surface& surface, const ClipBox& clip, GLuint texture, BlendFunc blend, const Vertex (&v)[4]);
  // The texture's GL name, uploaded or re-uploaded as needed; 0 when it cannot be drawn.
  GLuint textureFor(const Texture& texture);
  GLuint whiteTexture() const { return white_; }
  // A copy of the w x h texels from (x, y) (rows from the top) of the canvas `s` that is being
  // drawn into, for a draw that samples it; what waits to be drawn goes first. 0 on failure.
  GLuint copyOfCanvas(const Surface& s, int x, int y, int w, int h);
  RenderStats& mutableStats() { return stats_; }
  int& timerDepth() { return timerDepth_; }

 private:
  bool buildGpuObjects(std::string& error);
  void dropGpuObjects();
  void flush();
  // A texture's names are about to be deleted.
  void forgetNames(GLuint tex, GLuint fbo);
  void bindSurface(const Surface& s);
  void setScissor(const Surface& s, const ClipBox& c);
  void projection(const Surface& s, GLint uniform);
  GlTexture* resourceOf(const Texture& texture);
  bool upload(GlTexture& res, const PixelBuffer& pixels, bool sameSize);
  bool ensureFramebuffer(GlTexture& res);
  bool ensureSurface(std::unique_ptr<GlTexture>& res, int w, int h);
  // A canvas target is about to be drawn into: its CPU copy is no longer its content.
  void drawingInto(const RenderTarget& target);
  // Reads every dirty canvas back into its owner's pixels (the context is current).
  void readBackCanvases();
  // The surface a target names; a caller's buffer is copied into the scratch surface first when
  // `loadBuffer` is set. False when the target cannot be drawn into.
  bool surfaceOf(const RenderTarget& target, Surface& out, bool loadBuffer);
  bool readSurface(const Surface& s, PixelBuffer& out);
  void writeBackBuffer(const Surface& s, PixelBuffer& buffer) { readSurface(s, buffer); }

  GlesOptions options_;
  std::shared_ptr<Device> device_ = std::make_shared<Device>();
  gles::QuadProgram quadProgram_;
  gles::WipeProgram wipeProgram_;
  GLuint vbo_ = 0, ibo_ = 0, white_ = 0;
  GLint maxTextureSize_ = 2048;
  std::unique_ptr<GlTexture> windowSurface_, scratch_, selfCopy_;
  std::vector<std::unique_ptr<GlesContext>> stack_;

  std::vector<Vertex> vertices_;
  BatchKey batch_;       // of the vertices waiting
  BatchKey lastDraw_;    // of the last quad drawn (batch runs are counted against it)
  bool anyDraw_ = false;
  // GL state as last set, so that flushes only change what differs.
  Surface boundSurface_;
  bool surfaceBound_ = false;
  int timerDepth_ = 0;
  unsigned long long frames_ = 0;  // drawn (endFrame)
};

// ---- contexts ---------------------------------------------------------------------------------

void GlesContext::drawTexture(const Texture& texture, const Rect& src, const Rect& quad,
                              const Affine& toTarget, const Color4F& modulate, BlendFunc blend) {
  SubmitTimer timer(be_.mutableStats(), be_.timerDepth());
  const ClipBox& clip = clips_.back();
  if (clip.x0 >= clip.x1 || clip.y0 >= clip.y1) return;
  const PixelBuffer& pb = texture.pixels();
  const int tw = texture.width(), th = texture.height();
  if (tw <= 0 || th <= 0) return;
  if (!texture.isCanvas() && pb.rgba.size() < static_cast<size_t>(tw) * th * 4) return;
  const int ma = to256(modulate.a);
  if (ma == 0 && zeroSourceIsNoop(blend)) return;
  const double vals[] = {toTarget.a, toTarget.b, toTarget.c, toTarget.d, toTarget.tx, toTarget.ty,
                         quad.origin.x, quad.origin.y, quad.size.width, quad.size.height,
                         src.origin.x, src.origin.y, src.size.width, src.size.height};
  for (double v : vals)
    if (!finite(v)) return;
  if (quad.size.width == 0.0f || quad.size.height == 0.0f || src.size.width == 0.0f ||
      src.size.height == 0.0f)
    return;
  if (std::fabs(static_cast<double>(toTarget.a) * toTarget.d - static_cast<double>(toTarget.b) * toTarget.c) < 1e-12)
    return;
  // Sampling stays inside the source rectangle's texels (an atlas would otherwise bleed).
  const double sx0 = std::min(src.minX(), src.maxX()), sx1 = std::max(src.minX(), src.maxX());
  const double sy0 = std::min(src.minY(), src.maxY()), sy1 = std::max(src.minY(), src.maxY());
  const int ix0 = std::max(0, static_cast<int>(std::floor(sx0)));
  const int ix1 = std::min(tw - 1, static_cast<int>(std::ceil(sx1)) - 1);
  const int iy0 = std::max(0, static_cast<int>(std::floor(sy0)));
  const int iy1 = std::min(th - 1, static_cast<int>(std::ceil(sy1)) - 1);
  if (ix0 > ix1 || iy0 > iy1) return;
  // A canvas drawn into itself samples a copy of the texels it reads, taken just before (a
  // framebuffer cannot be read while it is drawn into); its coordinates are the copy's.
  const auto* res = texture.isCanvas() ? dynamic_cast<const GlTexture*>(texture.backendResource()) : nullptr;
  const bool intoItself = res != nullptr && res->fbo != 0 && res->fbo == surface_.fbo;
  const int ox = intoItself ? ix0 : 0, oy = intoItself ? iy0 : 0;
  const int cw = intoItself ? ix1 - ix0 + 1 : tw, ch = intoItself ? iy1 - iy0 + 1 : th;
  const GLuint name = intoItself ? be_.copyOfCanvas(surface_, ix0, iy0, cw, ch) : be_.textureFor(texture);
  if (name == 0) return;

  // The modulation as the CPU reference quantises it: 1/256 steps, rgb scaled by alpha.
  const float a = static_cast<float>(ma) / 256.0f;
  const float mod[4] = {to256(std::clamp(modulate.r, 0.0f, 1.0f) * a) / 256.0f,
                        to256(std::clamp(modulate.g, 0.0f, 1.0f) * a) / 256.0f,
                        to256(std::clamp(modulate.b, 0.0f, 1.0f) * a) / 256.0f, a};
  const float cu0 = (ix0 - ox + 0.5f) / cw, cu1 = (ix1 - ox + 0.5f) / cw;
  const float cv0 = (iy0 - oy + 0.5f) / ch, cv1 = (iy1 - oy + 0.5f) / ch;
  Vertex v[4];
  double cs[4], ct[4];
  placeCorners(quad, toTarget, v, cs, ct);
  for (int k = 0; k < 4; ++k) {
    v[k].u = static_cast<float>((src.origin.x + src.size.width * cs[k] - ox) / cw);
    v[k].v = static_cast<float>((src.origin.y + src.size.height * (1.0 - ct[k]) - oy) / ch);
    v[k].u0 = cu0;
    v[k].v0 = cv0;
    v[k].u1 = cu1;
    v[k].v1 = cv1;
    v[k].r = mod[0];
    v[k].g = mod[1];
    v[k].b = mod[2];
    v[k].a = mod[3];
  }
  be_.quad(surface_, clip, name, blend, v);
}

void GlesContext::fillRect(const Rect& quad, const Affine& toTarget, const Color4F& color, BlendFunc blend) {
  SubmitTimer timer(be_.mutableStats(), be_.timerDepth());
  const ClipBox& clip = clips_.back();
  if (clip.x0 >= clip.x1 || clip.y0 >= clip.y1) return;
  const int c[4] = {to8(color.r), to8(color.g), to8(color.b), to8(color.a)};
  if (c[0] == 0 && c[1] == 0 && c[2] == 0 && c[3] == 0 && zeroSourceIsNoop(blend)) return;
  const double vals[] = {toTarget.a, toTarget.b, toTarget.c, toTarget.d, toTarget.tx, toTarget.ty,
                         quad.origin.x, quad.origin.y, quad.size.width, quad.size.height};
  for (double v : vals)
    if (!finite(v)) return;
  if (quad.size.width == 0.0f || quad.size.height == 0.0f) return;
  Vertex v[4];
  double cs[4], ct[4];
  placeCorners(quad, toTarget, v, cs, ct);
  for (int k = 0; k < 4; ++k) {
    v[k].u = v[k].v = v[k].u0 = v[k].v0 = v[k].u1 = v[k].v1 = 0.5f;
    // The CPU reference blends fills with the straight 8-bit colour as the source.
    v[k].r = c[0] / 255.0f;
    v[k].g = c[1] / 255.0f;
    v[k].b = c[2] / 255.0f;
    v[k].a = c[3] / 255.0f;
  }
  be_.quad(surface_, clip, be_.whiteTexture(), blend, v);
}

void GlesContext::pushClip(const Rect& rect, const Affine& toTarget) {
  // The CPU reference's rounding, so that a list view clips the same rows.
  clips_.push_back(detail::narrowClip(clips_.back(), rect, toTarget, surface_.height));
}

// ---- backend ----------------------------------------------------------------------------------

bool GlesBackend::init(std::string& error) {
  const GLubyte* version = glGetString(GL_VERSION);
  if (version == nullptr) {
    error = "no OpenGL ES context is current";
    return false;
  }
  const char* v = reinterpret_cast<const char*>(version);
  if (std::strncmp(v, "OpenGL ES", 9) != 0) {
    error = std::string("the current context is not OpenGL ES (") + v + ")";
    return false;
  }
  return buildGpuObjects(error);
}

bool GlesBackend::buildGpuObjects(std::string& error) {
  device_->live = true;
  if (!gles::buildQuadProgram(quadProgram_, error) || !gles::buildWipeProgram(wipeProgram_, error)) {
    dropGpuObjects();
    return false;
  }
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
  glGenBuffers(1, &vbo_);
  glGenBuffers(1, &ibo_);
  std::vector<GLushort> indices(static_cast<size_t>(kMaxQuads) * 6);
  for (int q = 0; q < kMaxQuads; ++q) {
    const GLushort b = static_cast<GLushort>(q * 4);
    const GLushort idx[6] = {b, static_cast<GLushort>(b + 1), static_cast<GLushort>(b + 2), b,
                             static_cast<GLushort>(b + 2), static_cast<GLushort>(b + 3)};
    std::memcpy(&indices[static_cast<size_t>(q) * 6], idx, sizeof idx);
  }
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLushort)),
               indices.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  const uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &white_);
  glBindTexture(GL_TEXTURE_2D, white_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DITHER);  // dithering would make pixels differ from the reference, frame to frame
  glEnable(GL_SCISSOR_TEST);
  surfaceBound_ = false;
  const GLenum err = glGetError();
  if (err != GL_NO_ERROR) {
    error = "OpenGL ES error " + std::to_string(err) + " while setting up";
    dropGpuObjects();
    return false;
  }
  return true;
}

void GlesBackend::dropGpuObjects() {
  vertices_.clear();
  anyDraw_ = false;
  surfaceBound_ = false;
  if (device_->live) {
    if (quadProgram_.id != 0) glDeleteProgram(quadProgram_.id);
    if (wipeProgram_.id != 0) glDeleteProgram(wipeProgram_.id);
    if (vbo_ != 0) glDeleteBuffers(1, &vbo_);
    if (ibo_ != 0) glDeleteBuffers(1, &ibo_);
    if (white_ != 0) glDeleteTextures(1, &white_);
  }
  quadProgram_ = gles::QuadProgram();
  wipeProgram_ = gles::WipeProgram();
  vbo_ = ibo_ = white_ = 0;
  for (GlTexture* t : device_->textures) t->releaseNames();
}

void GlesBackend::releaseContext() {
  SubmitTimer timer(stats_, timerDepth_);
  flush();
  // Canvas content exists only on the GPU: it comes back to the CPU before the context goes.
  readBackCanvases();
  // Every texture is uploaded again when next drawn (its GL name is gone).
  stack_.clear();
  dropGpuObjects();
  windowSurface_.reset();
  scratch_.reset();
  selfCopy_.reset();
  device_->live = false;
}

void GlesBackend::readBackCanvases() {
  for (GlTexture* t : device_->textures) {
    if (t->owner == nullptr || !t->owner->isCanvas() || t->fbo == 0 || !t->dirty) continue;
    Surface s;
    s.fbo = t->fbo;
    s.width = t->width;
    s.height = t->height;
    if (readSurface(s, t->owner->mutablePixels())) t->dirty = false;
  }
}

void GlesBackend::keepCanvases() {
  if (!device_->live) return;
  const auto start = std::chrono::steady_clock::now();
  {
    SubmitTimer timer(stats_, timerDepth_);  // the waiting batch is submission; the reads are not
    flush();
  }
  const unsigned long long before = stats_.readbackBytes;
  readBackCanvases();
  stats_.canvasKeepBytes += stats_.readbackBytes - before;
  stats_.canvasKeepSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void GlesBackend::forgetContext() {
  // The context is gone already: not one GL call. What waits to be drawn is lost with it;
  // canvases come back from their last copy, everything else from its pixels.
  vertices_.clear();
  stack_.clear();
  device_->live = false;
  dropGpuObjects();
  windowSurface_.reset();
  scratch_.reset();
  selfCopy_.reset();
}

void GlesBackend::endFrame() {
  ++frames_;
  if (options_.keepCanvasesEvery > 0 && frames_ % static_cast<unsigned>(options_.keepCanvasesEvery) == 0)
    keepCanvases();
}

void GlesBackend::drawingInto(const RenderTarget& target) {
  if (target.kind() != RenderTarget::Kind::Canvas || !device_->live) return;
  resourceOf(*target.texture())->dirty = true;
}

bool GlesBackend::restoreContext(std::string& error) {
  if (device_->live) return true;
  return init(error);
}

GlTexture* GlesBackend::resourceOf(const Texture& texture) {
  auto* res = dynamic_cast<GlTexture*>(texture.backendResource());
  // Made by another backend (the CPU's own cache, a test's earlier renderer): replaced by ours.
  if (res == nullptr || res->device != device_) {
    auto made = std::make_unique<GlTexture>(device_, const_cast<Texture*>(&texture));
    res = made.get();
    texture.setBackendResource(std::move(made));
  }
  return res;
}

// `pixels` averaged down to at most `limit` texels a side (premultiplied, so a plain box average
// is right); a side within the limit keeps its size.
PixelBuffer scaledToFit(const PixelBuffer& pixels, int limit) {
  const int w = pixels.width, h = pixels.height;
  const int nw = std::min(w, limit), nh = std::min(h, limit);
  // Columns first (nw x h), then rows; each output texel averages the source texels whose
  // index maps onto it.
  std::vector<uint32_t> cols(static_cast<size_t>(nw) * h * 4);
  for (int x = 0; x < nw; ++x) {
    const int x0 = static_cast<int>(static_cast<long long>(x) * w / nw);
    const int x1 = std::max(x0 + 1, static_cast<int>(static_cast<long long>(x + 1) * w / nw));
    for (int y = 0; y < h; ++y) {
      uint32_t sum[4] = {0, 0, 0, 0};
      const uint8_t* row = pixels.row(y);
      for (int sx = x0; sx < x1; ++sx)
        for (int c = 0; c < 4; ++c) sum[c] += row[sx * 4 + c];
      uint32_t* out = &cols[(static_cast<size_t>(y) * nw + x) * 4];
      for (int c = 0; c < 4; ++c) out[c] = (sum[c] * 256 + static_cast<uint32_t>(x1 - x0) / 2) / static_cast<uint32_t>(x1 - x0);
    }
  }
  PixelBuffer out;
  out.resize(nw, nh);
  for (int y = 0; y < nh; ++y) {
    const int y0 = static_cast<int>(static_cast<long long>(y) * h / nh);
    const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<long long>(y + 1) * h / nh));
    const uint32_t n = static_cast<uint32_t>(y1 - y0) * 256;
    for (int x = 0; x < nw; ++x)
      for (int c = 0; c < 4; ++c) {
        uint64_t sum = 0;
        for (int sy = y0; sy < y1; ++sy) sum += cols[(static_cast<size_t>(sy) * nw + x) * 4 + c];
        out.row(y)[x * 4 + c] = static_cast<uint8_t>((sum + n / 2) / n);
      }
  }
  return out;
}

bool GlesBackend::upload(GlTexture& res, const PixelBuffer& pixels, bool sameSize) {
  const int w = pixels.width, h = pixels.height;
  if (w > maxTextureSize_ || h > maxTextureSize_) {
    const std::string what = "a texture of " + std::to_string(w) + " x " + std::to_string(h) + " pixels" +
                             (res.owner != nullptr ? " (" + res.owner->name() + ")" : std::string()) +
                             " is larger than this GPU takes (" + std::to_string(maxTextureSize_) + " a side)";
    if (res.owner == nullptr || res.owner->isCanvas()) {
      // Drawing targets cannot be shrunk: drawn into, they must keep a pixel a point.
      if (!res.toldTooLarge) logError(what + "; not drawn");
      res.toldTooLarge = true;
      res.refused = true;
      return false;
    }
    // Many phones and mobile browsers stop at 4096: such an image is drawn from a copy averaged
    // down to fit (sampling by normalised coordinates, nothing else needs to know).
    const PixelBuffer fit = scaledToFit(pixels, maxTextureSize_);
    if (!res.toldTooLarge)
      logWarning(what + "; drawn at " + std::to_string(fit.width) + " x " + std::to_string(fit.height));
    res.toldTooLarge = true;
    return upload(res, fit, false);
  }
  bool hasPixels = pixels.rgba.size() == static_cast<size_t>(w) * h * 4;
  // A clear canvas needs no bytes sent: the texture starts empty and is cleared on the GPU.
  bool clearCanvas = false;
  // A canvas with no CPU copy (another renderer's, or one let go) starts clear too.
  if (res.owner != nullptr && res.owner->isCanvas() && res.tex == 0) {
    clearCanvas = !hasPixels ||
                  std::all_of(pixels.rgba.begin(), pixels.rgba.end(), [](uint8_t b) { return b == 0; });
    hasPixels = hasPixels && !clearCanvas;
  }
  DriverTimer driver(stats_);
  if (res.tex == 0) {
    glGenTextures(1, &res.tex);
    sameSize = false;
  }
  glBindTexture(GL_TEXTURE_2D, res.tex);
  if (!sameSize) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 hasPixels ? pixels.rgba.data() : nullptr);
  } else if (hasPixels) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.rgba.data());
  }
  if (hasPixels) {
    stats_.textureUploadBytes += pixels.rgba.size();
    ++stats_.textureUploads;
  }
  res.width = w;
  res.height = h;
  if (clearCanvas) {
    if (!ensureFramebuffer(res)) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, res.fbo);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    surfaceBound_ = false;
  }
  return true;
}

GLuint GlesBackend::textureFor(const Texture& texture) {
  if (!device_->live) return 0;
  GlTexture* res = resourceOf(texture);
  if (res->refused) return 0;  // said once; not tried again at every draw
  // A canvas's content lives on the GPU once uploaded: its version does not ask for uploads.
  const bool stale = res->tex == 0 || (!texture.isCanvas() && res->version != texture.version());
  if (stale) {
    // A batch waiting to sample the old content goes first.
    if (!vertices_.empty() && batch_.texture == res->tex && res->tex != 0) flush();
    const bool sameSize = res->tex != 0 && res->width == texture.width() && res->height == texture.height();
    if (res->tex != 0) ++stats_.textureReuploads;
    if (!upload(*res, texture.pixels(), sameSize)) return 0;
    res->version = texture.version();
    if (texture.isCanvas()) {
      // The GPU holds the canvas from now on. The CPU copy is let go, and comes back only on a
      // context loss, unless canvases are kept against a loss without warning.
      if (!ensureFramebuffer(*res)) return 0;
      res->dirty = options_.keepCanvasesEvery <= 0;
      if (res->dirty) std::vector<uint8_t>().swap(res->owner->mutablePixels().rgba);
    }
  }
  return res->tex;
}

GLuint GlesBackend::copyOfCanvas(const Surface& s, int x, int y, int w, int h) {
  flush();  // the canvas as the draws before this one leave it
  if (!device_->live) return 0;
  DriverTimer driver(stats_);
  if (!selfCopy_) selfCopy_ = std::make_unique<GlTexture>(device_, nullptr);
  if (selfCopy_->tex == 0) {
    glGenTextures(1, &selfCopy_->tex);
    glBindTexture(GL_TEXTURE_2D, selfCopy_->tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  } else {
    glBindTexture(GL_TEXTURE_2D, selfCopy_->tex);
  }
  bindSurface(s);  // the copy reads the bound framebuffer, whose first row is the canvas's top
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, x, y, w, h, 0);
  selfCopy_->width = w;
  selfCopy_->height = h;
  return selfCopy_->tex;
}

bool GlesBackend::ensureFramebuffer(GlTexture& res) {
  if (res.fbo != 0) return true;
  glGenFramebuffers(1, &res.fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, res.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, res.tex, 0);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  surfaceBound_ = false;
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    logError("a canvas of " + std::to_string(res.width) + " x " + std::to_string(res.height) +
             " pixels cannot be drawn into on this GPU");
    glDeleteFramebuffers(1, &res.fbo);
    res.fbo = 0;
    return false;
  }
  return true;
}

bool GlesBackend::ensureSurface(std::unique_ptr<GlTexture>& res, int w, int h) {
  if (res && res->tex != 0 && res->fbo != 0 && res->width == w && res->height == h) return true;
  if (!res) res = std::make_unique<GlTexture>(device_, nullptr);
  res->releaseNames();
  PixelBuffer none;
  none.width = w;
  none.height = h;
  surfaceBound_ = false;
  return upload(*res, none, false) && ensureFramebuffer(*res);
}

bool GlesBackend::surfaceOf(const RenderTarget& target, Surface& out, bool loadBuffer) {
  if (!device_->live || target.width() <= 0 || target.height() <= 0) return false;
  out = Surface();
  out.width = target.width();
  out.height = target.height();
  switch (target.kind()) {
    case RenderTarget::Kind::Window:
      if (options_.windowIsDefaultFramebuffer) {
        out.fbo = 0;
        out.x = target.x();
        out.y = target.y();
        out.topRowFirst = false;
        return true;
      }
      if (!ensureSurface(windowSurface_, out.width, out.height)) return false;
      out.fbo = windowSurface_->fbo;
      return true;
    case RenderTarget::Kind::Canvas: {
      Texture& t = *target.texture();
      if (textureFor(t) == 0) return false;
      GlTexture* res = resourceOf(t);
      if (!ensureFramebuffer(*res)) return false;
      out.fbo = res->fbo;
      return true;
    }
    case RenderTarget::Kind::Buffer: {
      PixelBuffer& b = *target.buffer();
      if (b.rgba.size() != static_cast<size_t>(b.width) * b.height * 4) return false;
      flush();
      if (!ensureSurface(scratch_, out.width, out.height)) return false;
      out.fbo = scratch_->fbo;
      if (loadBuffer) {
        glBindTexture(GL_TEXTURE_2D, scratch_->tex);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, b.width, b.height, GL_RGBA, GL_UNSIGNED_BYTE, b.rgba.data());
        stats_.textureUploadBytes += b.rgba.size();
      }
      return true;
    }
  }
  return false;
}

void GlesBackend::bindSurface(const Surface& s) {
  if (surfaceBound_ && boundSurface_ == s) return;
  glBindFramebuffer(GL_FRAMEBUFFER, s.fbo);
  glViewport(s.x, s.y, s.width, s.height);
  boundSurface_ = s;
  surfaceBound_ = true;
  ++stats_.targetSwitches;
}

void GlesBackend::setScissor(const Surface& s, const ClipBox& c) {
  const int y = s.topRowFirst ? c.y0 : s.height - c.y1;
  glScissor(s.x + c.x0, s.y + y, c.x1 - c.x0, c.y1 - c.y0);
}

void GlesBackend::projection(const Surface& s, GLint uniform) {
  // Target pixels (y up) to clip space; framebuffer objects store the top row first.
  const float sx = 2.0f / static_cast<float>(s.width), sy = 2.0f / static_cast<float>(s.height);
  if (s.topRowFirst) glUniform4f(uniform, sx, -sy, -1.0f, 1.0f);
  else glUniform4f(uniform, sx, sy, -1.0f, -1.0f);
}

void GlesBackend::quad(const Surface& surface, const ClipBox& clip, GLuint texture, BlendFunc blend,
                       const Vertex (&v)[4]) {
  BatchKey key;
  key.surface = surface;
  key.texture = texture;
  key.src = static_cast<GLenum>(blend.src);
  key.dst = static_cast<GLenum>(blend.dst);
  key.clip = clip;
  ++stats_.draws;
  if (!anyDraw_ || !(key == lastDraw_)) ++stats_.batchRuns;
  anyDraw_ = true;
  lastDraw_ = key;
  if (!vertices_.empty() && (!(key == batch_) || vertices_.size() >= static_cast<size_t>(kMaxQuads) * 4))
    flush();
  if (vertices_.empty()) batch_ = key;
  vertices_.insert(vertices_.end(), v, v + 4);
}

void GlesBackend::flush() {
  if (vertices_.empty() || !device_->live) {
    vertices_.clear();
    return;
  }
  const BatchKey& k = batch_;
  DriverTimer driver(stats_);
  bindSurface(k.surface);
  setScissor(k.surface, k.clip);
  glUseProgram(quadProgram_.id);
  projection(k.surface, quadProgram_.projection);
  glUniform1i(quadProgram_.sampler, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, k.texture);
  glEnable(GL_BLEND);
  glBlendFunc(k.src, k.dst);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
  const GLsizeiptr bytes = static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex));
  glBufferData(GL_ARRAY_BUFFER, bytes, vertices_.data(), GL_STREAM_DRAW);
  const GLsizei stride = sizeof(Vertex);
  glEnableVertexAttribArray(gles::kPosition);
  glEnableVertexAttribArray(gles::kTexCoord);
  glEnableVertexAttribArray(gles::kClamp);
  glEnableVertexAttribArray(gles::kColor);
  glVertexAttribPointer(gles::kPosition, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(Vertex, x)));
  glVertexAttribPointer(gles::kTexCoord, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(Vertex, u)));
  glVertexAttribPointer(gles::kClamp, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(Vertex, u0)));
  glVertexAttribPointer(gles::kColor, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(Vertex, r)));
  const GLsizei quads = static_cast<GLsizei>(vertices_.size() / 4);
  glDrawElements(GL_TRIANGLES, quads * 6, GL_UNSIGNED_SHORT, nullptr);
  ++stats_.drawCalls;
  stats_.vertexBytes += static_cast<unsigned long long>(bytes);
  vertices_.clear();
}

void GlesBackend::forgetNames(GLuint tex, GLuint fbo) {
  if (fbo != 0) {
    // Stamps waiting for a canvas that goes are dropped with it: drawn later they would land in
    // a deleted framebuffer, or in the next canvas given the same name.
    if (!vertices_.empty() && batch_.surface.fbo == fbo) vertices_.clear();
    if (boundSurface_.fbo == fbo) surfaceBound_ = false;
    if (lastDraw_.surface.fbo == fbo) anyDraw_ = false;
  }
  if (tex != 0 && !vertices_.empty() && batch_.texture == tex) flush();
}

RenderContext& GlesBackend::begin(const RenderTarget& target) {
  SubmitTimer timer(stats_, timerDepth_);
  Surface s;
  PixelBuffer* buffer = nullptr;
  if (surfaceOf(target, s, true)) {
    drawingInto(target);
    if (target.kind() == RenderTarget::Kind::Buffer) buffer = target.buffer();
  } else {
    s = Surface();  // nothing to draw into: an empty target takes no draws
  }
  stack_.push_back(std::make_unique<GlesContext>(*this, s, buffer));
  return *stack_.back();
}

void GlesBackend::end() {
  SubmitTimer timer(stats_, timerDepth_);
  if (stack_.empty()) return;
  // Draws stay batched across sessions on one target (a brush's stamps); a caller's buffer
  // gets its pixels back at once.
  if (PixelBuffer* b = stack_.back()->buffer()) {
    flush();
    writeBackBuffer(stack_.back()->surface(), *b);
  }
  stack_.pop_back();
}

void GlesBackend::clear(const RenderTarget& target, const Color4F& color) {
  SubmitTimer timer(stats_, timerDepth_);
  flush();
  anyDraw_ = false;  // a clear between two draws ends a run of equal state
  Surface s;
  if (!surfaceOf(target, s, false)) return;
  drawingInto(target);
  // Premultiplied as the CPU reference stores it, in exact 8-bit steps.
  const int a = to8(color.a);
  auto premul = [a](float c) {
    const int t = to8(c) * a + 128;
    return static_cast<float>((t + (t >> 8)) >> 8) / 255.0f;
  };
  DriverTimer driver(stats_);
  bindSurface(s);
  ClipBox all;
  all.x1 = s.width;
  all.y1 = s.height;
  setScissor(s, all);
  glClearColor(premul(color.r), premul(color.g), premul(color.b), static_cast<float>(a) / 255.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  if (target.kind() == RenderTarget::Kind::Buffer) writeBackBuffer(s, *target.buffer());
}

void GlesBackend::radialWipe(const RenderTarget& target, const RenderTarget& outgoing, float progress) {
  SubmitTimer timer(stats_, timerDepth_);
  flush();
  if (target.width() != outgoing.width() || target.height() != outgoing.height()) return;
  if (outgoing.kind() != RenderTarget::Kind::Canvas ||
      (target.kind() == RenderTarget::Kind::Canvas && target.texture() == outgoing.texture()))
    return;
  const GLuint source = textureFor(*outgoing.texture());
  Surface s;
  if (source == 0 || !surfaceOf(target, s, true)) return;
  drawingInto(target);
  DriverTimer driver(stats_);
  bindSurface(s);
  ClipBox all;
  all.x1 = s.width;
  all.y1 = s.height;
  setScissor(s, all);
  glUseProgram(wipeProgram_.id);
  projection(s, wipeProgram_.projection);
  const double turn = progress * 2.0 * M_PI;
  glUniform2f(wipeProgram_.size, static_cast<float>(s.width), static_cast<float>(s.height));
  glUniform2f(wipeProgram_.hand, static_cast<float>(std::sin(turn)), static_cast<float>(std::cos(turn)));
  glUniform1f(wipeProgram_.pastHalf, progress > 0.5f ? 1.0f : 0.0f);
  glUniform1i(wipeProgram_.sampler, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, source);
  glDisable(GL_BLEND);
  const float w = static_cast<float>(s.width), h = static_cast<float>(s.height);
  const float corners[8] = {0, 0, w, 0, w, h, 0, h};
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STREAM_DRAW);
  glDisableVertexAttribArray(gles::kTexCoord);
  glDisableVertexAttribArray(gles::kClamp);
  glDisableVertexAttribArray(gles::kColor);
  glEnableVertexAttribArray(gles::kPosition);
  glVertexAttribPointer(gles::kPosition, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
  glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
  ++stats_.drawCalls;
  glEnable(GL_BLEND);
  if (target.kind() == RenderTarget::Kind::Buffer) writeBackBuffer(s, *target.buffer());
}

void GlesBackend::makeOpaque(const RenderTarget& target) {
  SubmitTimer timer(stats_, timerDepth_);
  flush();
  Surface s;
  if (!surfaceOf(target, s, true)) return;
  drawingInto(target);
  DriverTimer driver(stats_);
  bindSurface(s);
  ClipBox all;
  all.x1 = s.width;
  all.y1 = s.height;
  setScissor(s, all);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  if (target.kind() == RenderTarget::Kind::Buffer) writeBackBuffer(s, *target.buffer());
}

bool GlesBackend::readSurface(const Surface& s, PixelBuffer& out) {
  if (s.width <= 0 || s.height <= 0) return false;
  bindSurface(s);
  if (out.width != s.width || out.height != s.height ||
      out.rgba.size() != static_cast<size_t>(s.width) * s.height * 4)
    out.resize(s.width, s.height);
  // Only this read's own error counts: one left behind by other code on the context (a
  // presenter, a caller's GL) must not fail it.
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
  glReadPixels(s.x, s.y, s.width, s.height, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
  stats_.readbackBytes += out.rgba.size();
  if (!s.topRowFirst) {
    // GL reads the bottom row first.
    std::vector<uint8_t> tmp(static_cast<size_t>(s.width) * 4);
    for (int y = 0; y < s.height / 2; ++y) {
      uint8_t* a = out.row(y);
      uint8_t* b = out.row(s.height - 1 - y);
      std::memcpy(tmp.data(), a, tmp.size());
      std::memcpy(a, b, tmp.size());
      std::memcpy(b, tmp.data(), tmp.size());
    }
  }
  return glGetError() == GL_NO_ERROR;
}

bool GlesBackend::readPixels(const RenderTarget& target, PixelBuffer& out) {
  {
    SubmitTimer timer(stats_, timerDepth_);  // the last batch is submission; the read is not
    flush();
  }
  if (target.kind() == RenderTarget::Kind::Buffer) {
    if (target.buffer() != &out) out = *target.buffer();
    return out.width > 0 && out.height > 0;
  }
  if (target.kind() == RenderTarget::Kind::Canvas && !device_->live) {
    out = target.texture()->pixels();  // kept on the CPU while no context exists
    return out.rgba.size() == static_cast<size_t>(out.width) * out.height * 4 && out.width > 0;
  }
  Surface s;
  if (!surfaceOf(target, s, false)) return false;
  return readSurface(s, out);
}

}  // namespace

std::unique_ptr<RenderBackend> makeGlesRenderer(const GlesOptions& options, std::string& error) {
  auto be = std::make_unique<GlesBackend>(options);
  if (!be->init(error)) return nullptr;
  return be;
}

}  // namespace gm
