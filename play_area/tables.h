// The play area's fixed tables: character parts, tool sprites, check-point start positions and
// the check-point layouts, the task table's zooms; walked by short functions elsewhere.
#pragma once

#include <cstddef>
#include <iterator>

#include "glimmora/math.h"
#include "play_area/rodirir.h"

namespace play {

// A window position as a formula in the window size: (fw * W + dx, fh * H + dy).
struct WinPos {
  // The members run as an x pair and then a y pair, so an initialiser reads {fw, dx, fh, dy}. The
  // fractions follow the window, while dx and dy are fixed distances that do not scale with it.
  float fw, dx, fh, dy;
  // Worked out anew at each call from the size passed in. kToolEntryPlace, {1.0, -175, 0.5, -244},
  // gives (593, 268) in a window of 768 by 1024.
  gm::Vec2 at(const gm::Size& win) const { return gm::Vec2(fw * win.width + dx, fh * win.height + dy); }
};
// (W/2 + dx, H/2 + dy).
constexpr WinPos centre(float dx, float dy) { return WinPos{0.5f, dx, 0.5f, dy}; }

// An offset from a centre (character parts, check points) or a design-unit point with a
// centre-relative y (layouts), depending on the table.
struct Offset {
  // The type does not record which origin applies, so a table's entries must not be handed to code
  // written for the other kind. At W = 768 the layout point x 413 lies at 413; read as an offset
  // from the centre it would land at 797, outside the window.
  float x, y;
};

// ---- character parts, in creation order ---------------------------------------------------
enum PartFlags : unsigned { kShown = 0, kHidden = 1, kTransparent = 2 };

// One row describes one sprite member of RodiRir: what image it gets, where it goes and how it
// starts out.
struct PartRow {
  // Names a member slot, not a sprite, so the table can be a compile-time constant; a RodiRir
  // object is needed to reach the sprite itself.
  gm::Sprite* RodiRir::*field;
  const char* name;
  const char* image;
  Offset offset;  // from the centre of Char_Layer
  // The values form bands: eye white 0 and eyeballs 8 are below the body's 10, the make-up parts
  // use 10 and 11, the mask layers 12, and the hair 100. A new part has to fit between the bands
  // it should lie between.
  int z;
  int tag;  // -1: none
  // kHidden and kTransparent are separate bits and can be combined. kShown is 0, the absence of
  // both, so it cannot be tested with a bitwise and.
  unsigned flags;
};

// Parts before the pimple groups, in the order they are created.
inline constexpr PartRow kFaceParts[] = {
    {&RodiRir::Eye_White, "Eye_White", "Glimmora_Eye_white.png", {-27, 91}, 0, -1, kShown},
    {&RodiRir::EyeBall_Left, "EyeBall_Left", "Character_EyeBall_Dummy.png", {111, 93}, 8, 1, kShown},
    {&RodiRir::EyeBall_Right, "EyeBall_Right", "Character_EyeBall_Dummy.png", {-165, 95}, 8, 1, kShown},
    {&RodiRir::Char_Body, "Char_Body", "Glimmora_Char.png", {0, -359}, 10, -1, kShown},
    {&RodiRir::EyeShadow_Left, "EyeShadow_Left", "Glimmora_Character_EyeShadow_Left.png", {93, 102}, 10, 1, kHidden},
    {&RodiRir::EyeShadow_Right, "EyeShadow_Right", "Glimmora_Character_EyeShadow_Right.png", {-157, 104}, 10, 1, kHidden},
    {&RodiRir::EyeLiner_Left, "EyeLiner_Left", "Glimmora_Character_EyeLiner_Left.png", {123, 108}, 11, 1, kHidden},
    {&RodiRir::EyeLiner_Right, "EyeLiner_Right", "Glimmora_Character_EyeLiner_Right.png", {-180, 108}, 11, 1, kHidden},
    {&RodiRir::EyeLash_Left, "EyeLash_Left", "Glimmora_Character_EyeLash_Left.png", {117, 103}, 11, 1, kHidden},
    {&RodiRir::EyeLash_Right, "EyeLash_Right", "Glimmora_Character_EyeLash_Right.png", {-181, 109}, 11, 1, kHidden},
    {&RodiRir::EyeBrow_Left, "EyeBrow_Left", "Glimmora_Character_EyeBrow_Left.png", {101, 168}, 11, 1, kHidden},
    {&RodiRir::EyeBrow_Right, "EyeBrow_Right", "Glimmora_Character_EyeBrow_Right.png", {-177, 168}, 11, 1, kHidden},
    {&RodiRir::Use_Item_Default, "Use_Item_Default", "Glimmora_Use_Item_7_8.png", {-32, -141}, 11, 1, kHidden},
    {&RodiRir::Char_Hair, "Char_Hair", "Glimmora_Char_Hair.png", {-33, 73}, 100, -1, kShown},
    {&RodiRir::Dust_Mask, "Dust_Mask", "Glimmora_Dast_Mask.png", {-20, 58}, 11, -1, kShown},
    {&RodiRir::Foundation_Dust, "Foundation_Dust", "Glimmora_Foundation_Dust.png", {-16, 35}, 11, -1, kShown},
    {&RodiRir::Face_Mask, "Face_Mask", "Glimmora_Mask.png", {-21, 60}, 12, -1, kHidden},
    {&RodiRir::Powder_Mask_1, "Powder_Mask_1", "Glimmora_Powder_Mask.png", {-21, 60}, 12, -1, kHidden},
    {&RodiRir::Powder_Mask_2, "Powder_Mask_2", "Glimmora_Powder_Mask.png", {-21, 60}, 12, -1, kHidden},
};

// The pimple groups: created group by group at kPimpleFirstPlace, then moved to these offsets.
inline constexpr int kPimpleGroups = 3;
inline constexpr Offset kPimpleFirstPlace = {-61, -231};
// Indexed by group number 1 to 3, as the hint loop of task 2 counts; entry 0 is a filler that
// keeps index and group equal. A fourth group needs kPimpleGroups raised and an entry in both
// offset tables.
inline constexpr Offset kPimpleOffsets[kPimpleGroups + 1] = {{0, 0}, {-197, -2}, {48, 0}, {153, -23}};
// Given as a positive distance to be taken off x: for group 1, whose pimple is at -197, the rash
// is at -202.
inline constexpr float kRashLeftShift = 5.0f;  // the rash sits this far left of its pimple
// Numbered like the pimples, with entry 0 as a filler. In task 2 the pimple hint of group k jumps
// to foundation dot k.
inline constexpr Offset kFoundationDotOffsets[kPimpleGroups + 1] = {{0, 0}, {-172, -83}, {116, -83}, {-26, 141}};
// Between the body at 10 and the mask layers at 12 in kFaceParts.
inline constexpr int kPimpleZ = 11;
inline constexpr const char* kPimple1Image = "Glimmora_pimple_1.png";
inline constexpr const char* kPimple2Image = "Glimmora_pimple_2.png";
inline constexpr const char* kHintImage = "Glimmora_HINT.png";
inline constexpr const char* kRashImage = "Glimmora_pimple_Rashi.png";
inline constexpr const char* kFoundationDotImage = "Glimmora_Foundation_Dust_Tube_Use.png";

// Hands: start places in Char_Layer coordinates, (fw * W + dx, H/2 + dy).
inline constexpr WinPos kHand1Home = {0.0f, 132, 0.5f, -226};
// The first hand is measured from the left edge and the second from the right, so a wider window
// moves them apart. At W = 768 they start at x 132 and 604, at the same height and with opposite
// rotations of 25 degrees.
inline constexpr WinPos kHand2Home = {1.0f, -164, 0.5f, -226};
inline constexpr float kHandScale = 1.3f;
inline constexpr float kHand1Rotation = 25.0f;
inline constexpr float kHand2Rotation = -25.0f;
// One above the hair's 100.
inline constexpr int kHandZ = 101;
inline constexpr Offset kApplierOffset = {0, -300};
inline constexpr float kApplierScale = 0.7f;
inline constexpr Offset kNoseOffset = {-28, 8};
inline constexpr int kNoseZ = 111;
// The probe, a child of the play-area layer.
inline constexpr WinPos kProbePark = centre(5000, 58);
// Below the check points' 20000 and the hint badge's 50000, above the tools' 100.
inline constexpr int kProbeZ = 5000;

// Dress-up layers, category 1..12 (entry 0 unused).
struct UseItemRow {
  Offset offset;
  // The fraction of the image height that is laid on the offset. It is 0.5 except in category 9,
  // whose 0.9 puts the offset near one end of the image, so changing that value moves the layer.
  float anchorY;
  // Categories 2 and 3 use 8 and 10, the same values as the eyeballs and eye shadows they replace.
  int z;
  bool shown;  // category 1 is visible but transparent; every other one hidden
};
// The per-category tables have kCategories + 1 entries, so that the category number is the index
// and entry 0 is never a real category. Raising this count means adding a row to kUseItems,
// kPickTask and kCategoryHides; entries left out would silently be zero.
inline constexpr int kCategories = 12;
inline constexpr int kItemsPerCategory = 10;
inline constexpr int kFirstItemImage = 5;  // each layer starts with item 5 of its category
inline constexpr UseItemRow kUseItems[kCategories + 1] = {
    {{0, 0}, 0.5f, 0, false},
    {{-27, -105}, 0.5f, 12, true},   {{-26, 95}, 0.5f, 8, false},   {{-32, 100}, 0.5f, 10, false},
    {{-31, 131}, 0.5f, 12, false},   {{-32, 116}, 0.5f, 12, false}, {{-27, 153}, 0.5f, 12, false},
    {{-31, -143}, 0.5f, 12, false},  {{-35, 42}, 0.5f, 13, false},  {{-9, -325}, 0.9f, 12, false},
    {{-28, 193}, 0.5f, 12, false},   {{-30, -137}, 0.5f, 14, false}, {{-22, -420}, 0.5f, 12, false},
};
// Task number that a pick in category c gives the Next button.
inline constexpr int kPickTask[kCategories + 1] = {0, 9, 10, 13, 16, 19, 22, 24, 25, 26, 27, 28, 29};
// The character's own layers that a pick in category c replaces (null-terminated).
struct CategoryHides {
  // Room for four layers and the closing null. Category 2 fills all five places, so a fifth layer
  // for it needs a larger array.
  gm::Sprite* RodiRir::*layers[5];
};
// A list that starts with null hides nothing, as for categories 1 and 9 to 12. Category 2 takes
// away the two lenses along with the eyeballs, since a lens from task 9 may be lying over the eye.
// Category 3 covers both eye shadows, the layers uncovered in steps 10 and 11.
inline constexpr CategoryHides kCategoryHides[kCategories + 1] = {
    {{nullptr}},
    {{nullptr}},
    {{&RodiRir::EyeBall_Left, &RodiRir::EyeBall_Right, &RodiRir::Left_Lens, &RodiRir::Right_Lens, nullptr}},
    {{&RodiRir::EyeShadow_Left, &RodiRir::EyeShadow_Right, nullptr}},
    {{&RodiRir::EyeLiner_Left, &RodiRir::EyeLiner_Right, nullptr}},
    {{&RodiRir::EyeLash_Left, &RodiRir::EyeLash_Right, nullptr}},
    {{&RodiRir::EyeBrow_Left, &RodiRir::EyeBrow_Right, nullptr}},
    {{&RodiRir::Use_Item_Default, nullptr}},
    {{&RodiRir::Char_Hair, nullptr}},
    {{nullptr}}, {{nullptr}}, {{nullptr}}, {{nullptr}},
};
// Category first, then item: Use_Item_Default, which category 7 replaces, has the image
// Glimmora_Use_Item_7_8.png. With kFirstItemImage, category 3 starts from
// Glimmora_Use_Item_3_5.png.
inline constexpr const char* kUseItemFormat = "Glimmora_Use_Item_%d_%d.png";

// The layer that setMask uncovers beneath the snapshot, by current step.
struct RevealRow {
  // A value of Active_Tool, not a task number: task 13, for instance, arms step 12.
  int step;
  gm::Sprite* RodiRir::*layer;
};
// The steps listed are exactly those for which the step progression calls setMask: 2, 4, 5, 10 to
// 13 and 16 to 18. The lash steps 14 and 15 have no row and are armed with mask set to false. A
// new step with a mask needs a row here as well.
inline constexpr RevealRow kRevealLayers[] = {
    {2, &RodiRir::Face_Mask},        {4, &RodiRir::Powder_Mask_1},   {5, &RodiRir::Powder_Mask_2},
    {10, &RodiRir::EyeShadow_Left},  {11, &RodiRir::EyeShadow_Right}, {12, &RodiRir::EyeLiner_Left},
    {13, &RodiRir::EyeLiner_Right},  {16, &RodiRir::EyeBrow_Left},   {17, &RodiRir::EyeBrow_Right},
    {18, &RodiRir::Use_Item_Default},
};

// Hint animation: a turn by 45 degrees with a dip to 0.9, then back to 1, forever.
inline constexpr double kHintPhase = 0.3;
inline constexpr float kHintTurn = 45.0f;
inline constexpr float kHintDip = 0.9f;
// Character_Scale_Position's background tint: each channel 100 plus 0..100.
inline constexpr int kTintBase = 100, kTintRange = 100;

// ---- check points -----------------------------------------------------------------------------
inline constexpr int kCheckPointZ = 20000;
inline constexpr const char* kCheckPointImage = "Glimmora_fire.png";
// Start offsets from the centre of Char_Layer, numbered from 0. Points 12 and 13 are placed from
// the right edge (x = W - 182 and W - 189); at W = 768 these are the offsets 202 and 195.
inline constexpr Offset kCheckPointStart[RodiRir::kCheckPoints] = {
    {-182, 176}, {-160, 193}, {-137, 208}, {-113, 224}, {-85, 230}, {-56, 229}, {-27, 224},
    {0, 216}, {24, 205}, {48, 192}, {71, 182}, {95, 170}, {202, 91}, {195, 63}, {186, 36},
    {180, 12}, {174, -15}, {166, -42}, {157, -68}, {144, -94}, {132, -121}, {113, -143},
    {94, -167}, {70, -184}, {50, -203}, {23, -218}, {-5, -226}, {-34, -228}, {-62, -223},
    {-88, -209}, {-113, -189}, {-138, -168}, {-160, -148}, {-179, -124}, {-193, -101}, {-207, -77},
    {-219, -49}, {-228, -16}, {-237, 11}, {-240, 38}, {-245, 70}, {-212, 37}, {-181, 34},
    {-153, 31}, {-123, 35}, {-97, 40}, {-76, 56}, {-61, 79}, {-40, 95}, {-15, 105}, {14, 103},
    {19, 71}, {34, 49}, {61, 44}, {89, 42}, {117, 43}, {145, 51}, {169, 67}, {-178, -67},
    {-147, -51}, {-112, -41}, {-84, -25}, {-51, -18}, {-27, -11}, {24, -7}, {55, -6}, {80, -7},
    {102, -13}, {121, -18}, {141, -28}, {-150, -120}, {-117, -115}, {-85, -110}, {-54, -106},
    {-15, -103}, {18, -105}, {49, -110}, {81, -111}, {114, -110}, {-92, -171}, {-60, -169},
    {-30, -171}, {-1, -169}, {28, -167}, {63, -161}, {-123, 163}, {-93, 170}, {-64, 172},
    {-33, 172}, {-5, 172}, {20, 164}, {58, 148}, {-179, -19}, {-113, 0}, {-47, 24}, {-14, 66},
    {-13, 63}, {21, 27}, {86, 19}, {135, 15}, {114, -56}, {76, -45}, {34, -35}, {-29, -45},
    {-92, -68}, {-135, -82}, {34, -74}, {72, -73}, {-146, 252}, {-121, 280}, {-94, 286},
    {-56, 267}, {-116, 259}, {-17, 285}, {18, 259}, {85, 229}, {-1, -26}, {-10, 26}, {-143, -7},
};
// Distances from the right edge, so these two points follow it as the window widens: at W = 1000
// point 12 is at x 818, which is 318 from the centre and no longer the 202 of the table.
inline constexpr int kRightEdgePoint12 = 182, kRightEdgePoint13 = 189;

// Layouts A to G: x in design units from Char_Layer's left edge, y as an offset from H/2.
inline constexpr Offset kLayoutA[] = {
    {413, 87}, {425, 102}, {440, 116}, {457, 129}, {475, 137}, {496, 142}, {521, 142}, {542, 138},
    {564, 132}, {577, 117}, {561, 154}, {538, 156}, {520, 159}, {497, 158}, {474, 153}, {451, 141},
    {436, 130}, {420, 118}, {408, 105},
};
// Close to a mirror image of layout A about x 351: the ends 413 and 577 there pair with 289 and
// 127 here. Both hold an arc of ten points followed by nine higher ones.
inline constexpr Offset kLayoutB[] = {
    {127, 111}, {146, 120}, {165, 123}, {185, 129}, {203, 132}, {222, 134}, {241, 129}, {259, 123},
    {275, 111}, {289, 96}, {120, 126}, {134, 139}, {152, 143}, {165, 149}, {183, 150}, {203, 149},
    {223, 148}, {242, 144}, {262, 135},
};
// Runs over x 415 to 580, in the right half of the 768 design width, and is laid by task 13 for
// step 12.
inline constexpr Offset kLayoutC[] = {
    {415, 74}, {423, 86}, {431, 96}, {441, 106}, {452, 114}, {465, 120}, {478, 126}, {492, 128},
    {507, 127}, {520, 126}, {534, 124}, {547, 120}, {559, 113}, {568, 119}, {580, 117}, {572, 106},
    {562, 97}, {556, 87}, {549, 81},
};
// The counterpart of layout C over x 123 to 298, with the same 19 points, laid by task 14 for step
// 13.
inline constexpr Offset kLayoutD[] = {
    {298, 77}, {291, 89}, {282, 102}, {270, 110}, {258, 118}, {241, 123}, {228, 127}, {214, 128},
    {199, 129}, {185, 127}, {172, 123}, {157, 120}, {143, 118}, {123, 123}, {133, 112}, {141, 101},
    {151, 91}, {161, 84}, {172, 77},
};
// Twelve points in a single arc, all at least 150 from mid-height; layout F is its counterpart on
// the other side.
inline constexpr Offset kLayoutE[] = {
    {406, 150}, {419, 159}, {429, 166}, {442, 172}, {455, 180}, {468, 184}, {482, 189}, {497, 191},
    {515, 191}, {530, 189}, {546, 184}, {560, 176},
};
inline constexpr Offset kLayoutF[] = {
    {286, 150}, {274, 159}, {258, 168}, {245, 173}, {231, 179}, {217, 183}, {203, 188}, {187, 190},
    {171, 189}, {156, 187}, {143, 182}, {134, 175},
};
// The longest layout, with 40 points, and the only one with negative offsets from mid-height. Its
// length is the least that kCheckPoints has to allow for.
inline constexpr Offset kLayoutG[] = {
    {430, -123}, {411, -128}, {402, -125}, {389, -120}, {377, -114}, {362, -118}, {349, -120},
    {335, -116}, {324, -118}, {311, -123}, {298, -128}, {274, -126}, {283, -131}, {293, -137},
    {302, -147}, {311, -154}, {325, -157}, {338, -160}, {352, -161}, {365, -162}, {377, -159},
    {390, -156}, {401, -148}, {410, -141}, {307, -137}, {317, -142}, {329, -145}, {342, -146},
    {356, -148}, {368, -148}, {379, -146}, {388, -143}, {397, -137}, {321, -132}, {334, -132},
    {347, -131}, {362, -132}, {371, -132}, {385, -131}, {377, -127},
};

// Refers to one of the arrays above without copying it; size becomes Check_Point_Count when the
// layout is laid.
struct Layout {
  const Offset* points;
  int size;
  // Agrees with the step armed together with this layout: Stage_S pairs 10 with kA and 11 with kB,
  // and the task rows pair 12 with kC up to 18 with kG.
  int step;  // the touch step it is laid for
};
// The position in this array is the layout's id, so the order must stay that of LayoutId.
// std::size takes each length from its array, so points can be added there without a change here.
inline constexpr Layout kLayouts[] = {
    {kLayoutA, static_cast<int>(std::size(kLayoutA)), 10}, {kLayoutB, static_cast<int>(std::size(kLayoutB)), 11},
    {kLayoutC, static_cast<int>(std::size(kLayoutC)), 12}, {kLayoutD, static_cast<int>(std::size(kLayoutD)), 13},
    {kLayoutE, static_cast<int>(std::size(kLayoutE)), 16}, {kLayoutF, static_cast<int>(std::size(kLayoutF)), 17},
    {kLayoutG, static_cast<int>(std::size(kLayoutG)), 18},
};
// Indexes into kLayouts. Counting starts at 0, a real layout, which is why "none" is -1 and the
// task rows are tested with >= 0.
enum LayoutId { kA = 0, kB, kC, kD, kE, kF, kG };
// Where laid-off points are parked.
inline constexpr gm::Vec2 kCheckPointPark = {115000, 115000};

// ---- tool sprites, in creation order ----------------------------------------------------------
struct ToolRow {
  gm::Sprite* RodiRir::*field;
  const char* name;
  const char* image;
  // Scales are 1 but for two rows: the remover is flattened to 0.6 in y, and the hint badge starts
  // at 0 and so has no visible size until it is scaled up.
  float scaleX, scaleY;
  gm::Vec2 anchor;
  WinPos start;
};
inline constexpr gm::Vec2 kCentreAnchor = {0.5f, 0.5f};
// The anchor is the point of the image that a position refers to, so changing it shifts the sprite
// at its park and at its working place alike.
inline constexpr gm::Vec2 kBrushHeadAnchor = {0.8f, 0.5f};
inline constexpr gm::Vec2 kHandleAnchor = {0.25f, 0.7f};
// The parks hold props outside the window until their task. In a window 768 wide this one is at x
// 1196 and kLeftPark at -500.
inline constexpr WinPos kRightPark = {1.0f, 428, 0.5f, -154};
inline constexpr WinPos kLeftPark = {0.0f, -500, 0.5f, -154};
// Measured from the centre, not the edge: at W = 768 the head waits at x 1046 and the handle at
// 1068.
inline constexpr WinPos kBrushHeadPark = centre(662, -150);
inline constexpr WinPos kBrushHandlePark = centre(684, -307);
inline constexpr WinPos kFarRightPark = centre(934, -114);
inline constexpr int kToolZ = 100;
inline constexpr int kHintBadgeZ = 50000;

// Each lens and its lid share one start place, and task 9 moves them with the box by a common
// shift. A change to one of these five starts has to be matched in the others.
inline constexpr ToolRow kTools[] = {
    {&RodiRir::Tool_Hint_Badge, "Tool_Hint_Badge", "Glimmora_Tool_Hint_1.png", 0, 0, {1, 1}, {1, 0, 1, 0}},
    {&RodiRir::Pimple_Remover, "Pimple_Remover", "Glimmora_pimple_ remover_tool.png", 1, 0.6f, kCentreAnchor, kRightPark},
    {&RodiRir::Cream_Tube, "Cream_Tube", "Glimmora_Tube_2.png", 1, 1, kCentreAnchor, kRightPark},
    {&RodiRir::Foundation_Tube, "Foundation_Tube", "Glimmora_Fondation_Tube_Tool_1.png", 1, 1, kCentreAnchor, kRightPark},
    {&RodiRir::Powder_Compact_Base, "Powder_Compact_Base", "Glimmora_powder_Dubby_Bottom.png", 1, 1, kCentreAnchor, kLeftPark},
    {&RodiRir::Powder_Compact_Lid, "Powder_Compact_Lid", "Glimmora_powder_Dubby_Top.png", 1, 1, kCentreAnchor, kLeftPark},
    {&RodiRir::Blush_Compact_Base, "Blush_Compact_Base", "Glimmora_Blush_Dubby_Bottom.png", 1, 1, kCentreAnchor, kLeftPark},
    {&RodiRir::Blush_Compact_Lid, "Blush_Compact_Lid", "Glimmora_Blush_Dubby_Top.png", 1, 1, kCentreAnchor, kLeftPark},
    {&RodiRir::Powder_Brush_Head, "Powder_Brush_Head", "Glimmora_Powder_tool_Brush_Anim_1.png", 1, 1, kBrushHeadAnchor, kBrushHeadPark},
    {&RodiRir::Powder_Brush_Handle, "Powder_Brush_Handle", "Glimmora_Powder_tool_back.png", 1, 1, kHandleAnchor, kBrushHandlePark},
    {&RodiRir::Second_Powder_Brush_Head, "Second_Powder_Brush_Head", "Glimmora_Powder_tool_Brush_Anim_1.png", 1, 1, kBrushHeadAnchor, kBrushHeadPark},
    {&RodiRir::Second_Powder_Brush_Handle, "Second_Powder_Brush_Handle", "Glimmora_Powder_tool_back.png", 1, 1, kHandleAnchor, kBrushHandlePark},
    {&RodiRir::Nose_Spot_Brush_Head, "Nose_Spot_Brush_Head", "Glimmora_Nose_Spot_tool_Brush_Anim_1.png", 1, 1, kBrushHeadAnchor, kBrushHeadPark},
    {&RodiRir::Nose_Spot_Brush_Handle, "Nose_Spot_Brush_Handle", "Glimmora_Nose_Spot_tool_back.png", 1, 1, kHandleAnchor, kBrushHandlePark},
    {&RodiRir::Blusher_Box, "Blusher_Box", "Glimmora_Blusher_Box.png", 1, 1, kCentreAnchor, kLeftPark},
    {&RodiRir::Blush_Brush_Head, "Blush_Brush_Head", "Glimmora_Blush_Tool_Brush_Anim_1.png", 1, 1, kBrushHeadAnchor, kBrushHeadPark},
    {&RodiRir::Blush_Brush_Handle, "Blush_Brush_Handle", "Glimmora_Blush_Back.png", 1, 1, kHandleAnchor, kBrushHandlePark},
    {&RodiRir::Lens_Box, "Lens_Box", "Glimmora_EyeBall_Box.png", 1, 1, kCentreAnchor, centre(-960, -140)},
    {&RodiRir::Left_Lens, "Left_Lens", "Glimmora_EyeBall_Char_Left.png", 1, 1, kCentreAnchor, centre(-891, -128)},
    {&RodiRir::Right_Lens, "Right_Lens", "Glimmora_EyeBall_Char_Left.png", 1, 1, kCentreAnchor, centre(-1027, -142)},
    {&RodiRir::Left_Lens_Lid, "Left_Lens_Lid", "Glimmora_EyeBall_Box_Top_Left.png", 1, 1, kCentreAnchor, centre(-891, -128)},
    {&RodiRir::Right_Lens_Lid, "Right_Lens_Lid", "Glimmora_EyeBall_Box_Top_Right.png", 1, 1, kCentreAnchor, centre(-1027, -142)},
    {&RodiRir::Eye_Shadow_Brush_Head, "Eye_Shadow_Brush_Head", "Glimmora_Nose_Spot_tool_Brush_Anim_1.png", 1, 1, kCentreAnchor, kBrushHeadPark},
    {&RodiRir::Eye_Shadow_Brush_Handle, "Eye_Shadow_Brush_Handle", "Glimmora_Nose_Spot_tool_back.png", 1, 1, kHandleAnchor, kBrushHandlePark},
    {&RodiRir::Eyeliner, "Eyeliner", "Glimmora_EyeLiner_Tool.png", 1, 1, kHandleAnchor, kFarRightPark},
    {&RodiRir::Lash_Tool, "Lash_Tool", "Glimmora_EyeLash_Tool_1.png", 1, 1, kCentreAnchor, kFarRightPark},
    {&RodiRir::Brow_Pencil, "Brow_Pencil", "Glimmora_EyeBro_Tool.png", 1, 1, kCentreAnchor, kFarRightPark},
    {&RodiRir::Lipstick_Top, "Lipstick_Top", "Glimmora_LipsStick_Tool_Top.png", 1, 1, kCentreAnchor, kFarRightPark},
    {&RodiRir::Lipstick_Bottom, "Lipstick_Bottom", "Glimmora_LipsStick_Tool_Bottom.png", 1, 1, kCentreAnchor, kFarRightPark},
};
// Working place of the remover, cream tube and foundation tube (Tool_Entry_Effect).
inline constexpr WinPos kToolEntryPlace = {1.0f, -175, 0.5f, -244};
// Tool_Exit_Effect: to W + 300, keeping y.
inline constexpr float kToolExitDx = 300.0f;
inline constexpr const char* kToolHintFormat = "Glimmora_Tool_Hint_%d.png";

// ---- the task table ------------------------------------------------------------------------------
inline constexpr int kTasks = 29;
// Character_Scale_Position at the press (has = false: the row does not reframe).
struct Zoom {
  // Tested by the task rows alone; the stage zooms further down are applied without looking at it.
  // When it is false the other members are ignored.
  bool has;
  float scale;
  int x, y;
};
// A prop moved over kPropMove at the press, to (W/2 + dx, H/2 + dy).
struct PropMove {
  // Null marks an empty slot, which the walk skips.
  gm::Sprite* RodiRir::*tool;
  float dx, dy;
};
// What the follow-up arms after kStageWait (step 0: the row has its own follow-up or none).
struct Arm {
  // Read only by the default branch of Next_Task_Row. Tasks 1 to 7, 9 to 11 and 29 have branches
  // of their own, so a step put in their rows would have no effect.
  int step;
  // True requires a row for this step in kRevealLayers.
  bool mask;
  int layout;  // -1: the check points stay as they are
};
// Row 13 shows the whole course: at the press the view zooms to 1.4, the panel is parked and the
// eyeliner starts for (W/2 + 134, H/2 - 114), arriving after 1.0 s. At 1.3 s step 12 becomes
// active, the mask is set and the 19 points of layout C are laid.
struct TaskRow {
  Zoom zoom;
  bool parkPanel;
  // A pick in the opened category leads to the next task: row 12 opens category 3, and
  // kPickTask[3] is 13. Category 2 is opened by no row. No row both parks the panel and opens a
  // category.
  int openCategory;  // 0: none
  // Targets are fixed places, not shifts, so tasks 13 and 14 can both name the same eyeliner
  // position. The two slots start together.
  PropMove moves[2];
  Arm arm;
};
inline constexpr double kPropMove = 1.0;
// Has to stay longer than kPropMove: the stages then begin 0.3 s after the props have arrived.
inline constexpr double kStageWait = 1.3;
// Equal to the lid's three moves of kPropMove each in Compact_Opening; the two values have to
// change together.
inline constexpr double kCompactWait = 3.0;
inline constexpr Zoom kNoZoom = {false, 1, 0, 0};
// Sets has to true, so a row written with it always reframes, even at scale 1 with no shift, which
// takes the view back from an earlier zoom.
inline constexpr Zoom zoom(float scale, int x, int y) { return Zoom{true, scale, x, y}; }
inline constexpr PropMove kNoMove = {nullptr, 0, 0};
inline constexpr Arm kNoArm = {0, false, -1};
// This head is anchored at its centre, while the nose brush head, with the same first image, is
// anchored at 0.8. Their places, 160 and 201, are therefore not interchangeable, although both
// handles go to (203, -264).
inline constexpr PropMove kEyeShadowHead = {&RodiRir::Eye_Shadow_Brush_Head, 160, -104};
inline constexpr PropMove kEyeShadowHandle = {&RodiRir::Eye_Shadow_Brush_Handle, 203, -264};

// Row N (1..29) is the press after task N; rows with stages are finished in step_progression.cpp.
inline constexpr TaskRow kTaskRows[kTasks + 1] = {
    {kNoZoom, false, 0, {kNoMove, kNoMove}, kNoArm},
    /* 1 */ {zoom(1.05f, 0, -20), false, 0, {kNoMove, kNoMove}, kNoArm},
    /* 2 */ {zoom(1.4f, 30, 0), false, 0, {kNoMove, kNoMove}, kNoArm},
    /* 3 */ {zoom(1.08f, 10, 0), false, 0, {kNoMove, kNoMove}, kNoArm},
    /* 4 */ {kNoZoom, false, 0, {kNoMove, kNoMove}, kNoArm},
    /* 5 */ {zoom(1.08f, 10, 0), false, 0, {kNoMove, kNoMove}, kNoArm},
    /* 6 */ {kNoZoom, false, 0, {{&RodiRir::Nose_Spot_Brush_Head, 201, -104}, {&RodiRir::Nose_Spot_Brush_Handle, 203, -264}}, kNoArm},
    /* 7 */ {zoom(1.08f, 10, 0), false, 0, {{&RodiRir::Blusher_Box, -250, -100}, kNoMove}, kNoArm},
    /* 8 */ {zoom(1, 0, 0), false, 1, {kNoMove, kNoMove}, kNoArm},
    /* 9 */ {kNoZoom, true, 0, {kNoMove, kNoMove}, kNoArm},
    /* 10 */ {zoom(1, 0, 0), true, 0, {kEyeShadowHead, kEyeShadowHandle}, kNoArm},
    /* 11 */ {zoom(1, 0, 0), true, 0, {kEyeShadowHead, kEyeShadowHandle}, kNoArm},
    /* 12 */ {zoom(1, 0, 0), false, 3, {kNoMove, kNoMove}, kNoArm},
    /* 13 */ {zoom(1.4f, -100, 0), true, 0, {{&RodiRir::Eyeliner, 134, -114}, kNoMove}, {12, true, kC}},
    /* 14 */ {zoom(1.4f, 100, 0), false, 0, {{&RodiRir::Eyeliner, 134, -114}, kNoMove}, {13, true, kD}},
    /* 15 */ {zoom(1, 0, 0), false, 4, {kNoMove, kNoMove}, kNoArm},
    /* 16 */ {zoom(1.4f, -100, 30), true, 0, {{&RodiRir::Lash_Tool, 137, -200}, kNoMove}, {14, false, -1}},
    /* 17 */ {zoom(1.4f, 100, 30), false, 0, {{&RodiRir::Lash_Tool, 137, -200}, kNoMove}, {15, false, -1}},
    /* 18 */ {zoom(1, 0, 0), false, 5, {kNoMove, kNoMove}, kNoArm},
    /* 19 */ {zoom(1.4f, -100, 30), true, 0, {{&RodiRir::Brow_Pencil, 134, -114}, kNoMove}, {16, true, kE}},
    /* 20 */ {zoom(1.4f, 100, 30), false, 0, {{&RodiRir::Brow_Pencil, 134, -114}, kNoMove}, {17, true, kF}},
    /* 21 */ {zoom(1, 0, 0), false, 6, {kNoMove, kNoMove}, kNoArm},
    /* 22 */ {zoom(1.2f, 0, 30), true, 0, {{&RodiRir::Lipstick_Top, -276, -151}, {&RodiRir::Lipstick_Bottom, -246, -306}}, {18, true, kG}},
    /* 23 */ {kNoZoom, false, 7, {kNoMove, kNoMove}, kNoArm},
    /* 24 */ {zoom(1, 0, 0), false, 8, {kNoMove, kNoMove}, kNoArm},
    /* 25 */ {zoom(1, 0, 100), false, 9, {kNoMove, kNoMove}, kNoArm},
    /* 26 */ {zoom(1, 0, -20), false, 10, {kNoMove, kNoMove}, kNoArm},
    /* 27 */ {zoom(1, 0, 0), false, 11, {kNoMove, kNoMove}, kNoArm},
    /* 28 */ {zoom(1, 0, 100), false, 12, {kNoMove, kNoMove}, kNoArm},
    /* 29 */ {zoom(1, 0, 0), true, 0, {kNoMove, kNoMove}, kNoArm},
};

// The stages' places, as (W/2 + dx, H/2 + dy) unless absolute.
inline constexpr WinPos kCompactOpen = centre(-250, -100);
// The lid ends 150 to the left of the opened base and 30 lower in y.
inline constexpr WinPos kLidAside = centre(-400, -130);
// An absolute angle for RotateTo, not an amount added to the current turn.
inline constexpr float kLidTurn = 300.0f;
// Head and handle both travel exactly 800 to the left of their parks, 662 to -138 and 684 to -116,
// in the same time, so the brush stays in one piece as it slides. Move both places by the same
// amount.
inline constexpr WinPos kPowderHeadPlace = centre(-138, -150);
inline constexpr WinPos kPowderHandlePlace = centre(-116, -307);
inline constexpr WinPos kBlushHeadPlace = centre(-138, -104);
inline constexpr WinPos kBlushHandlePlace = centre(-116, -264);
// Keeps the y of -100 that row 7 gave the box, so it leaves straight to the side.
inline constexpr WinPos kBlusherBoxAway = {0.0f, -500, 0.5f, -100};
inline constexpr WinPos kNoseHintBlushPlace = centre(-175, -102);
inline constexpr WinPos kLeftLensPlace = centre(127, -75);
// Brings the box from -960 to -160, the left lens and lid from -891 to -91 and the right pair from
// -1027 to -227, all measured from the centre.
inline constexpr float kLensBoxShift = 800.0f;
inline constexpr Zoom kStagePZoom = {true, 1.15f, 10, 0};
inline constexpr Zoom kStageNZoom = {true, 1.3f, 20, 10};
inline constexpr Zoom kStageBZoom = {true, 1.3f, 10, 30};
inline constexpr Zoom kStageLZoom = {true, 1.4f, 35, 50};
// Tasks 10 and 11 reframe twice: their rows go to scale 1 at the press, and Stage_S then applies
// this zoom or its opposite in x.
inline constexpr Zoom kStageSZoom10 = {true, 1.4f, -100, 30};
inline constexpr Zoom kStageSZoom11 = {true, 1.4f, 100, 30};
// Shared by the three brush patterns below, so each of them needs images numbered 1 to 27.
inline constexpr int kBrushFrames = 27;
inline constexpr double kBrushFrameTime = 0.1;
inline constexpr const char* kPowderBrushFrames = "Glimmora_Powder_tool_Brush_Anim_%d.png";
inline constexpr const char* kNoseBrushFrames = "Glimmora_Nose_Spot_tool_Brush_Anim_%d.png";
inline constexpr const char* kBlushBrushFrames = "Glimmora_Blush_Tool_Brush_Anim_%d.png";
// The dress-up panel parked to the right: background at (W + 1000, 200), list at (W + 1000, H/2 + 40).
inline constexpr WinPos kPanelBgPark = {1.0f, 1000, 0.0f, 200};
// Has the same x as the background, so that both leave the window together; Park_SubToolPanel sets
// them without an animation.
inline constexpr WinPos kPanelListPark = {1.0f, 1000, 0.5f, 40};
// The Next button: in at (W - 40, y) with back-in easing, out at (W + 500, y) with back-out.
inline constexpr float kNextInDx = -40.0f, kNextOutDx = 500.0f;
inline constexpr double kNextSlide = 0.5;
// The backdrop comes with the first seven appearances only.
inline constexpr int kBackdropAppearances = 6;
// Takes the task number. The longest result, for task 29, has 25 characters and fits the 48-byte
// buffer in Next_clicked; a longer text would be cut off by snprintf.
inline constexpr const char* kTaskEventFormat = "Glimmora_tool_%d_Complete";

// ---- sounds and shared images ------------------------------------------------------------------
inline constexpr const char* kToolEntrySound = "Glimmora_Tool_Entry.mp3";
inline constexpr const char* kToolExitSound = "Glimmora_Tool_Exit.mp3";
inline constexpr const char* kNextClickSound = "Glimmora_Next_Click.mp3";
// The same file as kCheckPointImage, under a second constant: replacing the picture here leaves
// the check points' image as it is.
inline constexpr const char* kBrushImage = "Glimmora_fire.png";

}  // namespace play
