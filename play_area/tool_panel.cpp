// The tool panel: every tool sprite parked outside the window, the hint badge in the top-right
// corner, and the entry, exit and hint operations that all tools share.
#include <cstdio>

#include "glimmora/action.h"
#include "glimmora/audio.h"
#include "glimmora/engine.h"
#include "play_area/rodirir.h"
#include "play_area/tables.h"

using namespace gm;

namespace {
constexpr double kHintGrow = 0.5;
constexpr int kPimpleRemoverFirstEnd = 1;

void playOnce(const char* file) { audio().playEffect(file, false, 1.0f, 0.0f, 1.0f); }
}  // namespace

void RodiRir::Create_ToolPanel() {
  for (const play::ToolRow& row : play::kTools) {
    Sprite* tool = Sprite::create(row.image);
    tool->setName(row.name);
    tool->setScale(row.scaleX, row.scaleY);
    tool->setAnchorPoint(row.anchor);
    tool->setPosition(row.start.at(Win_Size));
    addChild(tool, row.field == &RodiRir::Tool_Hint_Badge ? play::kHintBadgeZ : play::kToolZ);
    this->*row.field = tool;
  }
  // The remover's tag tells which of its two ends is in use.
  Pimple_Remover->setTag(kPimpleRemoverFirstEnd);
}

void RodiRir::Tool_Hint_Show(int number) {
  char image[64];
  std::snprintf(image, sizeof image, play::kToolHintFormat, number);
  Tool_Hint_Badge->setTexture(image);
  Tool_Hint_Badge->runAction(ScaleTo::create(kHintGrow, 1.0f));
}

void RodiRir::Tool_Hint_Hide(int) { Tool_Hint_Badge->runAction(ScaleTo::create(kHintGrow, 0.0f)); }

void RodiRir::Tool_Entry_Effect(Node* tool) {
  playOnce(play::kToolEntrySound);
  tool->runAction(EaseBackInOut::create(MoveTo::create(Tool_Anim_Time, play::kToolEntryPlace.at(Win_Size))));
}

void RodiRir::Tool_Exit_Effect(Node* tool) {
  playOnce(play::kToolExitSound);
  const Vec2 away(Win_Size.width + play::kToolExitDx, tool->getPositionY());
  tool->runAction(EaseBackInOut::create(MoveTo::create(Tool_Anim_Time, away)));
}
