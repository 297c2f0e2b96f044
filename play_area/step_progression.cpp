// The step progression: the Next button and the fixed chain of 29 tasks it drives. The task
// table lives in tables.h; this file walks it and adds the staged follow-ups of the rows that
// need more than a move and an arming.
#include <cstdio>
#include <string>
#include <vector>

#include "glimmora/action.h"
#include "glimmora/audio.h"
#include "glimmora/engine.h"
#include "play_area/rodirir.h"
#include "play_area/tables.h"
#include "shell/admob_helper.h"
#include "shell/globals.h"

using namespace gm;

namespace {
void playOnce(const char* file) { audio().playEffect(file, false, 1.0f, 0.0f, 1.0f); }

MoveTo* moveTo(double t, const Vec2& p) { return MoveTo::create(t, p); }
}  // namespace

// The backdrop test reads the counter before it is raised: counting from 0, the values 0 to 6 pass
// and 7 does not. The slide changes x alone, since the target takes the menu's current y.
// Next_clicked undoes both effects.
void RodiRir::Next_Button_Entery(float) {
  if (Next_Entry_Count <= play::kBackdropAppearances) Black_Bg->setVisible(true);
  ++Next_Entry_Count;
  const Vec2 in(Win_Size.width + play::kNextInDx, Next_Menu->getPositionY());
  Next_Menu->runAction(EaseBackIn::create(moveTo(play::kNextSlide, in)));
}

// The button's tag carries the number of the finished task. A null sender, or one that is not a
// Node, gives task 0: the click still sounds, hides the backdrop and slides the menu out, but no
// event is sent and no row runs. The range test also keeps the index into kTaskRows, entries 0 to
// 29, valid.
void RodiRir::Next_clicked(Ref* sender) {
  auto* item = dynamic_cast<Node*>(sender);
  const int task = item != nullptr ? item->getTag() : 0;
  playOnce(play::kNextClickSound);
  AdmobHelper::Hide_RectAngleBannerAd();
  Black_Bg->setVisible(false);
  const Vec2 out(Win_Size.width + play::kNextOutDx, Next_Menu->getPositionY());
  Next_Menu->runAction(EaseBackOut::create(moveTo(play::kNextSlide, out)));
  if (task >= 1 && task <= play::kTasks) {
    char event[48];
    std::snprintf(event, sizeof event, play::kTaskEventFormat, task);
    AdmobHelper::SET_GAME_ANALITICS_METHOD(event);
    Next_Task_Row(task);
  }
  AdmobHelper::Hide_RectAngleBannerAd();
}

// Returns at once; fn runs later as an action of this object, not of a prop, so stopping a prop's
// actions leaves it pending. The caller's locals are gone by then, so fn must capture them by
// value.
void RodiRir::Follow_Up(double delay, const std::function<void()>& fn) {
  runAction(Sequence::create({DelayTime::create(delay), CallFunc::create(fn)}));
}

// Expects task in 1 to 29, as checked by Next_clicked. Zoom, panel, moves and category are started
// in this one call and overlap; the order of what follows rests on the waits alone.
void RodiRir::Next_Task_Row(int task) {
  const play::TaskRow& row = play::kTaskRows[task];
  const Vec2 C(Win_Size.width / 2, Win_Size.height / 2);
  const double zoomWait = Anim_Time + 0.5;

  if (row.zoom.has) Character_Scale_Position(row.zoom.scale, row.zoom.x, row.zoom.y);
  if (row.parkPanel) Park_SubToolPanel();
  // Row 11 restarts the eye-shadow brush, so its running animation stops before the move.
  if (task == 11) Eye_Shadow_Brush_Head->stopAllActions();
  // These moves have to start after the stop for row 11, which would otherwise cancel the brush
  // head's new move too.
  for (const play::PropMove& m : row.moves) {
    // A null member pointer marks an unused slot and must not be applied.
    if (m.tool == nullptr) continue;
    (this->*m.tool)->runAction(moveTo(play::kPropMove, C + Vec2(m.dx, m.dy)));
  }
  if (row.openCategory != 0) Open_Category(row.openCategory);

  switch (task) {
    case 1:
      // One chain with two equal waits: the tube enters at Anim_Time + 0.5 and step 2 is armed at
      // twice that. The step is set before setMask, which picks its layer by the current step,
      // here Face_Mask.
      runAction(Sequence::create({DelayTime::create(zoomWait), CallFunc::create([this] { Tool_Entry_Effect(Cream_Tube); }),
                                  DelayTime::create(zoomWait), CallFunc::create([this] {
                                    Active_Tool = 2;
                                    setMask();
                                  })}));
      break;
    case 2:
      Follow_Up(zoomWait, [this] {
        Tool_Entry_Effect(Foundation_Tube);
        Active_Tool = 3;
        // Groups count from 1. The pimple hints are reused to mark the foundation dots, so they
        // are moved before they are shown.
        for (int k = 1; k <= play::kPimpleGroups; ++k) {
          Pimple_Hint[k]->setPosition(Foundation_Dot[k]->getPosition());
          Pimple_Hint[k]->setVisible(true);
        }
      });
      break;
    case 3:
      // The massage waits for its tap; the current step stays where the touch code left it.
      for (Node* n : {static_cast<Node*>(Hand_1), static_cast<Node*>(Hand_2), static_cast<Node*>(Foundation_Applier)}) {
        n->runAction(Sequence::create({DelayTime::create(0.5), Show::create()}));
      }
      break;
    case 4:
      Compact_Opening(Powder_Compact_Base, Powder_Compact_Lid);
      // The lid's three one-second actions end at 3.0 s, which is kCompactWait, so the brush comes
      // in once the compact lies open.
      Follow_Up(play::kCompactWait, [this] {
        Stage_P(Powder_Brush_Head, Powder_Brush_Handle, Powder_Compact_Base, Powder_Compact_Lid, 4);
      });
      break;
    case 5:
      Compact_Opening(Blush_Compact_Base, Blush_Compact_Lid);
      Follow_Up(play::kCompactWait, [this] {
        Stage_P(Second_Powder_Brush_Head, Second_Powder_Brush_Handle, Blush_Compact_Base, Blush_Compact_Lid, 5);
      });
      break;
    case 6:
      Follow_Up(play::kStageWait, [this] { Stage_N(); });
      break;
    case 7:
      Follow_Up(play::kStageWait, [this] { Stage_B(); });
      break;
    case 9:
      // The shift is relative and equal for the five sprites, so lenses and lids keep their places
      // on the box.
      for (Sprite* s : {Lens_Box, Right_Lens, Left_Lens, Right_Lens_Lid, Left_Lens_Lid}) {
        s->runAction(moveTo(play::kPropMove, s->getPosition() + Vec2(play::kLensBoxShift, 0)));
      }
      Follow_Up(play::kStageWait, [this] { Stage_L(); });
      break;
    case 10:
      Follow_Up(play::kStageWait, [this] {
        Stage_S(play::kStageSZoom10.scale, play::kStageSZoom10.x, play::kStageSZoom10.y, 10, play::kA);
      });
      break;
    case 11:
      Follow_Up(play::kStageWait, [this] {
        Stage_S(play::kStageSZoom11.scale, play::kStageSZoom11.x, play::kStageSZoom11.y, 11, play::kB);
      });
      break;
    case 29:
      ComleteView(0);
      break;
    default:
      // Tasks 13, 14, 16, 17, 19, 20 and 22 have a step to arm here. The other tasks of this
      // branch have step 0 and end with the category opened above.
      if (row.arm.step != 0) {
        const play::Arm arm = row.arm;
        Follow_Up(play::kStageWait, [this, arm] {
          Active_Tool = arm.step;
          if (arm.mask) setMask();
          if (arm.layout >= 0) Lay_Out_Check_Points(arm.layout);
        });
      }
      break;
  }
}

// Base and lid slide to the same spot together; the lid then turns and moves aside, taking 3 s
// against the base's 1 s.
void RodiRir::Compact_Opening(Node* base, Node* lid) {
  const Vec2 open = play::kCompactOpen.at(Win_Size);
  base->runAction(moveTo(play::kPropMove, open));
  lid->runAction(Sequence::create({moveTo(play::kPropMove, open), RotateTo::create(play::kPropMove, play::kLidTurn),
                                   moveTo(play::kPropMove, play::kLidAside.at(Win_Size))}));
}

void RodiRir::Stage_P(Sprite* head, Node* handle, Node* base, Node* lid, int step) {
  head->runAction(moveTo(play::kPropMove, play::kPowderHeadPlace.at(Win_Size)));
  handle->runAction(moveTo(play::kPropMove, play::kPowderHandlePlace.at(Win_Size)));
  const Vec2 away = play::kLeftPark.at(Win_Size);
  // Counted from this call, the brush is in place at 1.0 s and animated from 1.3 s; at 2.3 s the
  // view zooms and the compact leaves; the step is armed Anim_Time + 0.5 later. Steps 4 and 5
  // share this path and differ in the sprites and the mask layer.
  runAction(Sequence::create(
      {DelayTime::create(play::kStageWait), CallFunc::create([this, head] { Brush_Animation(head, play::kPowderBrushFrames); }),
       DelayTime::create(play::kPropMove), CallFunc::create([this, base, lid, away] {
         Character_Scale_Position(play::kStagePZoom.scale, play::kStagePZoom.x, play::kStagePZoom.y);
         base->runAction(moveTo(play::kPropMove, away));
         lid->runAction(moveTo(play::kPropMove, away));
       }),
       DelayTime::create(Anim_Time + 0.5), CallFunc::create([this, step] {
         Active_Tool = step;
         setMask();
       })}));
}

// Runs 1.3 s after the press, when the brush has finished its 1 s move. Step 6 has no row in
// kRevealLayers, so no mask is set.
void RodiRir::Stage_N() {
  Character_Scale_Position(play::kStageNZoom.scale, play::kStageNZoom.x, play::kStageNZoom.y);
  Nose_Hint->setVisible(true);
  Brush_Animation(Nose_Spot_Brush_Head, play::kNoseBrushFrames);
  Active_Tool = 6;
}

void RodiRir::Stage_B() {
  Blush_Brush_Head->runAction(moveTo(play::kPropMove, play::kBlushHeadPlace.at(Win_Size)));
  Blush_Brush_Handle->runAction(moveTo(play::kPropMove, play::kBlushHandlePlace.at(Win_Size)));
  Follow_Up(play::kStageWait, [this] {
    Character_Scale_Position(play::kStageBZoom.scale, play::kStageBZoom.x, play::kStageBZoom.y);
    Blusher_Box->runAction(moveTo(play::kPropMove, play::kBlusherBoxAway.at(Win_Size)));
    // The hint shown in Stage_N serves again here at another place.
    Nose_Hint->setPosition(play::kNoseHintBlushPlace.at(Win_Size));
    Nose_Hint->setVisible(true);
    Brush_Animation(Blush_Brush_Head, play::kBlushBrushFrames);
    Active_Tool = 7;
  });
}

// The lid turns until 0.5 s, moves aside until 1.0, rests until 1.8 and is back by 2.3; its two
// MoveBy steps cancel out. The lens travels from 0.8 to 1.3, and step 8 is active as soon as it
// sets off.
void RodiRir::Stage_L() {
  Character_Scale_Position(play::kStageLZoom.scale, play::kStageLZoom.x, play::kStageLZoom.y);
  Left_Lens_Lid->runAction(Sequence::create(
      {RotateTo::create(0.5, 260.0f), MoveBy::create(0.5, Vec2(-50, 50)), DelayTime::create(0.8),
       Spawn::create({RotateTo::create(0.5, 0.0f), MoveBy::create(0.5, Vec2(50, -50))})}));
  Follow_Up(0.8, [this] {
    Left_Lens->runAction(moveTo(0.5, play::kLeftLensPlace.at(Win_Size)));
    Active_Tool = 8;
  });
}

// The step is active at once, while the mask and the check points follow after Anim_Time + 0.5;
// until then the points keep their earlier layout.
void RodiRir::Stage_S(float scale, int x, int y, int step, int layout) {
  Character_Scale_Position(scale, x, y);
  Active_Tool = step;
  Brush_Animation(Eye_Shadow_Brush_Head, play::kNoseBrushFrames);
  Follow_Up(Anim_Time + 0.5, [this, layout] {
    setMask();
    Lay_Out_Check_Points(layout);
  });
}

// The pattern is a printf format that must hold exactly one %d. 27 frames of 0.1 s make a 2.7 s
// loop that never ends by itself, so a brush that is animated again has to be stopped first, as
// row 11 does.
void RodiRir::Brush_Animation(Sprite* brush, const char* pattern) {
  std::vector<std::string> frames;
  frames.reserve(play::kBrushFrames);
  for (int i = 1; i <= play::kBrushFrames; ++i) {
    char name[80];
    std::snprintf(name, sizeof name, pattern, i);
    frames.emplace_back(name);
  }
  brush->runAction(RepeatForever::create(Animate::create(Animation::create(frames, play::kBrushFrameTime))));
}

void RodiRir::Lay_Out_Check_Points(int layout) {
  if (layout < 0 || layout >= static_cast<int>(std::size(play::kLayouts))) return;
  const play::Layout& l = play::kLayouts[layout];
  // "Points 1 to count" are the first `count` entries, the same ones the coverage scan reads.
  for (int i = 0; i < Check_Point_Count && i < kCheckPoints; ++i) Check_Point[i]->setPosition(play::kCheckPointPark);
  // The parking loop needs the old count, so it is replaced only now: going from 40 points to 19
  // must park 40. The loop below is bounded by l.size alone, so no layout may be longer than
  // kCheckPoints.
  Check_Point_Count = l.size;
  // Only x stretches with the window: point (413, 87) in a window 1536 wide lands at x 826, still
  // 87 from mid-height.
  const float sx = Win_Size.width / 768.0f, midY = Win_Size.height / 2;
  for (int i = 0; i < l.size; ++i) Check_Point[i]->setPosition(l.points[i].x * sx, midY + l.points[i].y);
}

void RodiRir::Park_SubToolPanel() {
  if (SubTool_Panel != nullptr) SubTool_Panel->setPosition(play::kPanelBgPark.at(Win_Size));
  if (SubTool_List != nullptr) SubTool_List->setPosition(play::kPanelListPark.at(Win_Size));
}

// The panel call is not given the category, so the member has to be set before it.
void RodiRir::Open_Category(int category) {
  DressUp_MainTool_clicked = category;
  SubToolPanel_In_Screen(0);
}
