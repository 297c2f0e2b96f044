// The social-media popup: container, backdrop, board, four links and close; the links open the
// maker's pages and report analytics events; a wobble every 2 s draws attention to them.
#include "menus/social_media.h"

#include "glimmora/action.h"
#include "glimmora/application.h"
#include "glimmora/services.h"
#include "menus/menu_common.h"
#include "shell/admob_helper.h"

using namespace gm;

namespace {

// Builds the popup once in init() and afterwards only reacts to presses and a timer.
// CAll_Layer_Social_Media() hangs the backdrop, board, links and close button in Social_Container
// and schedules Social_Media_anim(), which starts endless wobbles on the links. A pressed link is
// recognised by its tag, which picks the kLinks row with the address to open and the event to
// report. Closing only moves the layer, so nothing is torn down or rebuilt.
constexpr int kContainerZ = 10000;
constexpr int kMenuZ = 500;
constexpr float kWobbleSeconds = 2.0f;

// x and y place the button inside Social_Container. Row tag - 1 belongs to `tag`, which also picks
// the image: tag 2 is Social_Media_Button_2.png at (100, 100) with the WhatsApp address, so rows
// and image numbers must keep the same order.
struct Link {
  float x, y;
  const char* url;
  const char* event;
};
// By tag 1 to 4.
constexpr Link kLinks[4] = {
    {-100, 0, GLIMMORA_YOUTUBE_URL, "Glimmora_YOUTUBE_CLICKED"},
    {100, 100, GLIMMORA_WHATSAPP_URL, "Glimmora_Whatsapp_CLICKED"},
    {100, 0, GLIMMORA_FACEBOOK_URL, "Glimmora_Facebook_CLICKED"},
    {100, -100, GLIMMORA_INSTAGRAM_URL, "Glimmora_Instagram_CLICKED"},
};

}  // namespace

SocialMedia* SocialMedia::create() { return createWith<SocialMedia>(); }

SocialMedia::~SocialMedia() = default;

bool SocialMedia::init() {
  if (!Layer::init()) return false;
  setName("SocialMedia");
  const menus::Metrics m = menus::Metrics::current();
  // Must be set before the next call, which reads Win_Size to size and place the container.
  Win_Size = Size(m.W, m.H);
  CAll_Layer_Social_Media(0);

  TouchListener touch = touchHandlersOf(this);
  touch.swallowTouches = false;
  addTouchListener(touch);
  setKeyboardEnabled(true);
  return true;
}

void SocialMedia::CAll_Layer_Social_Media(float) {
  const float W = Win_Size.width, H = Win_Size.height;
  Social_Container = LayerColor::create(Color4B(0, 0, 0, 0), W, H);
  Social_Container->setName("Social_Container");
  // With W = 768 and H = 1024 the container sits at (384, 522); the menus below are placed
  // relative to it.
  Social_Container->setPosition(W / 2, H / 2 + 10);
  addChild(Social_Container, kContainerZ);

  auto add = [this](MenuItemImage* item, const char* itemName, const char* menuName, Vec2 at, float scale) {
    item->setName(itemName);
    item->setScale(scale);
    Menu* menu = menus::singleItemMenu(item, menuName);
    menu->setPosition(at);
    Social_Container->addChild(menu, kMenuZ);
    return menu;
  };
  // Backdrop and board are menu items too, but pressing them neither closes the popup nor opens
  // anything.
  auto nothing = [this](Ref* s) { Social_Media_BG_clicked(s); };

  Social_Bg_Item = menus::imageButton("black_bg.png", nothing);
  Social_Bg_Menu = add(Social_Bg_Item, "Social_Bg_Item", "Social_Bg_Menu", Vec2(0, 0), 5.0f);
  Social_Board_Item = menus::imageButton("Social_Media_Button_PopUp.png", nothing);
  Social_Board_Menu = add(Social_Board_Item, "Social_Board_Item", "Social_Board_Menu", Vec2(0, 20), 1.0f);
  for (int tag = 1; tag <= 4; ++tag) {
    const Link& link = kLinks[tag - 1];
    MenuItemImage* item = menus::imageButton("Social_Media_Button_" + std::to_string(tag) + ".png",
                                             [this](Ref* s) { Social_Media_Button_clicked(s); });
    item->setTag(tag);
    const std::string itemName = menus::indexed("Social_Link_Items", tag);
    const std::string menuName = menus::indexed("Social_Link_Menus", tag);
    Social_Link_Items[tag - 1] = item;
    Social_Link_Menus[tag - 1] = add(item, itemName.c_str(), menuName.c_str(), Vec2(link.x, link.y), 1.0f);
  }
  Social_Close_Item = menus::imageButton("PopUp_Close.png", [this](Ref* s) { Social_Media_Close_clicked(s); });
  Social_Close_Menu = add(Social_Close_Item, "Social_Close_Item", "Social_Close_Menu", Vec2(200, 180), 0.5f);

  schedule([this](float dt) { Social_Media_anim(dt); }, kWobbleSeconds, "Social_Media_anim");
}

void SocialMedia::Social_Media_anim(float) {
  // The mask keeps the two low bits, giving an index from 0 to 3 that always fits the array.
  MenuItemImage* button = Social_Link_Items[gm::random().next() & 3u];
  if (button == nullptr) return;
  // Only a button at rest (in its pause, or never started) gets a new wobble.
  if (button->getScaleX() != 1.0f || button->getScaleY() != 1.0f || button->getRotation() != 0.0f) return;
  button->stopAllActions();
  button->setRotation(0.0f);
  button->setScale(1.0f);
  // The remainder plus one gives a pause of 1, 2 or 3 s. One round is the pause plus 1.4 s of
  // movement; -45 and +45 degrees cancel out and the scale returns to 1, so each round ends at
  // rest.
  const double pause = static_cast<double>(gm::random().next() % 3 + 1);
  button->runAction(RepeatForever::create(
      Sequence::create({DelayTime::create(pause), RotateBy::create(0.5, -45.0f), ScaleTo::create(0.2, 0.5f),
                        RotateBy::create(0.5, 45.0f), ScaleTo::create(0.2, 1.0f)})));
}

void SocialMedia::Social_Media_Button_clicked(Ref* sender) {
  const int tag = menus::senderTag(sender);
  // Guards the table lookup: a tag outside 1 to 4 would index past kLinks.
  if (tag < 1 || tag > 4) return;
  const Link& link = kLinks[tag - 1];
  menus::playTapSound();
  Application::getInstance()->openURL(link.url);
  AdmobHelper::SET_GAME_ANALITICS_METHOD(link.event);
}

// Closing parks the popup outside the window; its wobble and listeners stay with it.
void SocialMedia::Social_Media_Close_clicked(Ref*) { setPosition(menus::kParkedX, menus::kParkedY); }

void SocialMedia::Social_Media_BG_clicked(Ref*) {}

bool SocialMedia::onTouchBegan(Touch*, Event*) { return true; }
void SocialMedia::onTouchesMoved(Touch*, Event*) {}
void SocialMedia::onTouchesEnded(Touch*, Event*) {}

void SocialMedia::onKeyReleased(KeyCode key, Event*) {
  if (static_cast<int>(key) == menus::kBackKey) AdmobHelper::exitDialog();
}
