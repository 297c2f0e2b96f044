// A file store whose writes are pushed on to IndexedDB.
#include "web/web_store.h"

#include "web/js_api.h"

namespace gm {
namespace web {
namespace {

class SyncedFileStore : public StoreFile {
 public:
  explicit SyncedFileStore(const std::string& path) : file_(makeFileStore(path)) {}
  ReadResult read(std::string& data, std::string& error) override { return file_->read(data, error); }
  bool write(const std::string& data, std::string& error) override {
    if (!file_->write(data, error)) return false;
    glm_save_sync();
    return true;
  }
  std::string quarantine() override {
    std::string kept = file_->quarantine();
    if (!kept.empty()) glm_save_sync();
    return kept;
  }
  // One tab: the browser build's flock() always succeeds, and two tabs of the page share the
  // same IndexedDB database, which this lock does not reach.
  bool claim(std::string& why) override { return file_->claim(why); }
  std::string describe() const override { return file_->describe(); }

 private:
  std::unique_ptr<StoreFile> file_;
};

}  // namespace

std::unique_ptr<StoreFile> makeSyncedFileStore(const std::string& path) {
  return std::make_unique<SyncedFileStore>(path);
}

}  // namespace web
}  // namespace gm
