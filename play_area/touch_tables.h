// Fixed numbers of the touch tools: the rubbing and completion sounds, the massage hand paths,
// and the spot tools' probe scales, offsets and images. Shared by touch_tools.cpp and
// spot_tools.cpp; the paint-step table lives beside its only reader in touch_tools.cpp.
#pragma once

#include "play_area/tables.h"

namespace play {

inline constexpr const char* kRubbingSound = "Glimmora_Rubbing.mp3";
inline constexpr const char* kToolCompleteSound = "Glimmora_Tool_Complete.mp3";
inline constexpr const char* kPimplePopSound = "Glimmora_Pimple_Pop.mp3";
inline constexpr const char* kOuchSound = "Glimmora_Ouch.mp3";
inline constexpr const char* kSpraySound = "Glimmora_Spray.mp3";

// Massage: four 1 s moves, run twice (8 s), then the completion.
inline constexpr int kMassageMoves = 4;
inline constexpr double kMassageMoveTime = 1.0;
inline constexpr unsigned kMassageRounds = 2;
inline constexpr double kMassageTime = 8.0;
// Hand paths in Char_Layer coordinates.
inline constexpr WinPos kHand1Path[kMassageMoves] = {{0.0f, 178, 0.5f, -125},
                                                     {0.5f, -136, 0.5f, -343},
                                                     {0.0f, 124, 0.5f, -148},
                                                     {0.0f, 132, 0.5f, -226}};
inline constexpr WinPos kHand2Path[kMassageMoves] = {{1.0f, -178, 0.5f, -125},
                                                     {0.5f, 136, 0.5f, -343},
                                                     {1.0f, -124, 0.5f, -148},
                                                     {1.0f, -164, 0.5f, -226}};

// The Next tag the massage leaves.
inline constexpr int kMassageNextTag = 4;

// Step 1: the remover's tag picks the end in use and with it the offsets.
struct RemoverEnd {
  Offset tool, probe;
};
inline constexpr RemoverEnd kRemoverFirstEnd = {{10, 0}, {-7, 190}};
inline constexpr RemoverEnd kRemoverSecondEnd = {{-15, 0}, {-15, 160}};
inline constexpr float kRemoverProbeScale = 2.0f;
inline constexpr int kPops = 3;
inline constexpr double kRemoverTurnDelay = 0.5;
inline constexpr double kRemoverTurnTime = 0.5;
inline constexpr float kRemoverTurnAngle = 180.0f;
inline constexpr double kReversalDelay = 1.0;
inline constexpr double kPimpleFinishDelay = 1.0;
inline constexpr double kRashGrowTime = 0.3;
inline constexpr float kRashClearScale = 1.5f;
inline constexpr double kRashClearTime = 0.3;
// Rash tags: the pimple's state.
enum RashState { kRashNotPopped = 1, kRashPopped = 2, kRashToClear = 3, kRashCleared = 4 };

// Step 3.
inline constexpr float kTubeProbeScale = 5.0f;
inline constexpr Offset kTubeProbeOffset = {-70, 50};
inline constexpr Offset kTubeAtDot = {100, -50};
inline constexpr double kDotFadeInTime = 0.5;
inline constexpr double kDotPause = 0.5;
inline constexpr double kDotFadeOutDelay = 0.5;
inline constexpr double kDotFadeOutTime = 1.0;
inline constexpr double kFoundationFinishDelay = 1.0;
inline constexpr double kTubeFrameTime = 0.1;
inline constexpr const char* kTubeFrames[] = {
    "Glimmora_Fondation_Tube_Tool_1.png", "Glimmora_Fondation_Tube_Tool_2.png",
    "Glimmora_Fondation_Tube_Tool_1.png", "Glimmora_Fondation_Tube_Tool_2.png",
    "Glimmora_Fondation_Tube_Tool_1.png"};
inline constexpr float kNextMenuInDx = -40.0f;  // from W
inline constexpr double kNextMenuInTime = 0.5;

// Steps 6 and 7: opacity built by 5 per meeting event.
inline constexpr int kOpacityStep = 5;
inline constexpr float kNoseProbeScale = 4.0f;
inline constexpr Offset kNoseProbeOffset = {-27, 160};
inline constexpr Offset kNoseHeadOffset = {-27, 160};
inline constexpr Offset kNoseHandleOffset = {-25, 0};
inline constexpr int kNoseFullFrom = 245;  // at or above: the step completes
inline constexpr double kNoseFinishDelay = 1.5;
inline constexpr float kNoseHeadAwayDx = 1001.0f, kNoseHandleAwayDx = 1003.0f;  // from W/2
inline constexpr float kBlushProbeScale = 6.0f;
inline constexpr Offset kBlushProbeOffset = {-24, 160};
inline constexpr Offset kBlushHeadOffset = {-24, 160};
inline constexpr int kBlushFullAbove = 249;  // above: the step completes
inline constexpr float kBrushHeadHomeDx = 662.0f, kBrushHandleHomeDx = 684.0f;  // from W/2
inline constexpr double kBrushAwayTime = 1.0;

// Steps 8 and 9.
inline constexpr float kLensProbeScale = 2.0f;
inline constexpr const char* kLensOnEyeImage = "Glimmora_EyeBall_Char_Left.png";
inline constexpr gm::Vec2 kLensPark = {150000, 150000};
inline constexpr double kLensHandOverDelay = 0.3;
inline constexpr float kLidOpenAngle = 260.0f;
inline constexpr gm::Vec2 kLidLift = {-50, 50};
inline constexpr double kLidMoveTime = 0.5;
inline constexpr double kLidOpenWait = 0.8;
inline constexpr double kRightLensInDelay = 0.8;
inline constexpr WinPos kRightLensWorkPlace = centre(127, -75);
inline constexpr double kRightLensInTime = 0.5;
inline constexpr float kLensBoxAwayDx = -800.0f;
inline constexpr double kLensBoxAwayTime = 1.0;
inline constexpr int kLensCategory = 2;  // the dress-up category step 9 opens

// Steps 14 and 15.
inline constexpr float kLashProbeScale = 3.0f;
inline constexpr Offset kLashProbeOffset = {0, 100};
inline constexpr double kLashLandTime = 0.5;
inline constexpr Offset kLashLandLeft = {-50, -100};
inline constexpr Offset kLashLandRight = {0, -100};
inline constexpr double kLashCurlDelay = 0.5;
inline constexpr double kLashFinishDelay = 2.5;
inline constexpr const char* kLashFrames[] = {"Glimmora_EyeLash_Tool_1.png",
                                              "Glimmora_EyeLash_Tool_2.png"};
inline constexpr double kLashFrameTime = 0.3;
inline constexpr unsigned kLashCurls = 2;
inline constexpr float kLashAwayDx = 800.0f;
inline constexpr double kLashAwayTime = 1.0;
inline constexpr double kLashNextDelay = 2.0;
inline constexpr int kLashNextTagLeft = 17, kLashNextTagRight = 18;

// Next tags of the spot steps.
inline constexpr int kPimpleNextTag = 1, kFoundationNextTag = 3, kNoseNextTag = 7,
                     kBlushNextTag = 8;

// The current step while no touch step is armed.
inline constexpr int kNoStep = 100;

}  // namespace play
