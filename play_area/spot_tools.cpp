// The spot and placement tools: the pimple remover's two passes (step 1), the foundation dots
// (step 3), the nose-spot and blush brushes that rub a layer to full opacity (steps 6, 7), the
// contact lenses (steps 8, 9) and the lash tool (steps 14, 15), with their completion routines.
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "glimmora/action.h"
#include "glimmora/audio.h"
#include "glimmora/engine.h"
#include "play_area/rodirir.h"
#include "play_area/tables.h"
#include "play_area/touch_tables.h"
#include "shell/globals.h"

using namespace gm;

namespace {

// The lens and lash routines compare with one step of their pair and take any other value as the
// other eye: step 8 is the left lens, step 15 the right lashes.
constexpr int kStepPimples = 1, kStepFoundation = 3, kStepRightLens = 9, kStepLeftLash = 14;
// Hint numbers are not step numbers: both lens steps share hint 8, and lash steps 14 and 15 share
// hint 11.
constexpr int kHintPimples = 1, kHintFoundation = 3, kHintNose = 6, kHintBlush = 7, kHintLens = 8,
              kHintLash = 11;
constexpr int kEyeNoLens = 1, kEyeLens = 2;
constexpr int kDotNotSprayed = 1, kDotSprayed = 2;
// The remover's tag selects the tool and probe offsets; any value but the first end's selects the
// second end.
constexpr int kRemoverFirstEndTag = 1, kRemoverSecondEndTag = 2;

Vec2 operator+(const Vec2& p, const play::Offset& o) { return Vec2(p.x + o.x, p.y + o.y); }

// The callers here pass the layer, not the tool, so a stopAllActions on a tool sprite cannot
// cancel a pending completion.
void after(Node* node, double delay, const std::function<void()>& fn) {
  node->runAction(Sequence::create({DelayTime::create(delay), CallFunc::create(fn)}));
}

void playOnce(const char* file) { audio().playEffect(file, false, 1.0f, 0.0f, 1.0f); }

// Hit test of the probe against a target: each box in its own parent's space, compared without
// conversion; touching edges count and hidden targets are tested like shown ones.
bool meets(const Sprite* probe, const Node* target) {
  return probe->getBoundingBox().intersectsRect(target->getBoundingBox());
}

// The range is half-open, as std::begin and std::end give it, and the names are copied into
// strings for the animation.
Animation* framesOf(const char* const* first, const char* const* last, double delay,
                    unsigned loops) {
  return Animation::create(std::vector<std::string>(first, last), delay, loops);
}

}  // namespace

// ---- step 1: the pimple remover ---------------------------------------------------------------

void RodiRir::Pimple_Remover_Moved(const Vec2& p) {
  // A rash moves through four tags: not popped, popped, to clear, cleared. Only the first and
  // third react to the probe, so each rash counts once per pass however often the finger crosses
  // it. Pimple_Reversal turns popped rashes into ones to clear between the passes.
  Tool_Hint_Show(kHintPimples);
  const play::RemoverEnd& end = Pimple_Remover->getTag() == kRemoverFirstEndTag
                                    ? play::kRemoverFirstEnd
                                    : play::kRemoverSecondEnd;
  Pimple_Remover->setPosition(p + end.tool);
  Spare_Pimple->setPosition(p + end.probe);
  // The probe is shared by all tools of this file, each with its own scale, and the scale changes
  // its bounding box. It has to be set before the hit tests or the previous tool's reach would
  // apply.
  Spare_Pimple->setScale(play::kRemoverProbeScale);

  // There is no early exit: one move can hit several rashes, and each is counted.
  for (int n = 1; n <= play::kPimpleGroups; ++n) {
    Sprite* rash = Pimple_Rash[n];
    if (!meets(Spare_Pimple, rash)) continue;
    if (rash->getTag() == play::kRashNotPopped) {
      playOnce(play::kPimplePopSound);
      rash->setTag(play::kRashPopped);
      rash->runAction(ScaleTo::create(play::kRashGrowTime, 1.0f));
      Pimple_Hint[n]->setVisible(false);
      // Testing for equality makes the end of the pass run once, on the hit that reaches kPops.
      if (++Pop_Count == play::kPops) {
        after(this, play::kReversalDelay, [this] { Pimple_Reversal(); });
        // No step is armed while the remover turns; Pimple_Reversal arms step 1 again after its
        // own delay.
        Active_Tool = play::kNoStep;
        // The remover turns round to offer its other end.
        Pimple_Remover->runAction(Sequence::create(
            {DelayTime::create(play::kRemoverTurnDelay),
             Spawn::create(
                 {RotateTo::create(play::kRemoverTurnTime, play::kRemoverTurnAngle),
                  MoveTo::create(play::kRemoverTurnTime, play::kToolEntryPlace.at(Win_Size))})}));
      }
    } else if (rash->getTag() == play::kRashToClear) {
      playOnce(play::kOuchSound);
      rash->setTag(play::kRashCleared);
      // The scaling and the fade run one after the other, so the rash is gone after twice
      // kRashClearTime.
      rash->runAction(
          Sequence::create({ScaleTo::create(play::kRashClearTime, play::kRashClearScale),
                            FadeOut::create(play::kRashClearTime)}));
      Pimple_Hint[n]->setVisible(false);
      Pimple_1[n]->setTexture(play::kPimple2Image);
      if (++Pop_Count == play::kPops) {
        Active_Tool = play::kNoStep;
        playOnce(play::kToolCompleteSound);
        after(this, play::kPimpleFinishDelay, [this] { Pimple_Finish(); });
      }
    }
  }
}

// Starts the second pass. Without the reset of Pop_Count the next hit would count kPops + 1, the
// equality test would never match and the step could not end.
void RodiRir::Pimple_Reversal() {
  Active_Tool = kStepPimples;
  Pop_Count = 0;
  Pimple_Remover->setTag(kRemoverSecondEndTag);
  for (int n = 1; n <= play::kPimpleGroups; ++n) {
    Pimple_Rash[n]->setTag(play::kRashToClear);
    Pimple_Hint[n]->setVisible(true);
  }
}

void RodiRir::Pimple_Finish() {
  Tool_Exit_Effect(Pimple_Remover);
  // The tag is set before the button comes in, so a click finds the task that belongs to this
  // step.
  Next_Item->setTag(play::kPimpleNextTag);
  Next_Button_Entery(0);
}

// ---- step 3: the foundation tube --------------------------------------------------------------

void RodiRir::Foundation_Tube_Moved(const Vec2& p) {
  Tool_Hint_Show(kHintFoundation);
  Spare_Pimple->setScale(play::kTubeProbeScale);
  Spare_Pimple->setPosition(p + play::kTubeProbeOffset);
  Foundation_Tube->setPosition(p);

  // Every dot the probe covers is sprayed in this event, also after the first has paused moves.
  for (int n = 1; n <= play::kPimpleGroups; ++n) {
    Sprite* dot = Foundation_Dot[n];
    // The tag is tested first, so a dot that has been sprayed is skipped and cannot raise
    // Dot_Count again.
    if (dot->getTag() != kDotNotSprayed || !meets(Spare_Pimple, dot)) continue;
    Active_Tool = play::kNoStep;
    // Overrides the finger position set above and holds the tube at the dot while moves are
    // paused. If one move covers two dots, the tube ends at the higher-numbered one.
    Foundation_Tube->setPosition(dot->getPosition() + play::kTubeAtDot);
    ++Dot_Count;
    dot->setTag(kDotSprayed);
    Pimple_Hint[n]->setVisible(false);
    dot->runAction(FadeIn::create(play::kDotFadeInTime));
    playOnce(play::kSpraySound);
    Foundation_Tube->runAction(Animate::create(framesOf(
        std::begin(play::kTubeFrames), std::end(play::kTubeFrames), play::kTubeFrameTime, 1)));
    if (Dot_Count < play::kPimpleGroups) {
      after(this, play::kDotPause, [this] {
        // The count is tested again when the pause ends, because a later dot in the same event may
        // have finished the step. With three groups and Dot_Count at 1, a move over two dots
        // counts 2 and queues this callback, then counts 3 and completes; the callback finds 3 and
        // leaves the step unarmed.
        if (Dot_Count < play::kPimpleGroups) Active_Tool = kStepFoundation;
      });
      continue;
    }
    Active_Tool = play::kNoStep;
    playOnce(play::kToolCompleteSound);
    for (Sprite* s : {Foundation_Dot[1], Foundation_Dot[2], Foundation_Dot[3], Foundation_Dust}) {
      s->runAction(Sequence::create(
          {DelayTime::create(play::kDotFadeOutDelay), FadeOut::create(play::kDotFadeOutTime)}));
    }
    after(this, play::kFoundationFinishDelay, [this] { Foundation_Finish(); });
  }
}

void RodiRir::Foundation_Finish() {
  // Stopping comes first: in the other order it would also cancel any action the exit effect
  // starts on the tube.
  Foundation_Tube->stopAllActions();
  Tool_Exit_Effect(Foundation_Tube);
  Next_Item->setTag(play::kFoundationNextTag);
  // The Next button slides in on its own here: no dimmed backdrop, no counted appearance.
  Next_Menu->runAction(EaseBackOut::create(
      MoveTo::create(play::kNextMenuInTime,
                     Vec2(Win_Size.width + play::kNextMenuInDx, Next_Menu->getPositionY()))));
}

// ---- steps 6 and 7: rubbing a layer to full opacity -------------------------------------------

void RodiRir::Nose_Spot_Moved(const Vec2& p) {
  // Progress is kept in the opacity of Nose_Spot itself. Each move that meets the hint adds one
  // step, so the spot fills with finger movement and not with time, and the first hit at or above
  // kNoseFullFrom ends the step.
  Tool_Hint_Show(kHintNose);
  Spare_Pimple->setScale(play::kNoseProbeScale);
  Spare_Pimple->setPosition(p + play::kNoseProbeOffset);
  Nose_Spot_Brush_Head->setPosition(p + play::kNoseHeadOffset);
  Nose_Spot_Brush_Handle->setPosition(p + play::kNoseHandleOffset);
  if (!meets(Spare_Pimple, Nose_Hint)) return;
  // The hint goes away at the first contact but stays the hit target, which works because meets
  // also tests hidden nodes.
  Nose_Hint->setVisible(false);
  if (Nose_Spot->getOpacity() < play::kNoseFullFrom) {
    Rubbing_Sound_Start();
    // The sum is cut to 8 bits, so kNoseFullFrom - 1 + kOpacityStep must not exceed 255: 254 + 2
    // would wrap to 0 and the spot would vanish.
    Nose_Spot->setOpacity(static_cast<uint8_t>(Nose_Spot->getOpacity() + play::kOpacityStep));
    return;
  }
  Rubbing_Sound_Stop();
  Nose_Spot->setOpacity(255);
  Active_Tool = play::kNoStep;
  playOnce(play::kToolCompleteSound);
  after(this, play::kNoseFinishDelay, [this] { Nose_Spot_Finish(); });
}

void RodiRir::Nose_Spot_Finish() {
  const float W = Win_Size.width;
  playOnce(play::kToolExitSound);
  // Has to precede the move away, which it would otherwise cancel as well.
  Nose_Spot_Brush_Head->stopAllActions();  // ends its brush animation
  Nose_Spot_Brush_Head->runAction(
      MoveTo::create(play::kBrushAwayTime,
                     Vec2(W / 2 + play::kNoseHeadAwayDx, Nose_Spot_Brush_Head->getPositionY())));
  Nose_Spot_Brush_Handle->runAction(MoveTo::create(
      play::kBrushAwayTime,
      Vec2(W / 2 + play::kNoseHandleAwayDx, Nose_Spot_Brush_Handle->getPositionY())));
  Next_Item->setTag(play::kNoseNextTag);
  Next_Button_Entery(0);
}

void RodiRir::Blush_Moved(const Vec2& p) {
  // Works like the nose spot, with the opacity of Use_Item[1] as the progress, but the layer is
  // also the hit target and the end is handled in this call, without a delayed finish.
  Tool_Hint_Show(kHintBlush);
  Blush_Brush_Head->setPosition(p + play::kBlushHeadOffset);
  Blush_Brush_Handle->setPosition(p);
  Spare_Pimple->setScale(play::kBlushProbeScale);
  Spare_Pimple->setPosition(p + play::kBlushProbeOffset);
  Sprite* blush = Use_Item[1];
  if (!meets(Spare_Pimple, blush)) return;
  // The comparison is strict, so an opacity equal to kBlushFullAbove still takes one more step.
  if (blush->getOpacity() > play::kBlushFullAbove) {
    const float W = Win_Size.width;
    Rubbing_Sound_Stop();
    Active_Tool = play::kNoStep;
    blush->setOpacity(255);
    playOnce(play::kToolExitSound);
    Blush_Brush_Head->stopAllActions();
    Blush_Brush_Head->runAction(
        MoveTo::create(play::kBrushAwayTime,
                       Vec2(W / 2 + play::kBrushHeadHomeDx, Blush_Brush_Head->getPositionY())));
    Blush_Brush_Handle->runAction(
        MoveTo::create(play::kBrushAwayTime,
                       Vec2(W / 2 + play::kBrushHandleHomeDx, Blush_Brush_Handle->getPositionY())));
    Next_Item->setTag(play::kBlushNextTag);
    Next_Button_Entery(0);
    return;
  }
  Rubbing_Sound_Start();
  // Nose_Hint serves as the marker of this step too.
  Nose_Hint->setVisible(false);
  // kBlushFullAbove + kOpacityStep must stay within 255: a limit of 250 with a step of 5 reaches
  // exactly 255, while a step of 6 would wrap to 0.
  blush->setOpacity(static_cast<uint8_t>(blush->getOpacity() + play::kOpacityStep));
}

// ---- steps 8 and 9: the contact lenses --------------------------------------------------------

void RodiRir::Lens_Moved(int step, const Vec2& p) {
  Tool_Hint_Show(kHintLens);
  const bool right = step == kStepRightLens;
  Sprite* lens = right ? Right_Lens : Left_Lens;
  Sprite* eye = right ? EyeBall_Right : EyeBall_Left;
  lens->setPosition(p);
  Spare_Pimple->setPosition(p);
  Spare_Pimple->setScale(play::kLensProbeScale);
  // The eye's tag lets a lens land once; after that, touching the same eye only drags the sprite.
  if (eye->getTag() != kEyeNoLens || !meets(Spare_Pimple, eye)) return;
  eye->setTag(kEyeLens);
  eye->setVisible(true);
  eye->setTexture(play::kLensOnEyeImage);
  // The loose lens leaves the scene in the same call in which the eye takes the lens texture, so
  // the two are not shown together.
  lens->setPosition(play::kLensPark);
  Active_Tool = play::kNoStep;
  if (!right) {
    // The left eye only passes on to the right one; the step that follows is armed in
    // Lens_Hand_Over.
    after(this, play::kLensHandOverDelay, [this] { Lens_Hand_Over(); });
    return;
  }
  playOnce(play::kToolCompleteSound);
  // The dress-up panel takes over on the lens category; no Next button here.
  DressUp_MainTool_clicked = play::kLensCategory;
  SubToolPanel_In_Screen(0);
}

void RodiRir::Lens_Hand_Over() {
  const Vec2 lift(play::kLidLift.x, play::kLidLift.y);
  // The lid turns, lifts, waits, then turns and drops back together. The closing move is the exact
  // opposite of the lift, so a lift of (10, 40) is undone by (-10, -40) and the lid ends where it
  // began, after three times kLidMoveTime plus kLidOpenWait.
  Right_Lens_Lid->runAction(Sequence::create(
      {RotateTo::create(play::kLidMoveTime, play::kLidOpenAngle),
       MoveBy::create(play::kLidMoveTime, lift), DelayTime::create(play::kLidOpenWait),
       Spawn::create({RotateTo::create(play::kLidMoveTime, 0.0f),
                      MoveBy::create(play::kLidMoveTime, Vec2(-lift.x, -lift.y))})}));
  // This timer runs beside the lid's sequence and does not wait for it. The positions are read
  // when the callback runs, so a change to either timing changes where the lid leaves from.
  after(this, play::kRightLensInDelay, [this] {
    Right_Lens->runAction(
        MoveTo::create(play::kRightLensInTime, play::kRightLensWorkPlace.at(Win_Size)));
    playOnce(play::kToolExitSound);
    for (Sprite* s : {Lens_Box, Right_Lens_Lid, Left_Lens_Lid}) {
      s->runAction(
          MoveTo::create(play::kLensBoxAwayTime,
                         Vec2(s->getPositionX() + play::kLensBoxAwayDx, s->getPositionY())));
    }
    // Step 9 is armed when the lens starts to slide in, not when it arrives.
    Active_Tool = kStepRightLens;
  });
}

// ---- steps 14 and 15: the lash tool -----------------------------------------------------------

void RodiRir::Lash_Moved(int step, const Vec2& p) {
  Tool_Hint_Show(kHintLash);
  Spare_Pimple->setScale(play::kLashProbeScale);
  Spare_Pimple->setPosition(p + play::kLashProbeOffset);
  Lash_Tool->setPosition(p);
  const bool left = step == kStepLeftLash;
  Sprite* lashes = left ? EyeLash_Left : EyeLash_Right;
  // The lashes serve as a target whether or not they are shown; Lash_Finish makes them visible.
  if (!meets(Spare_Pimple, lashes)) return;
  // Disarmed before the landing, so that later moves neither pull the tool off the lashes nor
  // queue the two timers again.
  Active_Tool = play::kNoStep;
  const play::Offset land = left ? play::kLashLandLeft : play::kLashLandRight;
  Lash_Tool->runAction(MoveTo::create(play::kLashLandTime, lashes->getPosition() + land));
  after(this, play::kLashCurlDelay, [this] { Lash_Curl(); });
  // Both delays count from the hit, not from each other. The step is captured by value because
  // Active_Tool no longer holds it by then.
  after(this, play::kLashFinishDelay, [this, step] { Lash_Finish(step); });
}

void RodiRir::Lash_Curl() {
  // Lasts the number of frames times kLashFrameTime times kLashCurls: four frames of 0.1 s played
  // twice would take 0.8 s. Lash_Finish runs on its own timer and does not wait for the curls, so
  // a longer animation needs a longer kLashFinishDelay.
  Lash_Tool->runAction(
      Animate::create(framesOf(std::begin(play::kLashFrames), std::end(play::kLashFrames),
                               play::kLashFrameTime, play::kLashCurls)));
}

void RodiRir::Lash_Finish(int step) {
  const bool left = step == kStepLeftLash;
  // The completion sound marks the end of the pair, so the left eye gets only the exit sound
  // below.
  if (!left) playOnce(play::kToolCompleteSound);
  (left ? EyeLash_Left : EyeLash_Right)->setVisible(true);
  Lash_Tool->runAction(MoveTo::create(
      play::kLashAwayTime,
      Vec2(Lash_Tool->getPositionX() + play::kLashAwayDx, Lash_Tool->getPositionY())));
  playOnce(play::kToolExitSound);
  // The tag is chosen now but written in the delayed callback, right before the button enters, so
  // each eye's Next leads to its own task.
  const int tag = left ? play::kLashNextTagLeft : play::kLashNextTagRight;
  after(this, play::kLashNextDelay, [this, tag] {
    Next_Item->setTag(tag);
    Next_Button_Entery(0);
  });
}
