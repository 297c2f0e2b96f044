// The character rig: the stack of sprites that makes the face, its framing zoom, the snapshot a
// rubbing step erases, the dress-up layer swap and the check points' start places.
#include <cstdio>
#include <string>

#include "glimmora/action.h"
#include "glimmora/director.h"
#include "glimmora/engine.h"
#include "glimmora/services.h"
#include "play_area/rodirir.h"
#include "play_area/tables.h"
#include "shell/globals.h"

using namespace gm;

namespace {
// Builds the face as a stack of sprites under Char_Layer, mostly from tables, and keeps each
// sprite in a field that the other methods use. Create_Character() must therefore run before the
// zoom, the snapshot or a dress-up change, none of which checks those fields for null. Because the
// parts are children of one layer, moving or scaling that layer carries the whole face. Tools and
// picks arrive through shared members: setMask() reads the active tool, Change_Texture() the
// clicked category and item.
constexpr play::WinPos kCharLayerStart = {1.0f, 500, 0.0f, 0};  // off the right edge
constexpr int kCharLayerZ = 1;

// Gives node names that match the field, such as "Use_Item[2]" for field "Use_Item" and index 2.
std::string indexedName(const char* field, int i) { return std::string(field) + "[" + std::to_string(i) + "]"; }

std::string useItemImage(int category, int item) {
  char name[64];
  std::snprintf(name, sizeof name, play::kUseItemFormat, category, item);
  return name;
}
}  // namespace

void RodiRir::Create_Character() {
  const float W = Win_Size.width, H = Win_Size.height;
  const Vec2 centre(W / 2, H / 2);
  // Table offsets count from the window's centre: in a 768 x 1024 window, (10, -20) becomes (394,
  // 492).
  auto at = [&](const play::Offset& o) { return centre + Vec2(o.x, o.y); };

  Char_Layer = LayerColor::create(Color4B(0, 0, 0, 0), W, H);
  Char_Layer->setName("Char_Layer");
  Char_Layer->setPosition(kCharLayerStart.at(Win_Size));
  addChild(Char_Layer, kCharLayerZ);

  for (const play::PartRow& row : play::kFaceParts) {
    Sprite* part = Sprite::create(row.image);
    part->setName(row.name);
    part->setPosition(at(row.offset));
    // A negative tag in the table means the sprite keeps its default tag.
    if (row.tag >= 0) part->setTag(row.tag);
    if ((row.flags & play::kHidden) != 0) part->setVisible(false);
    if ((row.flags & play::kTransparent) != 0) part->setOpacity(0);
    Char_Layer->addChild(part, row.z);
    // The row holds a pointer to member, so the table itself says which field receives the sprite.
    this->*row.field = part;
  }

  // Group by group, all first at one place; drawing order among equal z follows this order.
  for (int g = 1; g <= play::kPimpleGroups; ++g) {
    const Vec2 first = at(play::kPimpleFirstPlace);
    auto make = [&](const char* image, const char* field) {
      Sprite* s = Sprite::create(image);
      s->setName(indexedName(field, g));
      s->setPosition(first);
      Char_Layer->addChild(s, play::kPimpleZ);
      return s;
    };
    Pimple_1[g] = make(play::kPimple1Image, "Pimple_1");
    Pimple_2[g] = make(play::kPimple2Image, "Pimple_2");
    Pimple_Rash[g] = make(play::kRashImage, "Pimple_Rash");
    Pimple_Rash[g]->setScale(0.0f);
    // Anchored at the middle of its bottom edge, so that as the scale rises from 0 the rash grows
    // upward from its base.
    Pimple_Rash[g]->setAnchorPoint(Vec2(0.5f, 0.0f));
    Pimple_Rash[g]->setTag(1);
    Pimple_Hint[g] = make(play::kHintImage, "Pimple_Hint");
    Pimple_Hint[g]->setVisible(false);
    Hint_Animation(Pimple_Hint[g]);
    Foundation_Dot[g] = make(play::kFoundationDotImage, "Foundation_Dot");
    Foundation_Dot[g]->setTag(1);
    Foundation_Dot[g]->setOpacity(0);
  }
  // Groups count from 1 up to and including kPimpleGroups, so the offset tables and sprite arrays
  // need an entry at that last index.
  for (int g = 1; g <= play::kPimpleGroups; ++g) {
    const Vec2 p = at(play::kPimpleOffsets[g]);
    Pimple_1[g]->setPosition(p);
    Pimple_2[g]->setPosition(p);
    Pimple_Hint[g]->setPosition(p);
    Pimple_Rash[g]->setPosition(p - Vec2(play::kRashLeftShift, 0));
    Foundation_Dot[g]->setPosition(at(play::kFoundationDotOffsets[g]));
  }

  Spare_Pimple = Sprite::create(play::kPimple2Image);
  Spare_Pimple->setName("Spare_Pimple");
  Spare_Pimple->setVisible(false);
  Spare_Pimple->setPosition(play::kProbePark.at(Win_Size));
  // Added beside Char_Layer rather than under it, so the face's zoom and glide do not move it.
  addChild(Spare_Pimple, play::kProbeZ);

  Hand_1 = Sprite::create("Glimmora_Hand_1.png");
  Hand_1->setName("Hand_1");
  Hand_1->setPosition(play::kHand1Home.at(Win_Size));
  Hand_1->setScale(play::kHandScale);
  Hand_1->setRotation(play::kHand1Rotation);
  Hand_1->setVisible(false);
  Char_Layer->addChild(Hand_1, play::kHandZ);

  Hand_2 = Sprite::create("Glimmora_Hand_2.png");
  Hand_2->setName("Hand_2");
  Hand_2->setPosition(play::kHand2Home.at(Win_Size));
  Hand_2->setScale(play::kHandScale);
  Hand_2->setRotation(play::kHand2Rotation);
  Hand_2->setVisible(false);
  Char_Layer->addChild(Hand_2, play::kHandZ);

  Foundation_Applier = Sprite::create("Glimmora_FoundationApplier.png");
  Foundation_Applier->setName("Foundation_Applier");
  Foundation_Applier->setPosition(at(play::kApplierOffset));
  Foundation_Applier->setScale(play::kApplierScale);
  Foundation_Applier->setVisible(false);
  Char_Layer->addChild(Foundation_Applier, play::kNoseZ);

  Nose_Spot = Sprite::create("Glimmora_Char_Nose_Spot.png");
  Nose_Spot->setName("Nose_Spot");
  Nose_Spot->setPosition(at(play::kNoseOffset));
  Nose_Spot->setOpacity(0);
  Char_Layer->addChild(Nose_Spot, play::kNoseZ);

  Nose_Hint = Sprite::create(play::kHintImage);
  Nose_Hint->setName("Nose_Hint");
  Nose_Hint->setPosition(at(play::kNoseOffset));
  Nose_Hint->setVisible(false);
  Hint_Animation(Nose_Hint);
  Char_Layer->addChild(Nose_Hint, play::kNoseZ);

  for (int c = 1; c <= play::kCategories; ++c) {
    const play::UseItemRow& row = play::kUseItems[c];
    Sprite* item = Sprite::create(useItemImage(c, play::kFirstItemImage));
    item->setName(indexedName("Use_Item", c));
    item->setAnchorPoint(Vec2(0.5f, row.anchorY));
    item->setPosition(at(row.offset));
    // A shown row stays visible at opacity 0, ready to be faded in. The others are switched off,
    // and Change_Texture() turns them on by visibility alone.
    if (row.shown) {
      item->setOpacity(0);
    } else {
      item->setVisible(false);
    }
    Char_Layer->addChild(item, row.z);
    Use_Item[c] = item;
  }
}

// Each loop turns and shrinks the hint together for one phase, then scales it back to 1 in a
// second. The turn is relative and never undone, so the angle adds up from loop to loop.
void RodiRir::Hint_Animation(Node* hint) {
  auto* turn = Spawn::create({RotateBy::create(play::kHintPhase, play::kHintTurn),
                              ScaleTo::create(play::kHintPhase, play::kHintDip)});
  auto* pulse = Sequence::create({turn, ScaleTo::create(play::kHintPhase, 1.0f)});
  hint->runAction(RepeatForever::create(pulse));
}

// Both actions start together and last Anim_Time, so the zoom and the glide end at the same
// moment. The background takes its new tint at once.
void RodiRir::Character_Scale_Position(float scale, int x, int y) {
  Char_Layer->runAction(ScaleTo::create(Anim_Time, scale));
  Char_Layer->runAction(MoveTo::create(Anim_Time, Vec2(static_cast<float>(x), static_cast<float>(y))));
  auto channel = [] {
    // The + 1 makes the top of the range reachable: a range of 10 gives remainders 0 to 10. Base
    // plus range must stay within 255 or the cast wraps.
    return static_cast<uint8_t>(play::kTintBase + gm::random().next() % (play::kTintRange + 1));
  };
  // Drawn in separate initialisers because these run left to right, while the order of function
  // arguments is unspecified. The same random sequence thus gives the same tint with any compiler.
  const uint8_t r = channel(), g = channel(), b = channel();
  Bg_Sprite->setColor(Color3B(r, g, b));
}

// The face is drawn into the canvas before the active tool's reveal layers are switched on, so the
// snapshot holds the old look and rubbing it away uncovers the new one. Swapping the two steps
// would put the result into the snapshot too.
void RodiRir::setMask() {
  // The snapshot must be taken unstretched, whatever vertical scale the scene shows at.
  Scene* scene = Director::getInstance()->getRunningScene();
  const float sceneScaleY = scene != nullptr ? scene->getScaleY() : 1.0f;
  if (scene != nullptr) scene->setScaleY(1.0f);

  Erase_Canvas->clear(0, 0, 0, 0);
  Erase_Canvas->visitNode(Char_Layer);

  for (const play::RevealRow& row : play::kRevealLayers) {
    // There is no early exit, so a step with several rows reveals all of its layers.
    if (row.step == Active_Tool) (this->*row.layer)->setVisible(true);
  }

  if (scene != nullptr) scene->setScaleY(sceneScaleY);
}

void RodiRir::Change_Texture(float) {
  const int c = DressUp_MainTool_clicked, i = DressUp_SubTool_clicked;
  // The panel schedules this only for a real pick; anything else would index past the tables.
  if (c < 1 || c > play::kCategories || i < 1 || i > play::kItemsPerCategory) return;

  // The list ends at its first null entry, so used entries must be packed at the front.
  for (gm::Sprite* RodiRir::*layer : play::kCategoryHides[c].layers) {
    if (layer == nullptr) break;
    (this->*layer)->setVisible(false);
  }
  // Comes after the hiding loop, so the picked category's sprite ends up visible even if its own
  // list names it.
  Use_Item[c]->setVisible(true);
  Use_Item[c]->setTexture(useItemImage(c, i));

  Next_Button_Entery(0);
  // The button's tag carries the task that belongs to the picked category.
  Next_Item->setTag(play::kPickTask[c]);
  Next_Menu->stopAllActions();
  Next_Button_Entery(0);
}

// Returns an offset from the window's centre, not a window position. For the two right-edge
// points, a margin of 100 in a 768-wide window gives 768 - 100 - 384 = 284.
Vec2 RodiRir::Check_Point_Start(int index) const {
  const float W = Win_Size.width;
  // Read before the special cases, so points 12 and 13 need table rows too, for their y. The index
  // is not checked and must lie inside the table.
  const play::Offset& o = play::kCheckPointStart[index];
  // These two hug the right edge of the window rather than the centre.
  if (index == 12) return Vec2(W - play::kRightEdgePoint12 - W / 2, o.y);
  if (index == 13) return Vec2(W - play::kRightEdgePoint13 - W / 2, o.y);
  return Vec2(o.x, o.y);
}
