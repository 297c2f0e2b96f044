// The asset pack inside the APK (its assets/ folder), read through the NDK's asset manager.
#pragma once

#include <android/asset_manager.h>

#include <memory>

#include "glimmora/engine.h"

namespace gm {
namespace android {

// `manager` must outlive the reader (the platform holds a global reference to its Java object).
std::unique_ptr<AssetReader> makeApkAssets(AAssetManager* manager);

}  // namespace android
}  // namespace gm
