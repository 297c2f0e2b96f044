// The play-area scene and layer: creation, the build of init, input registration and the
// opening sequence that brings the character and the first tool in.
#include <string>

#include "glimmora/action.h"
#include "glimmora/audio.h"
#include "glimmora/director.h"
#include "glimmora/engine.h"
#include "menus/setting_playarea.h"
#include "play_area/rodirir.h"
#include "play_area/tables.h"
#include "shell/globals.h"

using namespace gm;

namespace {
// Null until init has built everything, so code that reaches the play area through current() does
// not meet a half-made layer.
RodiRir* g_current = nullptr;  // not owning: the layer clears it when destroyed

constexpr int kSettingsZ = 1000;
constexpr gm::Vec2 kSettingsDesignPos = {30, 0};
constexpr int kBgZ = 0;
constexpr int kDressUpStripZ = 5000;
constexpr int kDimZ = 100;
constexpr uint8_t kDimOpacity = 180;
constexpr int kButtonsZ = 100;
constexpr play::WinPos kNextPark = play::centre(500, -181);
// On a window 768 wide the More button lands at x 384 - 324 = 60 and the Rate button at 384 - 204
// = 180, both at y 250.
constexpr gm::Vec2 kMorePlace = {-324, 250};  // x from W/2, y absolute
constexpr gm::Vec2 kRatePlace = {-204, 250};
constexpr int kCanvasZ = 3;
// Far outside the window, so that the brush sprite itself is not seen on screen while it waits.
constexpr gm::Vec2 kBrushPark = {12000, 12000};
constexpr float kBrushScale = 5.0f;
constexpr int kBrushZ = -1;
constexpr float kOpeningZoom = 0.8f;
constexpr double kSecondZoomWait = 1.5;  // after the zoom to 1.0, before the first tool
constexpr gm::Color3B kOpeningTint = {102, 178, 255};
}  // namespace

Scene* RodiRir::createScene() {
  Scene* scene = Scene::create();
  if (scene == nullptr) return nullptr;
  RodiRir* layer = RodiRir::create();
  // Without a layer the scene stays empty rather than holding a null child.
  if (layer != nullptr) scene->addChild(layer, 0);
  return scene;
}

RodiRir* RodiRir::create() { return createWith<RodiRir>(); }

RodiRir::~RodiRir() {
  // The comparison matters when a new play area is built before the old one is destroyed: the late
  // destructor then leaves the newer pointer alone.
  if (g_current == this) g_current = nullptr;
}

RodiRir* RodiRir::current() { return g_current; }

bool RodiRir::init() {
  if (!Layer::init()) return false;
  setName("RodiRir");
  setAnchorPoint(Vec2(0.5f, 1.0f));

  Win_Size = Director::getInstance()->getWinSize();
  const float W = Win_Size.width, H = Win_Size.height;
  // Layout is written for 768 x 1024 and stretched separately on each axis: a 1080 x 1920 window
  // gives sx 1.40625 and sy 1.875, so full-screen images fill it without keeping their
  // proportions.
  const float sx = W / 768.0f, sy = H / 1024.0f;

  setting_panel_open_mode = 1;
  Setting_Playarea* panel = Setting_Playarea::create();
  // The settings panel is optional: if it cannot be made, init goes on without it.
  if (panel != nullptr) {
    Setting_RodiRir = panel;
    panel->setPosition(kSettingsDesignPos.x * sx, kSettingsDesignPos.y * sy);
    addChild(panel, kSettingsZ);
  }

  Anim_Time = 0.5f;
  Tool_Anim_Time = 0.5f;

  Bg_Sprite = Sprite::create("Glimmora_Bg.jpg");
  Bg_Sprite->setName("Bg_Sprite");
  Bg_Sprite->setScale(sx, sy);
  Bg_Sprite->setPosition(W / 2, H / 2);
  addChild(Bg_Sprite, kBgZ);

  // Mirrored upside down along the bottom edge.
  DressUp_Panel_Bg = Sprite::create("Glimmora_DressUp_Panel.png");
  DressUp_Panel_Bg->setName("DressUp_Panel_Bg");
  DressUp_Panel_Bg->setScale(sx, -sy);
  DressUp_Panel_Bg->setPosition(W / 2, 0);
  addChild(DressUp_Panel_Bg, kDressUpStripZ);

  // Added before the Next menu so that the menu draws above it at the same z.
  Black_Bg = Sprite::create("black_bg.png");
  Black_Bg->setName("Black_Bg");
  Black_Bg->setScale(sx, -sy);
  Black_Bg->setPosition(W / 2, H / 2);
  Black_Bg->setOpacity(kDimOpacity);
  Black_Bg->setVisible(false);
  addChild(Black_Bg, kDimZ);

  // These builders have to come before the check points below, which are added to Char_Layer, and
  // before the opening sequence, which uses the remover and the hints.
  Create_Character();
  Create_ToolPanel();
  Create_SubToolPanel(0);

  Next_Item = MenuItemImage::create("Glimmora_Next.png", "Glimmora_Next.png",
                                    [this](Ref* sender) { Next_clicked(sender); });
  Next_Item->setName("Next_Item");
  Next_Item->setScale(1.0f);
  // The tag is the task that a click on Next runs; the finishing routine of a step overwrites it
  // before the button is brought in.
  Next_Item->setTag(1);
  Next_Menu = Menu::createWithItem(Next_Item);
  Next_Menu->setName("Next_Menu");
  Next_Menu->setPosition(kNextPark.at(Win_Size));
  addChild(Next_Menu, kButtonsZ);

  Character_Scale_Position(kOpeningZoom, 0, 0);
  // With Anim_Time 0.5 the zoom to 0.8 runs for 0.5 s and rests for 0.5 s, the zoom to 1.0 starts
  // at 1.0 s, and the first tool comes at 2.5 s. The 1.5 s wait includes the second zoom, since
  // starting it takes no time in the sequence. Active_Tool stays 0 until then, so no step is armed
  // during the opening.
  runAction(Sequence::create({DelayTime::create(Anim_Time + 0.5),
                              CallFunc::create([this] { Character_Scale_Position(1.0f, 0, 0); }),
                              DelayTime::create(kSecondZoomWait),
                              CallFunc::create([this] { Opening_Tool_Entry(); })}));

  TouchListener touch = touchHandlersOf(this);
  // Touches handled here travel on to other listeners instead of ending at this layer.
  touch.swallowTouches = false;
  Touch_Listener_Id = addTouchListener(touch);

  // The back key reaches onKeyReleased and a listener that both do nothing.
  setKeyboardEnabled(true);
  setKeypadEnabled(true);
  KeyListener keys;
  keys.onReleased = [](KeyCode, Event*) {};
  addKeyListener(keys);

  Erase_Canvas = RenderTexture::create(static_cast<int>(W), static_cast<int>(H));
  Erase_Canvas->setName("Erase_Canvas");
  Erase_Canvas->setPosition(W / 2, H / 2);
  addChild(Erase_Canvas, kCanvasZ);

  Brush_Sprite = Sprite::create(play::kBrushImage);
  Brush_Sprite->setName("Brush_Sprite");
  Brush_Sprite->setPosition(kBrushPark);
  // With this blend, drawing the brush takes away what the canvas holds under it instead of
  // painting over it.
  Brush_Sprite->setBlendFunc(BlendFunc::erase());
  Brush_Sprite->setScale(kBrushScale);
  addChild(Brush_Sprite, kBrushZ);

  // All points count at first; Lay_Out_Check_Points later sets a new count, while the array keeps
  // its 119 sprites.
  Check_Point_Count = kCheckPoints;
  for (int i = 0; i < kCheckPoints; ++i) {
    Sprite* point = Sprite::create(play::kCheckPointImage);
    point->setName("Check_Point[" + std::to_string(i) + "]");
    point->setScale(sx, sy);
    // Hidden by opacity only, so each point keeps a position and a box that can be tested for
    // coverage.
    point->setOpacity(0);
    point->setTag(1);
    Char_Layer->addChild(point, play::kCheckPointZ);
    Check_Point[i] = point;
  }
  for (int i = 0; i < kCheckPoints; ++i) {
    // The offset is taken from the middle of the window: on 768 x 1024 an offset of (10, -20) puts
    // the point at (394, 492).
    Check_Point[i]->setPosition(Vec2(W / 2, H / 2) + Check_Point_Start(i));
  }

  // An interval of 0 asks for a call on every frame.
  schedule([this](float dt) { Lock_Open(dt); }, 0.0f, "Lock_Open");

  More_Item = MenuItemImage::create("Glimmora_More.png", "Glimmora_More.png",
                                    [this](Ref* sender) { MoreGame_clicked(sender); });
  More_Item->setName("More_Item");
  More_Item->setScale(1.0f);
  More_Menu = Menu::createWithItem(More_Item);
  More_Menu->setName("More_Menu");
  More_Menu->setPosition(W / 2 + kMorePlace.x, kMorePlace.y);
  addChild(More_Menu, kButtonsZ);

  RateUs_Item = MenuItemImage::create("Glimmora_Rate-Us.png", "Glimmora_Rate-Us.png",
                                      [this](Ref* sender) { RateUs_clicked(sender); });
  RateUs_Item->setName("RateUs_Item");
  RateUs_Item->setScale(1.0f);
  RateUs_Menu = Menu::createWithItem(RateUs_Item);
  RateUs_Menu->setName("RateUs_Menu");
  RateUs_Menu->setPosition(W / 2 + kRatePlace.x, kRatePlace.y);
  addChild(RateUs_Menu, kButtonsZ);

  // Set before the hooks are registered, because they act on whatever current() returns.
  g_current = this;
  Register_Test_Hooks();
  return true;
}

void RodiRir::Opening_Tool_Entry() {
  Bg_Sprite->setColor(kOpeningTint);
  // Tool_Entry_Effect plays the entry sound and brings the remover to its working place.
  Tool_Entry_Effect(Pimple_Remover);
  // Counting starts at 1 because entry 0 of the part arrays stays null.
  for (int n = 1; n <= play::kPimpleGroups; ++n) Pimple_Hint[n]->setVisible(true);
  Active_Tool = 1;
}

void RodiRir::onKeyReleased(KeyCode, Event*) {}
