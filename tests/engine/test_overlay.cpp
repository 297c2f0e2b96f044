// The platform's overlay tree (drawn above the scenes, through transitions, outside the scene
// graph) and the bridge's call observer (told of every call, delivered or not).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "glimmora/jni.h"
#include "glimmora/texture.h"
#include "test_engine_fixture.h"

namespace {

using gmtest::EngineTest;

class OverlayTest : public EngineTest {
 protected:
  gm::Color3B pixel(int x, int yUp) {
    gm::PixelBuffer frame;
    frame.resize(768, 1024);
    dir().renderFrame(frame);
    const uint8_t* p = frame.row(1023 - yUp) + x * 4;
    return gm::Color3B(p[0], p[1], p[2]);
  }
  static bool same(const gm::Color3B& a, const gm::Color3B& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
  }
};

TEST_F(OverlayTest, DrawnAboveTheScenesEvenThroughATransitionAndKeptAlive) {
  startScene(gm::LayerColor::create(gm::Color4B(200, 40, 10, 255)));
  gm::Node* root = gm::Node::create();
  gm::LayerColor* strip = gm::LayerColor::create(gm::Color4B(10, 200, 40, 255), 768, 100);
  root->addChild(strip);
  dir().setOverlay(root);
  runFrames(3);  // the autorelease pool has let go of `root`: the director keeps it
  const gm::Color3B green(10, 200, 40), red(200, 40, 10);
  EXPECT_TRUE(same(pixel(10, 50), green));
  EXPECT_TRUE(same(pixel(10, 500), red));
  // Halfway through a fade the scenes are black; the overlay is not.
  gm::Scene* next = gm::Scene::create();
  next->addChild(gm::LayerColor::create(gm::Color4B(0, 0, 255, 255)));
  dir().replaceScene(next, gm::TransitionKind::Fade, 1.0f);
  runFrames(31);
  ASSERT_TRUE(dir().isInTransition());
  EXPECT_TRUE(same(pixel(10, 50), green));
  EXPECT_LT(pixel(10, 500).r, 20);
  // Not part of any scene.
  EXPECT_EQ(root->getParent(), nullptr);
  EXPECT_EQ(dir().getOverlay(), root);
  dir().setOverlay(nullptr);
  EXPECT_FALSE(same(pixel(10, 50), green));
}

TEST_F(OverlayTest, ResetDropsIt) {
  startScene();
  dir().setOverlay(gm::Node::create());
  ASSERT_NE(dir().getOverlay(), nullptr);
  dir().reset();
  EXPECT_EQ(dir().getOverlay(), nullptr);
}

TEST_F(OverlayTest, TheCallObserverHearsEveryBridgeCallWithItsArguments) {
  struct Heard {
    std::string method;
    std::vector<gm::jni::Arg> args;
    bool delivered;
  };
  std::vector<Heard> heard;
  gm::jni::setCallObserver([&](const std::string& m, const std::vector<gm::jni::Arg>& a, bool d) {
    heard.push_back({m, a, d});
  });
  // No VM here: nothing is delivered, and the observer is told so.
  gm::jni::callStaticVoidMethod("org/x/Activity", "show", "(I)V", {gm::jni::Arg::integer(1)});
  gm::jni::callStaticVoidMethod("org/x/Activity", "event", "(Ljava/lang/String;)V",
                                {gm::jni::Arg::string("Glimmora_tool_3_Complete")});
  gm::jni::setCallObserver(nullptr);
  gm::jni::callStaticVoidMethod("org/x/Activity", "after", "()V");
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].method, "show");
  ASSERT_EQ(heard[0].args.size(), 1u);
  EXPECT_EQ(heard[0].args[0].intValue, 1);
  EXPECT_FALSE(heard[0].delivered);
  EXPECT_EQ(heard[1].method, "event");
  ASSERT_EQ(heard[1].args.size(), 1u);
  EXPECT_EQ(heard[1].args[0].stringValue, "Glimmora_tool_3_Complete");
  // Each call is still traced as before.
  EXPECT_EQ(trace.named("bridge").size(), 3u);
}

}  // namespace
