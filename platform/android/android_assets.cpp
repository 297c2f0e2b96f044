// Asset files from the APK: AAssetManager_open on the relative name, read in streaming mode with
// the engine's size cap (a compressed entry has no buffer of its own to hand out).
#include "android/android_assets.h"

#include <string>
#include <vector>

namespace gm {
namespace android {
namespace {

class ApkAssets : public AssetReader {
 public:
  explicit ApkAssets(AAssetManager* manager) : manager_(manager) {}

  bool read(const std::string& file, std::size_t limit, std::vector<uint8_t>& out,
            std::string& error) const override {
    AAsset* asset = manager_ ? AAssetManager_open(manager_, file.c_str(), AASSET_MODE_STREAMING) : nullptr;
    if (asset == nullptr) {
      error = "not in the app's assets";
      return false;
    }
    const off64_t length = AAsset_getLength64(asset);
    if (length < 0 || static_cast<unsigned long long>(length) > limit) {
      AAsset_close(asset);
      error = "file larger than " + std::to_string(limit) + " bytes";
      return false;
    }
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(length));
    std::size_t got = 0;
    while (got < static_cast<std::size_t>(length)) {
      const int n = AAsset_read(asset, out.data() + start + got, static_cast<std::size_t>(length) - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    AAsset_close(asset);
    if (got != static_cast<std::size_t>(length)) {
      out.resize(start);
      error = "read error";
      return false;
    }
    return true;
  }

  bool exists(const std::string& file) const override {
    AAsset* asset = manager_ ? AAssetManager_open(manager_, file.c_str(), AASSET_MODE_UNKNOWN) : nullptr;
    if (asset == nullptr) return false;
    AAsset_close(asset);
    return true;
  }

 private:
  AAssetManager* manager_;
};

}  // namespace

std::unique_ptr<AssetReader> makeApkAssets(AAssetManager* manager) {
  return std::make_unique<ApkAssets>(manager);
}

}  // namespace android
}  // namespace gm
