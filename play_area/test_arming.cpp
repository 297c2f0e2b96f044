// Test-only hooks of the play area (the headless `test NAME ARGS...` command): put a fresh play
// area straight into the state in which the progression leaves a task or a touch step, or give
// the Next button a tag as the code that ends a task does, so that one step can be tested
// without replaying every earlier one.
//   test next N   the Next button gets tag N (any integer) and slides in; the step becomes 100
//   test task N   task N (1..29) is armed: framing, props, current step, snapshot, check points
//   test step S   touch step S (1..18) is armed (steps 8 and 9 have no task number of their own)
//   test mask     setMask for the current step, as the step set-up calls it
//   test frame S X Y   Char_Layer at once at scale S with its corner at (X, Y), its actions stopped
//   test expect step S / test expect points N   fails the script unless the current step is S /
//                 the check-point count is N (these two have no node of their own to dump)
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "glimmora/test_hooks.h"
#include "play_area/rodirir.h"
#include "play_area/tables.h"

using namespace gm;

namespace {

// What the progression has done by the time task/step is being played. Positions are the final
// places of the rows' moves, applied at once.
struct ArmPlace {
  gm::Sprite* RodiRir::*node;
  play::WinPos at;
};
struct ArmRow {
  int task;          // the task being played (0: a step between tasks)
  int step;          // touch step armed (100: none, the massage or a dress-up pick)
  play::Zoom frame;  // the framing the last zoom left
  ArmPlace places[5];
  const char* brushFrames;  // brush animation running on places[0] (null: none)
  int category;             // dress-up category open (0: none)
  int layout;               // check-point layout laid (-1: the creation layout)
};

constexpr play::WinPos C(float dx, float dy) { return play::centre(dx, dy); }
constexpr ArmPlace kNone = {nullptr, {0, 0, 0, 0}};
constexpr play::Zoom Z(float s, int x, int y) { return play::Zoom{true, s, x, y}; }

const ArmRow kArmRows[] = {
    {1, 1, Z(1, 0, 0), {{&RodiRir::Pimple_Remover, play::kToolEntryPlace}, kNone, kNone}, nullptr, 0, -1},
    {2, 2, Z(1.05f, 0, -20), {{&RodiRir::Cream_Tube, play::kToolEntryPlace}, kNone, kNone}, nullptr, 0, -1},
    {3, 3, Z(1.4f, 30, 0), {{&RodiRir::Foundation_Tube, play::kToolEntryPlace}, kNone, kNone}, nullptr, 0, -1},
    {4, 100, Z(1.08f, 10, 0), {kNone, kNone, kNone}, nullptr, 0, -1},
    {5, 4, play::kStagePZoom, {{&RodiRir::Powder_Brush_Head, play::kPowderHeadPlace}, {&RodiRir::Powder_Brush_Handle, play::kPowderHandlePlace}, kNone}, play::kPowderBrushFrames, 0, -1},
    {6, 5, play::kStagePZoom, {{&RodiRir::Second_Powder_Brush_Head, play::kPowderHeadPlace}, {&RodiRir::Second_Powder_Brush_Handle, play::kPowderHandlePlace}, kNone}, play::kPowderBrushFrames, 0, -1},
    {7, 6, play::kStageNZoom, {{&RodiRir::Nose_Spot_Brush_Head, C(201, -104)}, {&RodiRir::Nose_Spot_Brush_Handle, C(203, -264)}, kNone}, play::kNoseBrushFrames, 0, -1},
    {8, 7, play::kStageBZoom, {{&RodiRir::Blush_Brush_Head, play::kBlushHeadPlace}, {&RodiRir::Blush_Brush_Handle, play::kBlushHandlePlace}, {&RodiRir::Blusher_Box, play::kBlusherBoxAway}}, play::kBlushBrushFrames, 0, -1},
    {9, 100, Z(1, 0, 0), {kNone, kNone, kNone}, nullptr, 1, -1},
    {0, 8, play::kStageLZoom, {{&RodiRir::Left_Lens, play::kLeftLensPlace}, {&RodiRir::Lens_Box, C(-160, -140)}, {&RodiRir::Right_Lens, C(-227, -142)}, {&RodiRir::Left_Lens_Lid, C(-91, -128)}, {&RodiRir::Right_Lens_Lid, C(-227, -142)}}, nullptr, 0, -1},
    {0, 9, play::kStageLZoom, {{&RodiRir::Right_Lens, play::kLeftLensPlace}, kNone, kNone}, nullptr, 0, -1},
    {10, 100, play::kStageLZoom, {kNone, kNone, kNone}, nullptr, 2, -1},
    {11, 10, play::kStageSZoom10, {{&RodiRir::Eye_Shadow_Brush_Head, C(160, -104)}, {&RodiRir::Eye_Shadow_Brush_Handle, C(203, -264)}, kNone}, play::kNoseBrushFrames, 0, play::kA},
    {12, 11, play::kStageSZoom11, {{&RodiRir::Eye_Shadow_Brush_Head, C(160, -104)}, {&RodiRir::Eye_Shadow_Brush_Handle, C(203, -264)}, kNone}, play::kNoseBrushFrames, 0, play::kB},
    {13, 100, Z(1, 0, 0), {kNone, kNone, kNone}, nullptr, 3, -1},
    {14, 12, Z(1.4f, -100, 0), {{&RodiRir::Eyeliner, C(134, -114)}, kNone, kNone}, nullptr, 0, play::kC},
    {15, 13, Z(1.4f, 100, 0), {{&RodiRir::Eyeliner, C(134, -114)}, kNone, kNone}, nullptr, 0, play::kD},
    {16, 100, Z(1, 0, 0), {kNone, kNone, kNone}, nullptr, 4, -1},
    {17, 14, Z(1.4f, -100, 30), {{&RodiRir::Lash_Tool, C(137, -200)}, kNone, kNone}, nullptr, 0, -1},
    {18, 15, Z(1.4f, 100, 30), {{&RodiRir::Lash_Tool, C(137, -200)}, kNone, kNone}, nullptr, 0, -1},
    {19, 100, Z(1, 0, 0), {kNone, kNone, kNone}, nullptr, 5, -1},
    {20, 16, Z(1.4f, -100, 30), {{&RodiRir::Brow_Pencil, C(134, -114)}, kNone, kNone}, nullptr, 0, play::kE},
    {21, 17, Z(1.4f, 100, 30), {{&RodiRir::Brow_Pencil, C(134, -114)}, kNone, kNone}, nullptr, 0, play::kF},
    {22, 100, Z(1, 0, 0), {kNone, kNone, kNone}, nullptr, 6, -1},
    {23, 18, Z(1.2f, 0, 30), {{&RodiRir::Lipstick_Top, C(-276, -151)}, {&RodiRir::Lipstick_Bottom, C(-246, -306)}, kNone}, nullptr, 0, play::kG},
    {24, 100, Z(1.2f, 0, 30), {kNone, kNone, kNone}, nullptr, 7, -1},
    {25, 100, Z(1, 0, 0), {kNone, kNone, kNone}, nullptr, 8, -1},
    {26, 100, Z(1, 0, 100), {kNone, kNone, kNone}, nullptr, 9, -1},
    {27, 100, Z(1, 0, -20), {kNone, kNone, kNone}, nullptr, 10, -1},
    {28, 100, Z(1, 0, 0), {kNone, kNone, kNone}, nullptr, 11, -1},
    {29, 100, Z(1, 0, 100), {kNone, kNone, kNone}, nullptr, 12, -1},
};

bool parseInt(const std::string& s, int& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (end == nullptr || *end != '\0' || v < -1000000 || v > 1000000) return false;
  out = static_cast<int>(v);
  return true;
}

std::string oneNumber(const char* hook, const std::vector<std::string>& args, int& n) {
  if (args.size() != 1 || !parseInt(args[0], n)) return std::string(hook) + " wants one integer";
  if (RodiRir::current() == nullptr) return std::string(hook) + ": no play area is running";
  return "";
}

}  // namespace

namespace {
using namespace play;

void armForTest(RodiRir& r, const ArmRow& row) {
  // Pending opening or follow-up work would overwrite what is armed here.
  r.stopAllActions();
  r.Char_Layer->stopAllActions();
  r.Next_Menu->stopAllActions();
  r.Next_Menu->setPosition(Vec2(r.Win_Size.width / 2 + 500, r.Win_Size.height / 2 - 181));
  r.Black_Bg->setVisible(false);
  r.Next_Item->setTag(row.task > 1 ? row.task - 1 : 1);

  r.Char_Layer->setScale(row.frame.scale);
  r.Char_Layer->setPosition(static_cast<float>(row.frame.x), static_cast<float>(row.frame.y));
  for (const ArmPlace& p : row.places) {
    if (p.node == nullptr) continue;
    Sprite* s = r.*p.node;
    s->stopAllActions();
    s->setPosition(p.at.at(r.Win_Size));
  }
  if (row.brushFrames != nullptr) r.Brush_Animation(r.*row.places[0].node, row.brushFrames);

  switch (row.step) {
    case 1:
      for (int k = 1; k <= kPimpleGroups; ++k) r.Pimple_Hint[k]->setVisible(true);
      break;
    case 3:
      for (int k = 1; k <= kPimpleGroups; ++k) {
        r.Pimple_Hint[k]->setPosition(r.Foundation_Dot[k]->getPosition());
        r.Pimple_Hint[k]->setVisible(true);
      }
      break;
    case 6:
      r.Nose_Hint->setVisible(true);
      break;
    case 7:
      r.Nose_Hint->setPosition(kNoseHintBlushPlace.at(r.Win_Size));
      r.Nose_Hint->setVisible(true);
      break;
    case 9:
      // Step 8 has dropped the left lens.
      r.EyeBall_Left->setTag(2);
      r.EyeBall_Left->setVisible(true);
      r.EyeBall_Left->setTexture("Glimmora_EyeBall_Char_Left.png");
      r.Left_Lens->setPosition(150000, 150000);
      break;
    default:
      break;
  }
  if (row.task == 4) {
    r.Hand_1->setVisible(true);
    r.Hand_2->setVisible(true);
    r.Foundation_Applier->setVisible(true);
  }

  r.Active_Tool = row.step;
  if (row.step != 100) {
    for (const RevealRow& reveal : kRevealLayers) {
      if (reveal.step == row.step) {
        r.setMask();
        break;
      }
    }
  }
  if (row.layout >= 0) r.Lay_Out_Check_Points(row.layout);
  if (row.category != 0) r.Open_Category(row.category);
}

}  // namespace

void RodiRir::Register_Test_Hooks() {
  static bool registered = false;
  if (registered) return;
  registered = true;

  registerTestHook("next", [](const std::vector<std::string>& args) {
    int n = 0;
    std::string err = oneNumber("next", args, n);
    if (!err.empty()) return err;
    RodiRir* r = RodiRir::current();
    r->Active_Tool = 100;
    r->Next_Item->setTag(n);
    r->Next_Button_Entery(0);
    return std::string();
  });
  registerTestHook("task", [](const std::vector<std::string>& args) {
    int n = 0;
    std::string err = oneNumber("task", args, n);
    if (!err.empty()) return err;
    for (const ArmRow& row : kArmRows) {
      if (row.task == n && n != 0) {
        armForTest(*RodiRir::current(), row);
        return std::string();
      }
    }
    return std::string("task wants a task number from 1 to 29");
  });
  registerTestHook("step", [](const std::vector<std::string>& args) {
    int s = 0;
    std::string err = oneNumber("step", args, s);
    if (!err.empty()) return err;
    for (const ArmRow& row : kArmRows) {
      if (row.step == s && s != 100) {
        armForTest(*RodiRir::current(), row);
        return std::string();
      }
    }
    return std::string("step wants a touch step from 1 to 18");
  });
  registerTestHook("expect", [](const std::vector<std::string>& args) {
    int want = 0;
    if (args.size() != 2 || !parseInt(args[1], want)) return std::string("expect wants step|points and an integer");
    RodiRir* r = RodiRir::current();
    if (r == nullptr) return std::string("expect: no play area is running");
    int got = 0;
    if (args[0] == "step") {
      got = r->Active_Tool;
    } else if (args[0] == "points") {
      got = r->Check_Point_Count;
    } else {
      return std::string("expect wants step or points, not '") + args[0] + "'";
    }
    if (got == want) return std::string();
    return args[0] + " is " + std::to_string(got) + ", not " + std::to_string(want);
  });
  registerTestHook("mask", [](const std::vector<std::string>& args) {
    if (!args.empty()) return std::string("mask takes no arguments");
    if (RodiRir::current() == nullptr) return std::string("mask: no play area is running");
    RodiRir::current()->setMask();
    return std::string();
  });
  registerTestHook("frame", [](const std::vector<std::string>& args) {
    int x = 0, y = 0;
    char* end = nullptr;
    const float scale = args.size() == 3 ? std::strtof(args[0].c_str(), &end) : 0.0f;
    if (args.size() != 3 || end == nullptr || *end != '\0' || !std::isfinite(scale) || !parseInt(args[1], x) ||
        !parseInt(args[2], y)) {
      return std::string("frame wants a scale and two integers");
    }
    RodiRir* r = RodiRir::current();
    if (r == nullptr) return std::string("frame: no play area is running");
    r->Char_Layer->stopAllActions();
    r->Char_Layer->setScale(scale);
    r->Char_Layer->setPosition(static_cast<float>(x), static_cast<float>(y));
    return std::string();
  });
}

namespace {
// Registered at start-up too, so that a hook used before the first visit names the real problem
// (no play area) rather than an unknown hook.
[[maybe_unused]] const bool kHooksAtStart = (RodiRir::Register_Test_Hooks(), true);
}  // namespace
