// The play area's touch handlers: touch began (the massage), touch moved (the dispatch on the
// current step) and touch ended; the paint reveal with its stamping, check-point scan,
// completion and finishing routines; the one looping rubbing sound.
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "glimmora/action.h"
#include "glimmora/audio.h"
#include "glimmora/director.h"
#include "glimmora/engine.h"
#include "play_area/rodirir.h"
#include "play_area/tables.h"
#include "play_area/touch_tables.h"
#include "shell/globals.h"

using namespace gm;

namespace {

// A tool sprite placed at the finger point plus an offset.
struct ToolPlace {
  Sprite* RodiRir::*tool;
  play::Offset offset;
};

// What a paint step does once its delay after completion has run.
enum class Finish {
  ExitEffect,  // Tool_Exit_Effect on the tool
  SlideHome,   // exit sound; head's actions stopped; head and handle slide to their park places
  PlaceAtX,    // exit sound; the tools jump to an x from W/2, keeping their y
};

// How the reveal layer comes in at completion.
enum class Reveal {
  FaceSpecial,    // step 2: pimples, hints, mask and dust mask fade away
  DelayShowFade,  // delay, show, fade out
  SetVisible,
};

struct PaintRow {
  int step;
  int hint;
  ToolPlace tools[2];  // a null member ends the list
  float probeScale;
  play::Offset probeOffset;
  float stampScale;
  Reveal reveal;
  Sprite* RodiRir::*revealLayer;
  bool jingle;
  double delay;
  Finish finish;
  float finishDx[2];  // PlaceAtX: x of each tool, from W/2
  int nextTag;
};

constexpr play::Offset kAtFinger = {0, 0};
constexpr double kRevealDelay = 0.5;
constexpr double kRevealFadeTime = 1.0;
constexpr double kBrushSlideTime = 1.0;
constexpr int kPointsLeftUnrubbed = 5;  // a step completes at count minus this
constexpr int kPointNotRubbed = 1, kPointRubbed = 2;

// clang-format off
constexpr PaintRow kPaintSteps[] = {
  // step hint tools at finger + offset                                                     probe scale, offset  stamp
  //      reveal                                          jingle delay  finish              finish x (W/2 +)  Next tag
  {2,  2,  {{&RodiRir::Cream_Tube, kAtFinger}, {nullptr, {}}},                                  8, {-69, 110},  5,
           Reveal::FaceSpecial,   &RodiRir::Face_Mask,       true,  1.5, Finish::ExitEffect, {0, 0},     2},
  {4,  4,  {{&RodiRir::Powder_Brush_Head, {-24, 165}}, {&RodiRir::Powder_Brush_Handle, kAtFinger}}, 8, {-70, 185}, 5,
           Reveal::DelayShowFade, &RodiRir::Powder_Mask_1,   true,  1.5, Finish::SlideHome,  {0, 0},     5},
  {5,  5,  {{&RodiRir::Second_Powder_Brush_Head, {-24, 165}}, {&RodiRir::Second_Powder_Brush_Handle, kAtFinger}},
                                                                                               8, {-70, 185},  5,
           Reveal::DelayShowFade, &RodiRir::Powder_Mask_2,   true,  1.5, Finish::SlideHome,  {0, 0},     6},
  {10, 9,  {{&RodiRir::Eye_Shadow_Brush_Head, {-68, 160}}, {&RodiRir::Eye_Shadow_Brush_Handle, {-25, 0}}}, 2, {-27, 160}, 5,
           Reveal::SetVisible,    &RodiRir::EyeShadow_Left,  true,  0.3, Finish::PlaceAtX,   {662, 684}, 11},
  {11, 9,  {{&RodiRir::Eye_Shadow_Brush_Head, {-68, 160}}, {&RodiRir::Eye_Shadow_Brush_Handle, {-25, 0}}}, 2, {-27, 160}, 5,
           Reveal::SetVisible,    &RodiRir::EyeShadow_Right, true,  0.3, Finish::PlaceAtX,   {662, 684}, 12},
  {12, 10, {{&RodiRir::Eyeliner, kAtFinger}, {nullptr, {}}},                                    2, {-80, 115},  1,
           Reveal::SetVisible,    &RodiRir::EyeLiner_Left,   true,  0.3, Finish::PlaceAtX,   {934, 0},   14},
  {13, 10, {{&RodiRir::Eyeliner, kAtFinger}, {nullptr, {}}},                                    2, {-80, 115},  1,
           Reveal::SetVisible,    &RodiRir::EyeLiner_Right,  true,  0.3, Finish::PlaceAtX,   {934, 0},   15},
  {16, 12, {{&RodiRir::Brow_Pencil, kAtFinger}, {nullptr, {}}},                                 2, {-120, 190}, 3,
           Reveal::SetVisible,    &RodiRir::EyeBrow_Left,    false, 0.3, Finish::PlaceAtX,   {934, 0},   20},
  {17, 12, {{&RodiRir::Brow_Pencil, kAtFinger}, {nullptr, {}}},                                 2, {-120, 190}, 3,
           Reveal::SetVisible,    &RodiRir::EyeBrow_Right,   true,  0.3, Finish::PlaceAtX,   {934, 0},   21},
  {18, 13, {{&RodiRir::Lipstick_Top, {-30, 155}}, {&RodiRir::Lipstick_Bottom, kAtFinger}},      3, {-60, 230},  3,
           Reveal::SetVisible,    &RodiRir::Use_Item_Default, true, 0.3, Finish::PlaceAtX,   {934, 934}, 23},
};
// clang-format on

const PaintRow* paintRow(int step) {
  for (const PaintRow& row : kPaintSteps) {
    if (row.step == step) return &row;
  }
  return nullptr;
}

Vec2 operator+(const Vec2& p, const play::Offset& o) { return Vec2(p.x + o.x, p.y + o.y); }

// Runs `fn` on `node` after `delay` seconds; it ends with the node.
void after(Node* node, double delay, const std::function<void()>& fn) {
  node->runAction(Sequence::create({DelayTime::create(delay), CallFunc::create(fn)}));
}

void playOnce(const char* file) { audio().playEffect(file, false, 1.0f, 0.0f, 1.0f); }

// Touch location in window points, through the view as the device reports it.
Vec2 windowPoint(const Vec2& viewPoint) { return Director::getInstance()->convertToGL(viewPoint); }

}  // namespace

// ---- touch began and the massage ------------------------------------------------------------

bool RodiRir::onTouchBegan(Touch* touch, Event*) {
  Massage_Start(windowPoint(touch->getLocationInView()));
  return true;
}

void RodiRir::Massage_Start(const Vec2& point) {
  // The applier's box as Char_Layer reports it; the window point is deliberately not converted.
  if (Foundation_Applier == nullptr || !Foundation_Applier->isVisible() || Massage_Active) return;
  if (!Foundation_Applier->getBoundingBox().containsPoint(point)) return;
  Massage_Active = true;
  Rubbing_Sound_Start();
  auto path = [this](const play::WinPos(&places)[play::kMassageMoves]) {
    std::vector<FiniteTimeAction*> moves;
    for (const play::WinPos& place : places)
      moves.push_back(MoveTo::create(play::kMassageMoveTime, place.at(Win_Size)));
    return Repeat::create(Sequence::create(moves), play::kMassageRounds);
  };
  Hand_1->runAction(path(play::kHand1Path));
  Hand_2->runAction(path(play::kHand2Path));
  after(this, play::kMassageTime, [this] { Massage_Complete(); });
}

void RodiRir::Massage_Complete() {
  // A release cleared the flag: that massage was aborted. A hidden applier means an earlier
  // timer has already completed it (a second massage held past its own 8 s): completing twice
  // would bring the Next button in again and count one appearance too many.
  if (!Massage_Active || !Foundation_Applier->isVisible()) return;
  Is_Effect_Sound_Playing = false;
  audio().stopEffect(Effect_sound);
  Active_Tool = play::kNoStep;
  Hand_1->setVisible(false);
  Hand_2->setVisible(false);
  Foundation_Applier->setVisible(false);
  Next_Item->setTag(play::kMassageNextTag);
  Next_Button_Entery(0);
}

// ---- touch ended ------------------------------------------------------------------------------

void RodiRir::onTouchesEnded(Touch*, Event*) {
  Rubbing_Sound_Stop();
  Tool_Hint_Hide(0);
  if (Massage_Active) {
    Massage_Active = false;
    Hand_1->stopAllActions();
    Hand_2->stopAllActions();
    Hand_1->setPosition(play::kHand1Home.at(Win_Size));
    Hand_2->setPosition(play::kHand2Home.at(Win_Size));
  }
}

// ---- touch moved: the dispatch ----------------------------------------------------------------

Vec2 RodiRir::Finger_Point(Touch* touch) const {
  return Char_Layer->convertToNodeSpace(windowPoint(touch->getLocationInView()));
}

void RodiRir::onTouchesMoved(Touch* touch, Event*) {
  const int step = Active_Tool;
  if (step < 1 || step > 18) return;
  const Vec2 p = Finger_Point(touch);
  switch (step) {
    case 1:
      Pimple_Remover_Moved(p);
      break;
    case 3:
      Foundation_Tube_Moved(p);
      break;
    case 6:
      Nose_Spot_Moved(p);
      break;
    case 7:
      Blush_Moved(p);
      break;
    case 8:
    case 9:
      Lens_Moved(step, p);
      break;
    case 14:
    case 15:
      Lash_Moved(step, p);
      break;
    default:
      Paint_Tool_Moved(step, p, touch);
      break;
  }
}

// ---- paint reveal -------------------------------------------------------------------------------

void RodiRir::Paint_Tool_Moved(int step, const Vec2& p, Touch* touch) {
  const PaintRow* row = paintRow(step);
  if (row == nullptr) return;
  Tool_Hint_Show(row->hint);
  // Finger-point numbers go to the layer's children unchanged, also while Char_Layer is zoomed:
  // the layouts and offsets were made for exactly these numbers.
  for (const ToolPlace& place : row->tools) {
    if (place.tool != nullptr) (this->*place.tool)->setPosition(p + place.offset);
  }
  Spare_Pimple->setScale(row->probeScale);
  Spare_Pimple->setPosition(p + row->probeOffset);
  Paint_Stamp(touch, row->stampScale);
  Check_Point_Scan(step);
}

void RodiRir::Paint_Stamp(Touch* touch, float stampScale) {
  const Vec2 now = windowPoint(touch->getLocationInView());
  const Vec2 before = windowPoint(touch->getPreviousLocationInView());
  const float d = now.distance(before);
  if (d > 0.0f) {
    // A fast stroke stamps its end point more often rather than spreading along the path. The
    // brush is drawn alone with its erasing blend: no normal-blend copy is drawn first, since
    // one at the canvas origin would paint the brush image into the window's corner.
    //
    // No finger moves farther in one event than the window's diagonal, so that bounds the
    // count; only points from outside the window (a synthetic or corrupt event) reach it. The
    // bound shows nowhere: every stamp lands on the same pixels, and repeating an 8-bit erase
    // dst * (255 - a) / 255 stops changing a pixel after at most 255 repeats.
    const double most = std::ceil(std::hypot(Win_Size.width, Win_Size.height));
    const int stamps = static_cast<int>(std::min(std::ceil(static_cast<double>(d)), most));
    Brush_Sprite->setPosition(Spare_Pimple->getPosition());
    Brush_Sprite->setScale(stampScale);
    Erase_Canvas->visitNode(Brush_Sprite, stamps);
  }
}

bool RodiRir::Check_Point_Scan(int step) {
  const Rect probe = Spare_Pimple->getBoundingBox();
  const int count = std::min<int>(Check_Point_Count, kCheckPoints);
  for (int i = 0; i < count; ++i) {
    Sprite* point = Check_Point[i];
    // Each box in its own parent's space, compared without conversion.
    if (point->getTag() != kPointNotRubbed || !probe.intersectsRect(point->getBoundingBox()))
      continue;
    Rubbing_Sound_Start();
    point->setTag(kPointRubbed);
    ++Rubbed_Count;
    if (Rubbed_Count >= Check_Point_Count - kPointsLeftUnrubbed) {
      Paint_Complete(step);
      return true;
    }
  }
  return false;
}

void RodiRir::Paint_Complete(int step) {
  const PaintRow* row = paintRow(step);
  Active_Tool = play::kNoStep;
  Rubbing_Sound_Stop();
  // Every point, not only those in use: step 10 is armed a second before its layout, so its
  // strokes can rub points of the face layout beyond the 19 it ends with, and a later layout
  // that reuses them (step 18's 40) could otherwise never reach its count.
  for (Sprite* point : Check_Point) point->setTag(kPointNotRubbed);
  Rubbed_Count = 0;
  Erase_Canvas->clear(0, 0, 0, 0);
  if (row == nullptr) return;

  Sprite* layer = this->*row->revealLayer;
  switch (row->reveal) {
    case Reveal::FaceSpecial:
      for (int n = 1; n <= play::kPimpleGroups; ++n) {
        Pimple_2[n]->runAction(
            Sequence::create({DelayTime::create(kRevealDelay), FadeOut::create(kRevealFadeTime)}));
        Pimple_1[n]->runAction(
            Sequence::create({DelayTime::create(kRevealDelay), FadeOut::create(kRevealFadeTime)}));
        Pimple_Hint[n]->runAction(
            Sequence::create({DelayTime::create(kRevealDelay), Hide::create()}));
      }
      for (Sprite* mask : {Face_Mask, Dust_Mask}) {
        mask->runAction(Sequence::create(
            {DelayTime::create(kRevealDelay), Show::create(), FadeOut::create(kRevealFadeTime)}));
      }
      break;
    case Reveal::DelayShowFade:
      layer->runAction(Sequence::create(
          {DelayTime::create(kRevealDelay), Show::create(), FadeOut::create(kRevealFadeTime)}));
      break;
    case Reveal::SetVisible:
      layer->setVisible(true);
      break;
  }

  Rubbing_Sound_Stop();
  if (row->jingle) playOnce(play::kToolCompleteSound);
  after(this, row->delay, [this, step] { Paint_Finish(step); });
}

void RodiRir::Paint_Finish(int step) {
  const PaintRow* row = paintRow(step);
  if (row == nullptr) return;
  const float W = Win_Size.width;
  switch (row->finish) {
    case Finish::ExitEffect:
      Tool_Exit_Effect(this->*row->tools[0].tool);
      break;
    case Finish::SlideHome: {
      playOnce(play::kToolExitSound);
      Sprite* head = this->*row->tools[0].tool;
      Sprite* handle = this->*row->tools[1].tool;
      head->stopAllActions();  // ends the brush animation
      head->runAction(MoveTo::create(kBrushSlideTime, play::kBrushHeadPark.at(Win_Size)));
      handle->runAction(MoveTo::create(kBrushSlideTime, play::kBrushHandlePark.at(Win_Size)));
      break;
    }
    case Finish::PlaceAtX:
      playOnce(play::kToolExitSound);
      for (int i = 0; i < 2; ++i) {
        if (row->tools[i].tool != nullptr)
          (this->*row->tools[i].tool)->setPositionX(W / 2 + row->finishDx[i]);
      }
      break;
  }
  Next_Item->setTag(row->nextTag);
  Next_Button_Entery(0);
}

// ---- the looping rubbing sound ------------------------------------------------------------------

void RodiRir::Rubbing_Sound_Start() {
  if (Is_Effect_Sound_Playing) return;
  Is_Effect_Sound_Playing = true;
  Effect_sound = audio().playEffect(play::kRubbingSound, true, 1.0f, 0.0f, 1.0f);
}

void RodiRir::Rubbing_Sound_Stop() {
  Is_Effect_Sound_Playing = false;
  audio().stopEffect(Effect_sound);
}
