// Start-up of the game: view, frame rate, design resolution, music, first-launch preparation of
// the store and the main screen; background and foreground.
#include "shell/game_app.h"

#include "glimmora/audio.h"
#include "glimmora/director.h"
#include "glimmora/engine.h"
#include "glimmora/layer.h"
#include "glimmora/store.h"
#include "menus/mainscreen.h"
#include "shell/globals.h"

namespace {
// Launching reuses or creates the view, sets the screen up, starts the music, prepares the store
// and ends by handing the main screen's scene to the director. The three shared store handles are
// assigned before that scene is created, so screens that compare them with null find them bound.
// Going to the background and returning only stop and restart the director's animation.
constexpr float kDesignWidth = 768.0f;
constexpr float kDesignHeight = 1024.0f;
constexpr const char* kViewName = "moonlit_vanity";
constexpr const char* kBackgroundMusic = "Glimmora_BG_Sound.mp3";
constexpr float kMusicVolume = 0.3f;
constexpr float kEffectsVolume = 1.0f;
}  // namespace

GameApp::GameApp() = default;
GameApp::~GameApp() = default;

void GameApp::initGLContextAttrs() {
  gm::GLContextAttrs attrs;
  attrs.redBits = 8;
  attrs.greenBits = 8;
  attrs.blueBits = 8;
  attrs.alphaBits = 8;
  attrs.depthBits = 24;
  attrs.stencilBits = 8;
  attrs.multisamplingCount = 0;
  gm::GLView::setGLContextAttrs(attrs);
}

bool GameApp::applicationDidFinishLaunching() {
  gm::Director* director = gm::Director::getInstance();
  gm::GLView* view = director->getOpenGLView();
  // A view the director already holds is kept as it is; only a view made here gets the screen's
  // pixel size.
  if (view == nullptr) {
    view = gm::GLView::create(kViewName);
    view->setFrameSize(gm::Engine::get().screenPixels());
    director->setOpenGLView(view);
  }
  director->setDisplayStats(false);
  director->setAnimationInterval(1.0 / 60.0);
  view->setDesignResolutionSize(kDesignWidth, kDesignHeight, gm::ResolutionPolicy::FixedWidth);

  gm::audio().playBackgroundMusic(kBackgroundMusic, true);
  gm::audio().setBackgroundMusicVolume(kMusicVolume);
  gm::audio().setEffectsVolume(kEffectsVolume);

  gm::Store& store = gm::store();
  set_language = &store;
  temp = &store;
  Item_selected = &store;
  // A missing key reads as the default 0, so a new store enters the block. The flushed 1 makes
  // later launches skip it, which leaves their Item_selected value alone.
  if (temp->getInt(StoreKey::kTemp, 0) != 1) {
    temp->setInt(StoreKey::kTemp, 1);
    temp->flush();
    Item_selected->setInt(StoreKey::kItemSelected, 0);
    Item_selected->flush();
  }

  director->runWithScene(Mainscreen::createScene());
  return true;
}

void GameApp::applicationDidEnterBackground() { gm::Director::getInstance()->stopAnimation(); }

void GameApp::applicationWillEnterForeground() { gm::Director::getInstance()->startAnimation(); }
