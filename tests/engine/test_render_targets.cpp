// The renderer's target interface on the engine's renderer: frames handed over like a buffer
// swap, frames drawn at another scale, overlays drawn over a frame, canvases read back.
#include <gtest/gtest.h>

#include "glimmora/director.h"
#include "glimmora/layer.h"
#include "glimmora/render.h"
#include "glimmora/render_texture.h"
#include "glimmora/sprite.h"
#include "test_engine_fixture.h"
#include "test_render_helpers.h"

namespace {

using gm::Color4B;
using gm::RenderTarget;
using gmtest::pixelAt;
using gmtest::Rgba;

class RenderTargetTest : public gmtest::EngineTest {
 protected:
  gm::Size screen() const override { return gm::Size(64, 48); }  // a window of 64 x 48 points
  gm::RenderBackend& be() { return gm::Engine::get().renderer(); }
};

// A frame handed out swaps buffers on the CPU: every later frame must still be whole, whatever
// size and content the caller's buffer had.
TEST_F(RenderTargetTest, EveryFrameHandedOutIsWhole) {
  gm::Layer* layer = gm::Layer::create();
  startScene(layer);
  gm::LayerColor* box = gm::LayerColor::create(Color4B(0, 200, 0, 255), 10, 10);
  box->setPosition(4, 4);
  layer->addChild(box);
  struct Case {
    int bufW, bufH;  // the caller's buffer before the call (0: empty)
    int wantW, wantH;
    float boxX;
  } cases[] = {{0, 0, 64, 48, 4}, {64, 48, 64, 48, 30}, {64, 48, 64, 48, 50}, {20, 10, 20, 10, 2}, {0, 0, 64, 48, 4}};
  gm::PixelBuffer frame;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.boxX);
    box->setPositionX(c.boxX);
    if (c.bufW == 0) {
      frame = gm::PixelBuffer();
    } else if (frame.width != c.bufW || frame.height != c.bufH) {
      frame.resize(c.bufW, c.bufH);
    }
    gmtest::fillBuffer(frame, {9, 9, 9, 9});  // stale content must not survive
    dir().renderFrame(frame);
    ASSERT_EQ(frame.width, c.wantW);
    ASSERT_EQ(frame.height, c.wantH);
    const int bx = static_cast<int>(c.boxX);
    EXPECT_EQ(pixelAt(frame, bx + 1, 5), (Rgba{0, 200, 0, 255}));
    EXPECT_EQ(pixelAt(frame, bx + 11 < c.wantW ? bx + 11 : bx - 1 < 0 ? 0 : bx - 1, 5), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(pixelAt(frame, c.wantW - 1, c.wantH - 1), (Rgba{0, 0, 0, 255}));
  }
}

// A window target at two pixels a point shows the scene twice as large, and an overlay drawn on
// top (not in the scene graph) lands at its own points scaled the same way, over the frame.
TEST_F(RenderTargetTest, ScaledFrameAndOverlayOnTop) {
  gm::Layer* layer = gm::Layer::create();
  startScene(layer);
  gm::LayerColor* box = gm::LayerColor::create(Color4B(200, 0, 0, 255), 10, 8);
  box->setPosition(5, 6);
  layer->addChild(box);
  gm::RefPtr<gm::LayerColor> overlay(gm::LayerColor::create(Color4B(0, 0, 255, 128), 4, 4));
  overlay->setPosition(13, 12);  // pixels 26..34 x 24..32: partly over the box
  const RenderTarget window = RenderTarget::window(128, 96).withScale(2.0f, 2.0f);
  dir().renderFrame(window);
  dir().drawOnTop(window, overlay.get());
  gm::PixelBuffer frame;
  ASSERT_TRUE(be().takeFrame(window, frame));
  ASSERT_EQ(frame.width, 128);
  ASSERT_EQ(frame.height, 96);
  EXPECT_EQ(pixelAt(frame, 10, 12), (Rgba{200, 0, 0, 255}));    // the box's corner, doubled
  EXPECT_EQ(pixelAt(frame, 9, 12), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(pixelAt(frame, 29, 13), (Rgba{200, 0, 0, 255}));
  EXPECT_EQ(pixelAt(frame, 30, 13), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(pixelAt(frame, 11, 27), (Rgba{200, 0, 0, 255}));
  EXPECT_EQ(pixelAt(frame, 11, 28), (Rgba{0, 0, 0, 255}));
  // Overlay: half-transparent blue over red inside the box, over black outside it; the window
  // stays opaque.
  const Rgba overRed = pixelAt(frame, 27, 25), overBlack = pixelAt(frame, 32, 30);
  EXPECT_NEAR(overRed[0], 100, 2);
  EXPECT_NEAR(overRed[2], 128, 2);
  EXPECT_EQ(overRed[3], 255);
  EXPECT_EQ(overBlack[0], 0);
  EXPECT_NEAR(overBlack[2], 128, 2);
  EXPECT_EQ(pixelAt(frame, 25, 25), (Rgba{200, 0, 0, 255}));  // the overlay starts at 26
}

// A canvas reads back what was drawn into it, rows from the top, through the renderer.
TEST_F(RenderTargetTest, CanvasReadsBackWhatWasDrawn) {
  gm::Layer* layer = gm::Layer::create();
  startScene(layer);
  gm::RenderTexture* canvas = gm::RenderTexture::create(16, 8);
  layer->addChild(canvas);
  gm::Node* holder = gm::Node::create();  // hidden on screen; drawn into the canvas only
  holder->setVisible(false);
  layer->addChild(holder);
  gm::LayerColor* stamp = gm::LayerColor::create(Color4B(255, 255, 255, 255), 4, 2);
  holder->addChild(stamp);
  canvas->clear(0, 0, 1, 1);
  stamp->setPosition(1, 5);  // window points; the canvas is drawn into as the screen would be
  canvas->visitNode(stamp);
  gm::PixelBuffer px;
  ASSERT_TRUE(canvas->readPixels(px));
  ASSERT_EQ(px.width, 16);
  ASSERT_EQ(px.height, 8);
  // Rows from the top: the stamp (y 5..7 up) is in rows 1..2.
  EXPECT_EQ(gmtest::pixelAt(px, 2, 6), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(gmtest::pixelAt(px, 2, 4), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(gmtest::pixelAt(px, 0, 6), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(px.row(1)[2 * 4], 255);
  EXPECT_EQ(px.row(3)[2 * 4], 0);
}

}  // namespace
