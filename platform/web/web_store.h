// The store file on the IndexedDB-backed mount: every successful write is followed by a write
// of the mount back to IndexedDB, so that a flush survives a reload and a closed tab.
#pragma once

#include <memory>
#include <string>

#include "glimmora/store.h"

namespace gm {
namespace web {

std::unique_ptr<StoreFile> makeSyncedFileStore(const std::string& path);

}  // namespace web
}  // namespace gm
