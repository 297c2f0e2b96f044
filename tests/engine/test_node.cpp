// Scene-graph tests: transforms and boxes, z-order, drawing order and cascading, life cycle,
// reference counting and the dump record.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "glimmora/layer.h"
#include "glimmora/log.h"
#include "glimmora/node.h"
#include "glimmora/render.h"
#include "glimmora/trace.h"
#include "test_engine_fixture.h"

using namespace gm;

namespace {

// Absolute slack, in points, for box edges and converted points. Turns go through floating-point
// arithmetic, so a 90 degree rotation need not land exactly on whole numbers.
constexpr float kTol = 1e-3f;

// Takes the expected box as its two corners, not as origin and size. `what` names the table row in
// a failure, and EXPECT rather than ASSERT lets all four edges of a bad box be reported together.
void expectRect(const Rect& got, float x0, float y0, float x1, float y1, const std::string& what) {
  EXPECT_NEAR(got.minX(), x0, kTol) << what;
  EXPECT_NEAR(got.minY(), y0, kTol) << what;
  EXPECT_NEAR(got.maxX(), x1, kTol) << what;
  EXPECT_NEAR(got.maxY(), y1, kTol) << what;
}

// One row of the bounding-box table. The transform fields are fed to the setters as they stand,
// and the last four are the edges that must come out.
struct BoxCase {
  const char* name;
  bool layer;  // a Layer (window-sized, position = bottom-left corner) instead of a Node
  Size size;
  Vec2 anchor;
  Vec2 pos;
  float sx, sy, rot;
  float x0, y0, x1, y1;  // expected bounding box in the parent's space
};

class NodeTest : public gmtest::EngineTest {};

// Worked row, "rotate 90 about corner": the untransformed box spans 0..100 by 0..50. With y up, a
// clockwise quarter turn sends (x, y) to (y, -x), giving 0..50 by -100..0. "layer rotates about
// centre" turns about (384, 512), so the half sizes swap: 384 - 512 = -128 up to 896, and 512 -
// 384 = 128 up to 896.
TEST_F(NodeTest, BoundingBoxTable) {
  const float r = 70.7106781f;  // half the diagonal of a 100 x 100 square
  const BoxCase cases[] = {
      {"plain centred", false, {100, 50}, {0.5f, 0.5f}, {200, 300}, 1, 1, 0, 150, 275, 250, 325},
      {"anchor bottom-left", false, {100, 50}, {0, 0}, {200, 300}, 1, 1, 0, 200, 300, 300, 350},
      {"anchor top-right", false, {100, 50}, {1, 1}, {200, 300}, 1, 1, 0, 100, 250, 200, 300},
      {"scale 2 about anchor", false, {100, 50}, {0.5f, 0.5f}, {200, 300}, 2, 2, 0, 100, 250, 300, 350},
      {"non-uniform scale", false, {100, 50}, {0, 0}, {0, 0}, 3, 0.5f, 0, 0, 0, 300, 25},
      {"rotate 90 clockwise", false, {100, 50}, {0.5f, 0.5f}, {200, 300}, 1, 1, 90, 175, 250, 225, 350},
      {"rotate 90 about corner", false, {100, 50}, {0, 0}, {0, 0}, 1, 1, 90, 0, -100, 50, 0},
      {"rotate -90 about corner", false, {100, 50}, {0, 0}, {0, 0}, 1, 1, -90, -50, 0, 0, 100},
      {"rotate 45", false, {100, 100}, {0.5f, 0.5f}, {0, 0}, 1, 1, 45, -r, -r, r, r},
      {"rotate 450 = 90", false, {100, 50}, {0, 0}, {0, 0}, 1, 1, 450, 0, -100, 50, 0},
      {"mirrored x, centred", false, {100, 50}, {0.5f, 0.5f}, {200, 300}, -1, 1, 0, 150, 275, 250, 325},
      {"mirrored x, corner anchor", false, {100, 50}, {0, 0}, {200, 300}, -1, 1, 0, 100, 300, 200, 350},
      {"mirrored y, corner anchor", false, {100, 50}, {0, 0}, {200, 300}, 1, -1, 0, 200, 250, 300, 300},
      {"scale 0 is a point", false, {100, 50}, {0.5f, 0.5f}, {200, 300}, 0, 0, 0, 200, 300, 200, 300},
      {"scale 0 rotated, corner", false, {100, 50}, {0, 0}, {7, 9}, 0, 0, 30, 7, 9, 7, 9},
      {"scale x 0 is a segment", false, {100, 50}, {0.5f, 0.5f}, {200, 300}, 0, 1, 0, 200, 275, 200, 325},
      {"layer at origin", true, {768, 1024}, {0.5f, 0.5f}, {0, 0}, 1, 1, 0, 0, 0, 768, 1024},
      {"layer position is its corner", true, {768, 1024}, {0.5f, 0.5f}, {10, 20}, 1, 1, 0, 10, 20, 778, 1044},
      {"layer scales about centre", true, {768, 1024}, {0.5f, 0.5f}, {0, 0}, 0.5f, 0.5f, 0, 192, 256, 576, 768},
      {"layer rotates about centre", true, {768, 1024}, {0.5f, 0.5f}, {0, 0}, 1, 1, 90, -128, 128, 896, 896},
      {"layer anchor moved to corner", true, {768, 1024}, {0, 0}, {0, 0}, 2, 2, 0, 0, 0, 1536, 2048},
  };
  for (const BoxCase& c : cases) {
    // The kind of node matters for the position. A Layer with anchor (0.5, 0.5) at (10, 20) still
    // has its bottom-left corner there, while its anchor remains the pivot for scale and rotation.
    // A plain Node would be centred on that point.
    Node* n = c.layer ? static_cast<Node*>(Layer::create()) : Node::create();
    ASSERT_NE(n, nullptr);
    n->setContentSize(c.size);
    n->setAnchorPoint(c.anchor);
    n->setPosition(c.pos);
    n->setScale(c.sx, c.sy);
    n->setRotation(c.rot);
    expectRect(n->getBoundingBox(), c.x0, c.y0, c.x1, c.y1, c.name);
    // Unparented: the world box is the same box.
    expectRect(n->getWorldBoundingBox(), c.x0, c.y0, c.x1, c.y1, c.name);
  }
}

TEST_F(NodeTest, NestedScaleAndRotationInWorldAndBack) {
  Node* parent = Node::create();
  parent->setPosition(100, 100);
  parent->setScale(2);
  parent->setRotation(90);
  Node* child = Node::create();
  child->setContentSize(Size(10, 10));
  child->setPosition(10, 0);
  parent->addChild(child);

  // No anchor is set on the child, and its box starting at its position (10, 0) shows that a new
  // Node is anchored at its bottom-left corner. The parent's scale and rotation must not leak into
  // this box.
  expectRect(child->getBoundingBox(), 10, 0, 20, 10, "child box stays in the parent's space");
  // Scaled by 2 then turned clockwise by 90 degrees about the parent's origin.
  expectRect(child->getWorldBoundingBox(), 100, 60, 120, 80, "world box");

  // The inverse path, step by step: (110, 70) less the parent's position is (10, -30), undoing the
  // turn gives (30, 10), halving gives (15, 5), and taking off the child's position leaves (5, 5).
  // The conversion back must return to the same world point.
  const Vec2 local = child->convertToNodeSpace(Vec2(110, 70));
  EXPECT_NEAR(local.x, 5, kTol);
  EXPECT_NEAR(local.y, 5, kTol);
  const Vec2 world = child->convertToWorldSpace(Vec2(5, 5));
  EXPECT_NEAR(world.x, 110, kTol);
  EXPECT_NEAR(world.y, 70, kTol);

  // A layer in a scene: its children's world points are window points offset by its corner.
  Scene* scene = Scene::create();
  Layer* layer = Layer::create();
  layer->setPosition(50, -20);
  scene->addChild(layer);
  Node* dot = Node::create();
  dot->setPosition(5, 5);
  layer->addChild(dot);
  // The dot's own origin: 50 + 5 and -20 + 5. The layer's centre anchor adds no shift.
  const Vec2 w = dot->convertToWorldSpace(Vec2());
  EXPECT_NEAR(w.x, 55, kTol);
  EXPECT_NEAR(w.y, -15, kTol);
}

// A zero scale makes the transform singular, so dividing by its determinant would yield infinities
// or NaN. The test asks only for finite numbers and does not fix which ones.
TEST_F(NodeTest, ScaleZeroNodeHasNoInverseButNoCrash) {
  Node* n = Node::create();
  n->setContentSize(Size(10, 10));
  n->setScale(0);
  const Vec2 p = n->convertToNodeSpace(Vec2(3, 4));
  EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

// Rect initialisers are x, y, width and height, unlike the corner pairs of `expectRect`: the last
// row starts at x = -5 and is 4.9 wide, so it ends at -0.1, just short of the other box. Borders
// are inclusive, and each pair is tried both ways because the answer must not depend on the order.
TEST(RectTest, EdgesTouchingIntersect) {
  struct Case { Rect a, b; bool hit; };
  const Case cases[] = {
      {{0, 0, 10, 10}, {10, 0, 5, 5}, true},     // shared edge
      {{0, 0, 10, 10}, {10, 10, 5, 5}, true},    // shared corner
      {{0, 0, 10, 10}, {10.01f, 0, 5, 5}, false},
      {{0, 0, 10, 10}, {3, 3, 0, 0}, true},      // a point inside
      {{0, 0, 10, 10}, {0, 10, 0, 0}, true},     // a point on the border
      {{0, 0, 10, 10}, {-5, -5, 4.9f, 20}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a.intersectsRect(c.b), c.hit);
    EXPECT_EQ(c.b.intersectsRect(c.a), c.hit);
  }
}

// Children are sorted by z, and equal z keeps the order of arrival: b and e at -1, then a, c and f
// at 0, then d at 1. Raising a to 1 counts as a new arrival there, so it lands after d.
TEST_F(NodeTest, ZOrderTiesKeepArrivalOrder) {
  Node* parent = Node::create();
  const struct { const char* name; int z; } adds[] = {{"a", 0}, {"b", -1}, {"c", 0}, {"d", 1}, {"e", -1}, {"f", 0}};
  for (const auto& a : adds) {
    Node* n = Node::create();
    parent->addChild(n, a.z, a.name);
  }
  // Reads the child list straight after each change, without running a frame, so the sorted order
  // has to be visible at once.
  auto order = [&] {
    std::string s;
    for (Node* n : parent->getChildren()) s += n->getName();
    return s;
  };
  EXPECT_EQ(order(), "beacfd");
  parent->getChildByName("a")->setLocalZOrder(0);  // unchanged z: stays in place
  EXPECT_EQ(order(), "beacfd");
  parent->getChildByName("a")->setLocalZOrder(1);  // re-ordered: behind its new equals
  EXPECT_EQ(order(), "becfda");
  parent->getChildByName("b")->removeFromParent();
  EXPECT_EQ(order(), "ecfda");
}

// Records draw calls: the node's name and the opacity it is drawn with.
class Probe : public Node {
 public:
  // The pool receives the creation reference, so a probe that is not added to a parent or retained
  // goes at the next drain. `log` is kept as a raw pointer and must outlive any drawing.
  static Probe* make(const std::string& name, std::vector<std::string>* log) {
    auto* p = new Probe();
    p->init();
    p->setName(name);
    p->log_ = log;
    p->autorelease();
    return p;
  }
  // The alpha is written as a rounded percentage so that logs can be compared as exact strings:
  // opacity 128 is 128 / 255 = 0.502, which logs as 50.
  void draw(RenderContext&, const Affine&, const DrawParams& params) override {
    log_->push_back(getName() + "@" + std::to_string(static_cast<int>(params.alpha * 100 + 0.5f)));
  }

 private:
  std::vector<std::string>* log_ = nullptr;
};

// A render target that draws nothing and keeps just the colours passed to `fillRect`, in call
// order. Its size matches the 768 x 1024 window the layer tests expect.
class NullContext : public RenderContext {
 public:
  void drawTexture(const Texture&, const Rect&, const Rect&, const Affine&, const Color4F&, BlendFunc) override {}
  void fillRect(const Rect&, const Affine&, const Color4F& c, BlendFunc) override { fills.push_back(c); }
  void pushClip(const Rect&, const Affine&) override {}
  void popClip() override {}
  int targetWidth() const override { return 768; }
  int targetHeight() const override { return 1024; }
  std::vector<Color4F> fills;
};

// Children with negative z are drawn before their parent, the others after it, and the rule
// applies again at each level: "midchild" comes before "mid" but after "root". Hiding a node drops
// its whole subtree.
TEST_F(NodeTest, VisitDrawsNegativeZFirstAndSkipsHidden) {
  std::vector<std::string> log;
  Probe* root = Probe::make("root", &log);
  root->addChild(Probe::make("front", &log), 2);
  root->addChild(Probe::make("back", &log), -3);
  Probe* mid = Probe::make("mid", &log);
  root->addChild(mid, 0);
  mid->addChild(Probe::make("midchild", &log), -1);
  Probe* hidden = Probe::make("hidden", &log);
  root->addChild(hidden, 1);
  hidden->addChild(Probe::make("underhidden", &log));
  hidden->setVisible(false);

  NullContext ctx;
  root->visit(ctx, Affine::identity(), DrawParams());
  const std::vector<std::string> want = {"back@100", "root@100", "midchild@100", "mid@100", "front@100"};
  EXPECT_EQ(log, want);
  // "underhidden" is itself visible; `isShown` is false because an ancestor is hidden.
  EXPECT_FALSE(hidden->getChildren()[0]->isShown());
  EXPECT_TRUE(mid->getChildren()[0]->isShown());
}

// Cascading is off by default and is switched on at the parent, not at the child. It reaches one
// level at a time, so "grand" stays at 100 until "child" cascades too.
TEST_F(NodeTest, OpacityCascadesOnlyWhereAsked) {
  std::vector<std::string> log;
  Probe* root = Probe::make("root", &log);
  root->setOpacity(128);
  Probe* child = Probe::make("child", &log);
  root->addChild(child);
  Probe* grandchild = Probe::make("grand", &log);
  child->addChild(grandchild);
  child->setOpacity(255);

  NullContext ctx;
  root->visit(ctx, Affine::identity(), DrawParams());
  EXPECT_EQ(log, (std::vector<std::string>{"root@50", "child@100", "grand@100"}));
  EXPECT_EQ(child->getDisplayedOpacity(), 255);

  log.clear();
  root->setCascadeOpacityEnabled(true);
  child->setOpacity(128);
  root->visit(ctx, Affine::identity(), DrawParams());
  // child: 0.5 * 0.5; its own children are not cascaded to.
  EXPECT_EQ(log, (std::vector<std::string>{"root@50", "child@25", "grand@100"}));
  // 128 * 128 / 255 = 64.25, reported as the whole number 64.
  EXPECT_EQ(child->getDisplayedOpacity(), 64);
  EXPECT_EQ(grandchild->getDisplayedOpacity(), 255);
}

TEST_F(NodeTest, TransparentColourLayerStillShowsItsChildren) {
  std::vector<std::string> log;
  LayerColor* layer = LayerColor::create(Color4B(10, 20, 30, 0));
  layer->addChild(Probe::make("child", &log));
  NullContext ctx;
  layer->visit(ctx, Affine::identity(), DrawParams());
  EXPECT_TRUE(ctx.fills.empty());  // nothing to fill at alpha 0
  EXPECT_EQ(log, (std::vector<std::string>{"child@100"}));

  // 51 / 255 = 0.2. The new opacity replaces the alpha of 0 given at creation, since multiplying
  // the two would still leave nothing to fill. Red stays 10 / 255, so the fill colour is not
  // premultiplied.
  layer->setOpacity(51);
  log.clear();
  layer->visit(ctx, Affine::identity(), DrawParams());
  ASSERT_EQ(ctx.fills.size(), 1u);
  EXPECT_NEAR(ctx.fills[0].a, 0.2f, 1e-4);
  EXPECT_NEAR(ctx.fills[0].r, 10 / 255.0f, 1e-4);
  EXPECT_EQ(log, (std::vector<std::string>{"child@100"}));
}

// Counts life-cycle calls and its own destruction.
class Tracked : public Node {
 public:
  // The string must outlive the node, because the destructor writes to it too.
  static Tracked* make(std::string* log, const std::string& name) {
    auto* t = new Tracked();
    t->init();
    t->log_ = log;
    t->setName(name);
    t->autorelease();
    return t;
  }
  // The base call comes first and enters the children, so a child is logged before its parent:
  // "+b+a". `onExit` has the same order.
  void onEnter() override { Node::onEnter(); *log_ += "+" + getName(); }
  void onExit() override { Node::onExit(); *log_ += "-" + getName(); }
  // This body runs before the Node base is destroyed, so the name is still readable, and a parent
  // logs itself before it lets go of its children: "~a~b".
  ~Tracked() override { *log_ += "~" + getName(); }

 private:
  std::string* log_ = nullptr;
};

TEST_F(NodeTest, EnterExitAndReleaseFollowTheTree) {
  std::string log;
  Scene* scene = startScene();
  Tracked* a = Tracked::make(&log, "a");
  a->addChild(Tracked::make(&log, "b"));
  {
    // Without this reference the drain in the next frame would free a, and b with it, before the
    // scene could take them.
    RefPtr<Tracked> keep(a);
    runFrames(1);  // the pool drops the creation references: `keep` holds a, a holds b
    EXPECT_EQ(log, "");
    scene->addChild(a);
    EXPECT_EQ(log, "+b+a");
    EXPECT_TRUE(a->isRunning());
    EXPECT_TRUE(a->getChildren()[0]->isRunning());
  }
  EXPECT_EQ(a->referenceCount(), 1u);  // only the tree holds a now
  log.clear();
  // After this call `a` dangles and may not be used again.
  a->removeFromParent();  // the last reference goes with it
  EXPECT_EQ(log, "-b-a~a~b");
}

TEST_F(NodeTest, AddChildRefusesNullDoubleParentAndCycles) {
  Node* p = Node::create();
  Node* q = Node::create();
  Node* c = Node::create();
  // The count is compared as a difference, since earlier lines may already be in it. Of the five
  // calls below one succeeds, and each of the four refusals must log exactly one problem line and
  // leave the tree as it was.
  const unsigned before = problemLineCount();
  p->addChild(nullptr);
  p->addChild(c);
  q->addChild(c);    // already has a parent
  c->addChild(p);    // p is c's ancestor
  c->addChild(c);    // itself
  EXPECT_EQ(problemLineCount() - before, 4u);
  EXPECT_EQ(c->getParent(), p);
  EXPECT_EQ(q->getChildrenCount(), 0u);
  EXPECT_EQ(c->getChildrenCount(), 0u);
}

TEST_F(NodeTest, AutoreleasePoolFreesAtDrainAndRefPtrKeeps) {
  std::string log;
  RefPtr<Tracked> kept;
  {
    Tracked::make(&log, "x");
    // Assigning to the RefPtr adds a reference but does not take the object out of the pool, so
    // both objects are still pending. The drain then frees x and brings y down to one reference,
    // and `reset` frees y at once without another drain.
    kept = Tracked::make(&log, "y");
    EXPECT_EQ(AutoreleasePool::pendingCount(), 2u);
  }
  runFrames(1);
  EXPECT_EQ(log, "~x");
  EXPECT_EQ(kept->referenceCount(), 1u);
  kept.reset();
  EXPECT_EQ(log, "~x~y");
  // Objects autoreleased by a destructor during a drain wait for the next one.
  EXPECT_EQ(AutoreleasePool::pendingCount(), 0u);
}

TEST_F(NodeTest, DescribeWritesTheDumpFields) {
  Scene* scene = startScene();
  Layer* layer = Layer::create();
  layer->setName("Char_Layer");
  layer->setPosition(10, 0);
  scene->addChild(layer, 3);
  Node* n = Node::create();
  n->setName("Pimple_1[2]");
  n->setTag(7);
  n->setContentSize(Size(40, 20));
  n->setAnchorPoint(Vec2(0.5f, 0.5f));
  n->setPosition(100, 50.25f);
  n->setScale(-1, 0.5f);
  n->setOpacity(200);
  n->setColor(Color3B(1, 2, 3));
  layer->addChild(n, -2);
  layer->setVisible(false);

  TraceFields f;
  n->describe(f);
  // The whole record is compared, so field order and number format count as well. The box is 100 ±
  // 20 by 50.25 ± 5, as the negative scale mirrors it without swapping its edges. "world" adds the
  // layer's offset of 10 in x. "visible" is the node's own flag, while "shown" is false because
  // the layer is hidden.
  EXPECT_EQ(f.body(),
            "\"name\":\"Pimple_1[2]\",\"type\":\"Node\",\"tag\":7,\"z\":-2,\"pos\":[100,50.25],"
            "\"anchor\":[0.5,0.5],\"size\":[40,20],\"scale\":[-1,0.5],\"rot\":0,\"opacity\":200,"
            "\"color\":[1,2,3],\"visible\":true,\"shown\":false,\"box\":[80,45.25,120,55.25],"
            "\"world\":[90,45.25,130,55.25],\"actions\":0");
  TraceFields lf;
  layer->describe(lf);
  EXPECT_NE(lf.body().find("\"type\":\"Layer\""), std::string::npos);
  EXPECT_NE(lf.body().find("\"size\":[768,1024]"), std::string::npos);
  // The scene is given no name here, and its trace name comes from the layer added to it.
  EXPECT_EQ(scene->traceName(), "Char_Layer");
}

}  // namespace
