// Draw lists recorded from a scene and replayed by our CPU renderer and by the two peers of the
// renderer benchmarks, pixman and cairo (image surface), on the same 8-bit premultiplied pixels.
#pragma once

#include <cairo.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "glimmora/node.h"
#include "glimmora/ref.h"
#include "glimmora/render.h"
#include "glimmora/texture.h"

namespace peers {

// One call the renderer was asked for.
struct Op {
  enum Kind { Draw, Fill, PushClip, PopClip } kind = Draw;
  const gm::Texture* texture = nullptr;
  gm::Rect src, quad;
  gm::Affine toTarget;
  gm::Color4F color;  // draws: the modulation; fills: the colour
  gm::BlendFunc blend;
};

class Recorder final : public gm::RenderContext {
 public:
  Recorder(int w, int h) : w_(w), h_(h) {}
  void drawTexture(const gm::Texture& t, const gm::Rect& src, const gm::Rect& quad, const gm::Affine& m,
                   const gm::Color4F& mod, gm::BlendFunc blend) override {
    ops.push_back({Op::Draw, &t, src, quad, m, mod, blend});
  }
  void fillRect(const gm::Rect& quad, const gm::Affine& m, const gm::Color4F& c, gm::BlendFunc blend) override {
    ops.push_back({Op::Fill, nullptr, gm::Rect(), quad, m, c, blend});
  }
  void pushClip(const gm::Rect& r, const gm::Affine& m) override {
    ops.push_back({Op::PushClip, nullptr, gm::Rect(), r, m, gm::Color4F(), gm::BlendFunc()});
  }
  void popClip() override { ops.push_back({Op::PopClip, nullptr, gm::Rect(), gm::Rect(), gm::Affine(), gm::Color4F(), gm::BlendFunc()}); }
  int targetWidth() const override { return w_; }
  int targetHeight() const override { return h_; }
  std::vector<Op> ops;

 private:
  int w_, h_;
};

// A recorded frame with copies of its textures (render textures change after the recording).
struct DrawList {
  int width = 0, height = 0;
  std::vector<Op> ops;
  std::vector<gm::RefPtr<gm::Texture>> owned;
  size_t draws() const {
    return static_cast<size_t>(std::count_if(ops.begin(), ops.end(), [](const Op& o) { return o.kind != Op::PopClip; }));
  }
};

// Records frames of one stretch of play. A texture whose pixels did not change since an earlier
// frame of the stretch is the same copy in both, as the game hands the renderer the same texture:
// the key is the texture and its version(), and, since canvases are drawn into without a new
// version and a texture's bytes could be changed without one, the bytes are compared as well.
// The textures looked at are kept alive, so that no later texture can take an address over.
class SequenceRecorder {
 public:
  DrawList record(gm::Node* root, int w, int h) {
    Recorder rec(w, h);
    root->visit(rec, gm::Affine::identity(), gm::DrawParams());
    DrawList list;
    list.width = w;
    list.height = h;
    std::map<const gm::Texture*, const gm::Texture*> inFrame;
    for (Op& op : rec.ops) {
      if (op.texture == nullptr) continue;
      auto it = inFrame.find(op.texture);
      if (it == inFrame.end()) {
        list.owned.push_back(copyOf(op.texture));
        it = inFrame.emplace(op.texture, list.owned.back().get()).first;
      }
      op.texture = it->second;
    }
    list.ops = std::move(rec.ops);
    return list;
  }
  // Textures whose bytes changed while their version stayed, canvases left out (drawn into).
  int changedWithoutVersion() const { return changedWithoutVersion_; }
  // Copies made again because the texture changed since an earlier frame, and of those canvases.
  int recopied() const { return recopied_; }
  int canvasesRecopied() const { return canvasesRecopied_; }

 private:
  gm::RefPtr<gm::Texture> copyOf(const gm::Texture* t) {
    Kept& k = kept_[t];
    const gm::PixelBuffer& px = t->pixels();
    const bool sameVersion = k.copy && k.version == t->version();
    if (sameVersion && k.copy->pixels().rgba == px.rgba) return k.copy;
    if (sameVersion && !t->isCanvas()) ++changedWithoutVersion_;
    if (k.copy) {
      ++recopied_;
      canvasesRecopied_ += t->isCanvas();
    }
    k.source = const_cast<gm::Texture*>(t);
    k.version = t->version();
    k.copy = gm::Texture::create(px, t->name());
    return k.copy;
  }
  struct Kept {
    gm::RefPtr<gm::Texture> source;
    unsigned version = 0;
    gm::RefPtr<gm::Texture> copy;
  };
  std::map<const gm::Texture*, Kept> kept_;
  int changedWithoutVersion_ = 0, recopied_ = 0, canvasesRecopied_ = 0;
};

inline DrawList record(gm::Node* root, int w, int h) { return SequenceRecorder().record(root, w, h); }

// Whether two recorded frames ask for the same drawing (textures compared as the copies they
// share: the same copy is the same pixels).
inline bool sameDrawing(const DrawList& a, const DrawList& b) {
  auto key = [](const Op& o) {
    const gm::Affine& m = o.toTarget;
    return std::make_tuple(o.kind, o.texture, o.src.origin.x, o.src.origin.y, o.src.size.width, o.src.size.height,
                           o.quad.origin.x, o.quad.origin.y, o.quad.size.width, o.quad.size.height, m.a, m.b,
                           m.c, m.d, m.tx, m.ty, o.color.r, o.color.g, o.color.b, o.color.a, o.blend.src, o.blend.dst);
  };
  if (a.width != b.width || a.height != b.height || a.ops.size() != b.ops.size()) return false;
  for (size_t i = 0; i < a.ops.size(); ++i)
    if (key(a.ops[i]) != key(b.ops[i])) return false;
  return true;
}

// Our renderer: clear to opaque black, then the list (in one pass, as the game draws its frames;
// into a buffer, drawn whole, or into the window, which keeps its frames and draws again only what
// changed).
inline void replayCpu(gm::RenderBackend& be, const DrawList& list, const gm::RenderTarget& target) {
  gm::RenderContext& ctx = be.beginCleared(target, gm::Color4F(0, 0, 0, 1));
  for (const Op& o : list.ops) {
    switch (o.kind) {
      case Op::Draw: ctx.drawTexture(*o.texture, o.src, o.quad, o.toTarget, o.color, o.blend); break;
      case Op::Fill: ctx.fillRect(o.quad, o.toTarget, o.color, o.blend); break;
      case Op::PushClip: ctx.pushClip(o.quad, o.toTarget); break;
      case Op::PopClip: ctx.popClip(); break;
    }
  }
  be.end();
}

// ---- shared geometry ----------------------------------------------------------------------------

// Texel space (origin top-left, y down) to target pixels (y down): X = t00 u + t01 v + t02.
struct TexelToPixel {
  double t00, t01, t02, t10, t11, t12;
};

inline TexelToPixel texelToPixel(const Op& d, int targetH) {
  const double sx = d.quad.size.width / d.src.size.width, sy = d.quad.size.height / d.src.size.height;
  const double n00 = sx, n02 = d.quad.origin.x - d.src.origin.x * sx;
  const double n11 = -sy, n12 = d.quad.origin.y + d.quad.size.height + d.src.origin.y * sy;
  const gm::Affine& m = d.toTarget;
  const double a = m.a, b = m.c, c = m.tx, e = -m.b, f = -m.d, g = targetH - m.ty;
  return {a * n00, b * n11, a * n02 + b * n12 + c, e * n00, f * n11, e * n02 + f * n12 + g};
}

struct Box {
  int x0, y0, x1, y1;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
  Box meet(const Box& o) const { return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)}; }
};

// Pixels of the node-space rectangle `r` under `m` (y down): for a box that stays a box, the
// pixels whose centres lie inside (as our renderer covers them); else the bounding box.
inline Box pixelBox(const gm::Rect& r, const gm::Affine& m, int targetH, bool* axisAligned = nullptr) {
  const double xs[2] = {r.minX(), r.maxX()}, ys[2] = {r.minY(), r.maxY()};
  double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
  for (double x : xs)
    for (double y : ys) {
      const double X = m.a * x + m.c * y + m.tx, Y = targetH - (m.b * x + m.d * y + m.ty);
      x0 = std::min(x0, X);
      x1 = std::max(x1, X);
      y0 = std::min(y0, Y);
      y1 = std::max(y1, Y);
    }
  const bool aligned = m.b == 0.0f && m.c == 0.0f;
  if (axisAligned) *axisAligned = aligned;
  auto clampi = [](double v) { return static_cast<int>(std::clamp(v, -1e6, 1e6)); };
  if (aligned)
    return {clampi(std::ceil(x0 - 0.5)), clampi(std::ceil(y0 - 0.5)), clampi(std::ceil(x1 - 0.5)), clampi(std::ceil(y1 - 0.5))};
  return {clampi(std::floor(x0)), clampi(std::floor(y0)), clampi(std::ceil(x1)), clampi(std::ceil(y1))};
}

inline bool nearInt(double v) { return std::fabs(v - std::round(v)) < 1e-6; }

// ---- pixman -------------------------------------------------------------------------------------

inline pixman_op_t pixmanOp(const gm::BlendFunc& f) {
  using F = gm::BlendFactor;
  if (f.src == F::Zero && f.dst == F::OneMinusSrcAlpha) return PIXMAN_OP_OUT_REVERSE;
  if (f.dst == F::One) return PIXMAN_OP_ADD;
  return PIXMAN_OP_OVER;
}

// Our bytes are R, G, B, A in memory; pixman reads them as a8r8g8b8 (its best-served format), so
// what it calls red is our blue: colours handed to it are given with red and blue swapped.
inline pixman_color_t pixmanColor(double r, double g, double b, double a) {
  auto c16 = [](double v) { return static_cast<uint16_t>(std::lround(std::clamp(v, 0.0, 1.0) * 65535)); };
  return {c16(b), c16(g), c16(r), c16(a)};
}

// Its images are kept by texture: one replay can draw the frames of a sequence, whose lists
// share their textures.
class PixmanReplay {
 public:
  PixmanReplay() = default;
  explicit PixmanReplay(const DrawList& list) : list_(&list) {}
  ~PixmanReplay() {
    for (auto& kv : images_) pixman_image_unref(kv.second);
    for (auto& kv : masks_) pixman_image_unref(kv.second);
  }

  // Clears to opaque black first unless `clear` is false (stamps into a canvas).
  void run(uint32_t* pixels, bool clear = true) { run(*list_, pixels, clear); }
  void run(const DrawList& list, uint32_t* pixels, bool clear = true) {
    const int w = list.width, h = list.height;
    if (clear) std::fill(pixels, pixels + static_cast<size_t>(w) * h, 0xFF000000u);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, pixels, w * 4);
    std::vector<Box> clips{{0, 0, w, h}};
    for (const Op& o : list.ops) {
      if (o.kind == Op::PushClip) {
        clips.push_back(clips.back().meet(pixelBox(o.quad, o.toTarget, h)));
      } else if (o.kind == Op::PopClip) {
        if (clips.size() > 1) clips.pop_back();
      } else if (o.kind == Op::Fill) {
        const Box b = pixelBox(o.quad, o.toTarget, h).meet(clips.back());
        if (b.empty()) continue;
        pixman_image_t* src = mask(pixmanColor(o.color.r * o.color.a, o.color.g * o.color.a, o.color.b * o.color.a, o.color.a), false);
        pixman_image_composite32(pixmanOp(o.blend), src, nullptr, dst, 0, 0, 0, 0, b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0);
      } else {
        draw(dst, o, h, clips.back());
      }
    }
    pixman_image_unref(dst);
  }
  // Makes the images a list draws, so that a timed run finds them made.
  void prepare(const DrawList& list) {
    bool sub = false;
    for (const Op& o : list.ops)
      if (o.kind == Op::Draw) image(o.texture, o.src, &sub);
  }

 private:
  // An image of the source rectangle alone where it has whole-texel edges (so that edge
  // padding repeats its own edge texels, as our renderer clamps to them).
  pixman_image_t* image(const gm::Texture* t, const gm::Rect& src, bool* sub) {
    const double x0 = std::min(src.minX(), src.maxX()), y0 = std::min(src.minY(), src.maxY());
    const double x1 = std::max(src.minX(), src.maxX()), y1 = std::max(src.minY(), src.maxY());
    const gm::PixelBuffer& px = t->pixels();
    int ix0 = 0, iy0 = 0, ix1 = px.width, iy1 = px.height;
    *sub = nearInt(x0) && nearInt(y0) && nearInt(x1) && nearInt(y1) && x0 >= 0 && y0 >= 0 && x1 <= px.width && y1 <= px.height;
    if (*sub) {
      ix0 = static_cast<int>(std::lround(x0));
      iy0 = static_cast<int>(std::lround(y0));
      ix1 = static_cast<int>(std::lround(x1));
      iy1 = static_cast<int>(std::lround(y1));
    }
    const auto key = std::make_tuple(t, ix0, iy0, ix1, iy1);
    auto it = images_.find(key);
    if (it != images_.end()) return it->second;
    auto* base = reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(px.rgba.data()));
    pixman_image_t* img = pixman_image_create_bits(PIXMAN_a8r8g8b8, ix1 - ix0, iy1 - iy0,
                                                   base + static_cast<size_t>(iy0) * px.width + ix0, px.width * 4);
    images_.emplace(key, img);
    return img;
  }

  pixman_image_t* mask(const pixman_color_t& c, bool componentAlpha) {
    const auto key = std::make_tuple(c.red, c.green, c.blue, c.alpha, componentAlpha);
    auto it = masks_.find(key);
    if (it != masks_.end()) return it->second;
    pixman_image_t* m = pixman_image_create_solid_fill(&c);
    if (componentAlpha) pixman_image_set_component_alpha(m, 1);
    masks_.emplace(key, m);
    return m;
  }

  void draw(pixman_image_t* dst, const Op& d, int targetH, const Box& clip) {
    bool sub = false;
    pixman_image_t* src = image(d.texture, d.src, &sub);
    const TexelToPixel t = texelToPixel(d, targetH);
    // Source origin of the image: the rectangle's corner for a sub-image, else the texture's.
    const double ox = sub ? std::min(d.src.minX(), d.src.maxX()) : 0.0;
    const double oy = sub ? std::min(d.src.minY(), d.src.maxY()) : 0.0;
    bool aligned = false;
    const Box box = pixelBox(d.quad, d.toTarget, targetH, &aligned).meet(clip);
    if (box.empty()) return;
    // Image pixels to target pixels.
    const double e02 = t.t02 + t.t00 * ox + t.t01 * oy, e12 = t.t12 + t.t10 * ox + t.t11 * oy;
    const bool unscaled = t.t00 == 1.0 && t.t11 == 1.0 && t.t01 == 0.0 && t.t10 == 0.0 && nearInt(e02) && nearInt(e12);
    int srcX = box.x0, srcY = box.y0;
    if (unscaled) {
      // Texel for pixel: no transform, so that pixman takes its unscaled fast paths.
      pixman_image_set_transform(src, nullptr);
      pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
      pixman_image_set_repeat(src, PIXMAN_REPEAT_NONE);
      srcX = box.x0 - static_cast<int>(std::lround(e02));
      srcY = box.y0 - static_cast<int>(std::lround(e12));
    } else {
      const double det = t.t00 * t.t11 - t.t01 * t.t10;
      if (std::fabs(det) < 1e-12) return;
      const double i00 = t.t11 / det, i01 = -t.t01 / det, i10 = -t.t10 / det, i11 = t.t00 / det;
      pixman_transform_t tr;
      pixman_transform_init_identity(&tr);
      tr.matrix[0][0] = pixman_double_to_fixed(i00);
      tr.matrix[0][1] = pixman_double_to_fixed(i01);
      tr.matrix[0][2] = pixman_double_to_fixed(-(i00 * e02 + i01 * e12));
      tr.matrix[1][0] = pixman_double_to_fixed(i10);
      tr.matrix[1][1] = pixman_double_to_fixed(i11);
      tr.matrix[1][2] = pixman_double_to_fixed(-(i10 * e02 + i11 * e12));
      pixman_image_set_transform(src, &tr);
      pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
      // A box that stays a box covers exactly the quad's pixels: edge taps clamp, as ours do.
      pixman_image_set_repeat(src, aligned ? PIXMAN_REPEAT_PAD : PIXMAN_REPEAT_NONE);
    }
    pixman_image_t* m = nullptr;
    const gm::Color4F& mod = d.color;
    if (mod.r < 1 || mod.g < 1 || mod.b < 1) {
      m = mask(pixmanColor(mod.r * mod.a, mod.g * mod.a, mod.b * mod.a, mod.a), true);
    } else if (mod.a < 1) {
      m = mask(pixmanColor(mod.a, mod.a, mod.a, mod.a), false);
    }
    pixman_image_composite32(pixmanOp(d.blend), src, m, dst, srcX, srcY, 0, 0, box.x0, box.y0,
                             box.x1 - box.x0, box.y1 - box.y0);
  }

  const DrawList* list_ = nullptr;
  std::map<std::tuple<const gm::Texture*, int, int, int, int>, pixman_image_t*> images_;
  std::map<std::tuple<uint16_t, uint16_t, uint16_t, uint16_t, bool>, pixman_image_t*> masks_;
};

// ---- cairo --------------------------------------------------------------------------------------

inline cairo_operator_t cairoOp(const gm::BlendFunc& f) {
  using F = gm::BlendFactor;
  if (f.src == F::Zero && f.dst == F::OneMinusSrcAlpha) return CAIRO_OPERATOR_DEST_OUT;
  if (f.dst == F::One) return CAIRO_OPERATOR_ADD;
  return CAIRO_OPERATOR_OVER;
}

// Cairo has no per-channel modulation: a tinted draw uses a copy of its texture tinted once,
// outside the timing (alpha alone goes through paint_with_alpha). Untinted draws read the
// texture's own pixels, as ours and pixman do. Surfaces are kept by texture and tint, so that one
// replay can draw the frames of a sequence.
class CairoReplay {
 public:
  CairoReplay() = default;
  explicit CairoReplay(const DrawList& list) : list_(&list) { prepare(list); }
  ~CairoReplay() {
    for (auto& kv : surfaces_) cairo_surface_destroy(kv.second);
  }

  // Makes the surfaces a list draws; run() needs them made.
  void prepare(const DrawList& list) {
    for (const Op& o : list.ops) {
      if (o.kind != Op::Draw) continue;
      const auto key = surfaceKey(o);
      if (surfaces_.count(key)) continue;
      const gm::PixelBuffer& px = o.texture->pixels();
      uint8_t* bytes = const_cast<uint8_t*>(px.rgba.data());  // a source surface is only read
      if (std::get<1>(key) < 1 || std::get<2>(key) < 1 || std::get<3>(key) < 1) {
        gm::PixelBuffer copy = px;
        const float k[3] = {o.color.r, o.color.g, o.color.b};  // bytes in our order
        for (size_t i = 0; i < copy.rgba.size(); i += 4)
          for (int c = 0; c < 3; ++c) copy.rgba[i + c] = static_cast<uint8_t>(copy.rgba[i + c] * k[c] + 0.5f);
        buffers_.push_back(std::make_unique<gm::PixelBuffer>(std::move(copy)));
        bytes = buffers_.back()->rgba.data();
      }
      cairo_surface_t* s = cairo_image_surface_create_for_data(bytes, CAIRO_FORMAT_ARGB32, px.width, px.height, px.width * 4);
      surfaces_.emplace(key, s);
    }
  }

  void run(uint32_t* pixels) { run(*list_, pixels); }
  void run(const DrawList& list, uint32_t* pixels) {
    const int w = list.width, h = list.height;
    std::fill(pixels, pixels + static_cast<size_t>(w) * h, 0xFF000000u);
    cairo_surface_t* target = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels),
                                                                  CAIRO_FORMAT_ARGB32, w, h, w * 4);
    cairo_t* cr = cairo_create(target);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);  // pixel centres decide coverage, as in ours
    for (const Op& o : list.ops) {
      switch (o.kind) {
        case Op::PushClip: {
          const Box b = pixelBox(o.quad, o.toTarget, h);
          cairo_save(cr);
          cairo_rectangle(cr, b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0);
          cairo_clip(cr);
          break;
        }
        case Op::PopClip: cairo_restore(cr); break;
        case Op::Fill: {
          const gm::Affine& m = o.toTarget;
          if (std::fabs(m.a * m.d - m.b * m.c) < 1e-12) break;
          cairo_save(cr);
          cairo_matrix_t cm;
          cairo_matrix_init(&cm, m.a, -m.b, m.c, -m.d, m.tx, h - m.ty);
          cairo_transform(cr, &cm);
          cairo_set_operator(cr, cairoOp(o.blend));
          cairo_set_source_rgba(cr, o.color.b, o.color.g, o.color.r, o.color.a);
          cairo_rectangle(cr, o.quad.origin.x, o.quad.origin.y, o.quad.size.width, o.quad.size.height);
          cairo_fill(cr);
          cairo_restore(cr);
          break;
        }
        case Op::Draw: draw(cr, o, h); break;
      }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(target);
  }

 private:
  static std::tuple<const gm::Texture*, float, float, float> surfaceKey(const Op& d) {
    const bool tinted = d.color.r < 1 || d.color.g < 1 || d.color.b < 1;
    return std::make_tuple(d.texture, tinted ? d.color.r : 1.0f, tinted ? d.color.g : 1.0f, tinted ? d.color.b : 1.0f);
  }

  void draw(cairo_t* cr, const Op& d, int targetH) {
    cairo_surface_t* s = surfaces_.at(surfaceKey(d));
    const TexelToPixel t = texelToPixel(d, targetH);
    // A singular matrix would put the context in its error state for good (ours skips these).
    if (std::fabs(t.t00 * t.t11 - t.t01 * t.t10) < 1e-12) return;
    cairo_save(cr);
    cairo_matrix_t cm;
    cairo_matrix_init(&cm, t.t00, t.t10, t.t01, t.t11, t.t02, t.t12);
    cairo_transform(cr, &cm);
    cairo_set_operator(cr, cairoOp(d.blend));
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_pattern_t* p = cairo_get_source(cr);
    cairo_pattern_set_filter(p, CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_rectangle(cr, d.src.origin.x, d.src.origin.y, d.src.size.width, d.src.size.height);
    if (d.color.a < 1) {
      cairo_clip(cr);
      cairo_paint_with_alpha(cr, d.color.a);
    } else {
      cairo_fill(cr);
    }
    cairo_restore(cr);
  }

  const DrawList* list_ = nullptr;
  std::map<std::tuple<const gm::Texture*, float, float, float>, cairo_surface_t*> surfaces_;
  std::vector<std::unique_ptr<gm::PixelBuffer>> buffers_;
};

// Mean absolute difference per channel between our picture and a peer's, byte for byte (the
// peers write the bytes in the order they read them): a check that they draw the same picture.
inline double meanDifference(const gm::PixelBuffer& ours, const uint32_t* peer) {
  double sum = 0;
  const size_t n = ours.rgba.size() / 4;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t v = peer[i];
    const int p[4] = {static_cast<int>(v & 255), static_cast<int>((v >> 8) & 255), static_cast<int>((v >> 16) & 255), static_cast<int>(v >> 24)};
    for (int c = 0; c < 4; ++c) sum += std::abs(static_cast<int>(ours.rgba[i * 4 + c]) - p[c]);
  }
  return sum / (static_cast<double>(n) * 4);
}

}  // namespace peers
