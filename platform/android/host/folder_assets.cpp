// The NDK's asset-manager calls that the platform uses, backed by a folder: the desktop host's
// stand-in for an APK's assets/ (host builds only; on a phone libandroid has the real ones).
// The Java "asset manager" handed to nativeInit is the folder's path as a String. Like an APK,
// it holds no names outside itself: absolute names and ".." steps are not there.
#include <android/asset_manager.h>
#include <android/asset_manager_jni.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

struct AAssetManager {
  std::string folder;
};

struct AAsset {
  std::FILE* file = nullptr;
  off64_t length = 0;
};

namespace {

bool nameInside(const char* name) {
  if (name == nullptr || *name == '\0' || *name == '/') return false;
  const std::string n(name);
  std::size_t start = 0;
  while (start <= n.size()) {
    const std::size_t end = n.find('/', start);
    const std::string step = n.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (step == "..") return false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

}  // namespace

extern "C" {

AAssetManager* AAssetManager_fromJava(JNIEnv* env, jobject assetManager) {
  if (env == nullptr || assetManager == nullptr) return nullptr;
  auto path = static_cast<jstring>(assetManager);
  const char* chars = env->GetStringUTFChars(path, nullptr);
  if (chars == nullptr) {
    env->ExceptionClear();
    return nullptr;
  }
  std::string folder(chars);
  env->ReleaseStringUTFChars(path, chars);
  // One manager a folder for the life of the process, as a phone's lives with its app.
  static std::mutex mutex;
  static AAssetManager* last = nullptr;
  std::lock_guard<std::mutex> lock(mutex);
  if (last == nullptr || last->folder != folder) last = new AAssetManager{folder};
  return last;
}

AAsset* AAssetManager_open(AAssetManager* mgr, const char* filename, int /*mode*/) {
  if (mgr == nullptr || !nameInside(filename)) return nullptr;
  const std::string path = mgr->folder + "/" + filename;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return nullptr;
  auto* asset = new AAsset();
  asset->file = f;
  asset->length = static_cast<off64_t>(st.st_size);
  return asset;
}

int AAsset_read(AAsset* asset, void* buf, size_t count) {
  if (asset == nullptr || asset->file == nullptr) return -1;
  const size_t n = std::fread(buf, 1, count, asset->file);
  if (n == 0 && std::ferror(asset->file)) return -1;
  return static_cast<int>(n);
}

off64_t AAsset_getLength64(AAsset* asset) { return asset != nullptr ? asset->length : -1; }

void AAsset_close(AAsset* asset) {
  if (asset == nullptr) return;
  if (asset->file != nullptr) std::fclose(asset->file);
  delete asset;
}

}  // extern "C"
