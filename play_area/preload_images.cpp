// The images the play area's init decodes, listed from the tables it builds from, so that the
// loading cover can have them decoded before the scene is made. Small images not listed here
// (the dress-up strip's buttons, the settings panel) are simply decoded by init as before.
#include <cstdio>
#include <string>
#include <vector>

#include "play_area/rodirir.h"
#include "play_area/tables.h"

std::vector<std::string> RodiRir::Preload_Images() {
  std::vector<std::string> files = {
      // The scene's own sprites and buttons (rodirir_scene.cpp, character_rig.cpp).
      "Glimmora_Bg.jpg", "Glimmora_DressUp_Panel.png", "black_bg.png", "Glimmora_Next.png",
      "Glimmora_More.png", "Glimmora_Rate-Us.png", "Glimmora_Hand_1.png", "Glimmora_Hand_2.png",
      "Glimmora_FoundationApplier.png", "Glimmora_Char_Nose_Spot.png",
      play::kPimple1Image, play::kPimple2Image, play::kHintImage, play::kRashImage,
      play::kFoundationDotImage, play::kCheckPointImage, play::kBrushImage};
  for (const play::PartRow& row : play::kFaceParts) files.emplace_back(row.image);
  for (const play::ToolRow& row : play::kTools) files.emplace_back(row.image);
  for (int c = 1; c <= play::kCategories; ++c) {
    char name[64];
    std::snprintf(name, sizeof name, play::kUseItemFormat, c, play::kFirstItemImage);
    files.emplace_back(name);
  }
  return files;
}
