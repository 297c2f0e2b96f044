// The play-area layer RodiRir: its whole state (character parts, tool sprites, dress-up panel,
// erase canvas, check points, buttons, step and task counters) and every operation of the play
// area, implemented across the play_area/*.cpp files named beside each group.
#pragma once

#include <cstdint>
#include <functional>

#include "glimmora/layer.h"
#include "glimmora/math.h"
#include "glimmora/menu.h"
#include "glimmora/particles.h"
#include "glimmora/render_texture.h"
#include "glimmora/sprite.h"
#include "glimmora/ui.h"

class RodiRir : public gm::Layer {
 public:
  // ---- scene and state (rodirir_scene.cpp) -------------------------------------------------
  // A scene holding a new play area; an empty scene if the layer cannot be made (the scene is
  // never handed a null child).
  static gm::Scene* createScene();
  static RodiRir* create();
  ~RodiRir() override;
  bool init() override;
  // The play area that is alive now (null outside it); the test hooks act on it.
  static RodiRir* current();
  // Back key and every other key: nothing.
  void onKeyReleased(gm::KeyCode key, gm::Event* event) override;
  // The end of the opening sequence: tint, entry sound, the remover in, hints, step 1.
  void Opening_Tool_Entry();

  // ---- touch handlers and the massage (touch_tools.cpp) ------------------------------------
  bool onTouchBegan(gm::Touch* touch, gm::Event* event);
  void onTouchesMoved(gm::Touch* touch, gm::Event* event);
  void onTouchesEnded(gm::Touch* touch, gm::Event* event);
  // Touch began on the visible foundation applier: hands massage for 8 s.
  void Massage_Start(const gm::Vec2& windowPoint);
  void Massage_Complete();

  // ---- character rig (character_rig.cpp) ---------------------------------------------------
  void Create_Character();
  // Zooms Char_Layer to `scale` and moves its corner to (x, y) over Anim_Time; random bg tint.
  void Character_Scale_Position(float scale, int x, int y);
  // Snapshot of Char_Layer into Erase_Canvas, then the current step's reveal layer shown.
  void setMask();
  // Dresses the character with item DressUp_SubTool_clicked of DressUp_MainTool_clicked.
  void Change_Texture(float dt);
  // The pulsing, turning marker animation of the hints.
  void Hint_Animation(gm::Node* hint);
  // Start offset (from Char_Layer's centre) of check point i, 0..118.
  gm::Vec2 Check_Point_Start(int index) const;

  // ---- tool panel and shared tool handling (tool_panel.cpp) --------------------------------
  void Create_ToolPanel();
  void Tool_Hint_Show(int number);
  void Tool_Hint_Hide(int number);
  void Tool_Entry_Effect(gm::Node* tool);
  void Tool_Exit_Effect(gm::Node* tool);

  // ---- paint reveal (touch_tools.cpp) ------------------------------------------------------
  // Finger point: touch location in window points, then in Char_Layer's node space.
  gm::Vec2 Finger_Point(gm::Touch* touch) const;
  // Steps 2, 4, 5, 10 to 13, 16 to 18.
  void Paint_Tool_Moved(int step, const gm::Vec2& p, gm::Touch* touch);
  // ceil(d) erasing stamps of the brush at the probe into Erase_Canvas.
  void Paint_Stamp(gm::Touch* touch, float stampScale);
  // Marks covered check points; true when the step completed during the scan.
  bool Check_Point_Scan(int step);
  void Paint_Complete(int step);
  void Paint_Finish(int step);
  // The one looping rubbing sound.
  void Rubbing_Sound_Start();
  void Rubbing_Sound_Stop();

  // ---- spot and placement tools (spot_tools.cpp) -------------------------------------------
  void Pimple_Remover_Moved(const gm::Vec2& p);
  void Pimple_Reversal();
  void Pimple_Finish();
  void Foundation_Tube_Moved(const gm::Vec2& p);
  void Foundation_Finish();
  void Nose_Spot_Moved(const gm::Vec2& p);
  void Nose_Spot_Finish();
  void Blush_Moved(const gm::Vec2& p);
  void Lens_Moved(int step, const gm::Vec2& p);
  void Lens_Hand_Over();
  void Lash_Moved(int step, const gm::Vec2& p);
  void Lash_Curl();
  void Lash_Finish(int step);

  // ---- step progression (step_progression.cpp) ---------------------------------------------
  void Next_Button_Entery(float dt);
  void Next_clicked(gm::Ref* sender);
  // Row N of the task table (1..29), after the common part's analytics event.
  void Next_Task_Row(int task);
  void Compact_Opening(gm::Node* base, gm::Node* lid);
  void Stage_P(gm::Sprite* head, gm::Node* handle, gm::Node* base, gm::Node* lid, int step);
  void Stage_N();
  void Stage_B();
  void Stage_L();
  void Stage_S(float scale, int x, int y, int step, int layout);
  // 27 frames of `pattern`, 0.1 s each, forever on `brush`.
  void Brush_Animation(gm::Sprite* brush, const char* pattern);
  // Layout 0..6 (A to G): park the counted points, new count, new positions.
  void Lay_Out_Check_Points(int layout);
  void Park_SubToolPanel();
  void Open_Category(int category);
  // Runs `fn` after `delay` seconds as an action of this layer (ends with the layer).
  void Follow_Up(double delay, const std::function<void()>& fn);

  // ---- dress-up panel and locks (dressup_panel.cpp) ----------------------------------------
  void Create_SubToolPanel(float dt);
  void SubToolPanel_In_Screen(float dt);
  void Sub_Button_clicked(gm::Ref* sender, gm::ui::TouchEventType type);
  void Lock_Open(float dt);

  // ---- completion view and the More and Rate buttons (completion_view.cpp) -----------------
  void ComleteView(float dt);
  void BlackBG_clicked(gm::Ref* sender);
  void MoreGame_clicked(gm::Ref* sender);
  void RateUs_clicked(gm::Ref* sender);

  // ---- test arming (test_arming.cpp) -------------------------------------------------------
  // Registers the `test ...` hooks of the play area (once per process).
  static void Register_Test_Hooks();

  // =========================== state ==========================================================
  gm::Size Win_Size;
  float Anim_Time = 0.5f;
  float Tool_Anim_Time = 0.5f;
  // Current step: 0 before the first, 1..18 armed, 100 none armed.
  int32_t Active_Tool = 0;

  gm::Sprite* Bg_Sprite = nullptr;
  gm::LayerColor* Char_Layer = nullptr;

  // Character parts (children of Char_Layer; Spare_Pimple of this layer). Arrays indexed from
  // 1 as the game numbers them; entry 0 stays empty.
  gm::Sprite* Eye_White = nullptr;
  gm::Sprite* EyeBall_Left = nullptr;
  gm::Sprite* EyeBall_Right = nullptr;
  gm::Sprite* Char_Body = nullptr;
  gm::Sprite* EyeShadow_Left = nullptr;
  gm::Sprite* EyeShadow_Right = nullptr;
  gm::Sprite* EyeLiner_Left = nullptr;
  gm::Sprite* EyeLiner_Right = nullptr;
  gm::Sprite* EyeLash_Left = nullptr;
  gm::Sprite* EyeLash_Right = nullptr;
  gm::Sprite* EyeBrow_Left = nullptr;
  gm::Sprite* EyeBrow_Right = nullptr;
  gm::Sprite* Use_Item_Default = nullptr;
  gm::Sprite* Char_Hair = nullptr;
  gm::Sprite* Dust_Mask = nullptr;
  gm::Sprite* Foundation_Dust = nullptr;
  gm::Sprite* Face_Mask = nullptr;
  gm::Sprite* Powder_Mask_1 = nullptr;
  gm::Sprite* Powder_Mask_2 = nullptr;
  gm::Sprite* Pimple_1[4] = {};
  gm::Sprite* Pimple_2[4] = {};
  gm::Sprite* Pimple_Hint[4] = {};
  gm::Sprite* Pimple_Rash[4] = {};
  gm::Sprite* Foundation_Dot[4] = {};
  gm::Sprite* Spare_Pimple = nullptr;  // the invisible tool probe
  gm::Sprite* Hand_1 = nullptr;
  gm::Sprite* Hand_2 = nullptr;
  gm::Sprite* Foundation_Applier = nullptr;
  gm::Sprite* Nose_Spot = nullptr;
  gm::Sprite* Nose_Hint = nullptr;
  gm::Sprite* Use_Item[13] = {};

  // Tool sprites (children of this layer), in creation order.
  gm::Sprite* Tool_Hint_Badge = nullptr;
  gm::Sprite* Pimple_Remover = nullptr;
  gm::Sprite* Cream_Tube = nullptr;
  gm::Sprite* Foundation_Tube = nullptr;
  gm::Sprite* Powder_Compact_Base = nullptr;
  gm::Sprite* Powder_Compact_Lid = nullptr;
  gm::Sprite* Blush_Compact_Base = nullptr;
  gm::Sprite* Blush_Compact_Lid = nullptr;
  gm::Sprite* Powder_Brush_Head = nullptr;
  gm::Sprite* Powder_Brush_Handle = nullptr;
  gm::Sprite* Second_Powder_Brush_Head = nullptr;
  gm::Sprite* Second_Powder_Brush_Handle = nullptr;
  gm::Sprite* Nose_Spot_Brush_Head = nullptr;
  gm::Sprite* Nose_Spot_Brush_Handle = nullptr;
  gm::Sprite* Blusher_Box = nullptr;
  gm::Sprite* Blush_Brush_Head = nullptr;
  gm::Sprite* Blush_Brush_Handle = nullptr;
  gm::Sprite* Lens_Box = nullptr;
  gm::Sprite* Left_Lens = nullptr;
  gm::Sprite* Right_Lens = nullptr;
  gm::Sprite* Left_Lens_Lid = nullptr;
  gm::Sprite* Right_Lens_Lid = nullptr;
  gm::Sprite* Eye_Shadow_Brush_Head = nullptr;
  gm::Sprite* Eye_Shadow_Brush_Handle = nullptr;
  gm::Sprite* Eyeliner = nullptr;
  gm::Sprite* Lash_Tool = nullptr;
  gm::Sprite* Brow_Pencil = nullptr;
  gm::Sprite* Lipstick_Top = nullptr;
  gm::Sprite* Lipstick_Bottom = nullptr;

  // Dress-up panel: the mirrored strip of init, the panel's own background, list, buttons and
  // locks ([category][item], only 1..12 x 7..10 used).
  gm::Sprite* DressUp_Panel_Bg = nullptr;
  gm::Sprite* SubTool_Panel = nullptr;
  gm::ui::ListView* SubTool_List = nullptr;
  gm::ui::Button* Item_Button[11] = {};
  gm::Sprite* Lock_Icon[150][150] = {};

  // Erase canvas, its brush and the coverage check points.
  gm::RenderTexture* Erase_Canvas = nullptr;
  gm::Sprite* Brush_Sprite = nullptr;
  static constexpr int kCheckPoints = 119;
  gm::Sprite* Check_Point[kCheckPoints] = {};
  int32_t Check_Point_Count = 119;

  // Next button and its dim backdrop; the Next item's tag is the task number.
  gm::Sprite* Black_Bg = nullptr;
  gm::MenuItemImage* Next_Item = nullptr;
  gm::Menu* Next_Menu = nullptr;
  int32_t Next_Entry_Count = 0;
  gm::MenuItemImage* More_Item = nullptr;
  gm::Menu* More_Menu = nullptr;
  gm::MenuItemImage* RateUs_Item = nullptr;
  gm::Menu* RateUs_Menu = nullptr;

  // Completion view.
  gm::LayerColor* Complete_Layer = nullptr;
  gm::MenuItemImage* BlackBG_Item = nullptr;
  gm::Menu* BlackBG_Menu = nullptr;
  gm::ParticleSystem* Balloon_Red = nullptr;
  gm::ParticleSystem* Balloon_Green = nullptr;
  gm::ParticleSystem* Balloon_Purple = nullptr;
  gm::ParticleSystem* Balloon_Blue = nullptr;

  // Touch state of the tools.
  bool Massage_Active = false;
  int32_t Rubbed_Count = 0;   // check points rubbed in the current paint step
  int32_t Pop_Count = 0;      // step 1, both passes
  int32_t Dot_Count = 0;      // step 3
  unsigned Touch_Listener_Id = 0;
};
