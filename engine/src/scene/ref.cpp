// Reference counting and the automatic release pool drained once per frame.
#include "glimmora/ref.h"

#include <vector>

#include "glimmora/log.h"

namespace gm {

namespace {
std::vector<Ref*>& poolObjects() {
  static std::vector<Ref*> objects;
  return objects;
}
}  // namespace

Ref::~Ref() = default;

void Ref::retain() { ++refs_; }

void Ref::release() {
  if (refs_ == 0) {
    // A release too many would free memory twice; refuse it loudly instead.
    logError("release of an object with no references left");
    return;
  }
  if (--refs_ == 0) delete this;
}

Ref* Ref::autorelease() {
  AutoreleasePool::add(this);
  return this;
}

void AutoreleasePool::add(Ref* ref) {
  if (ref != nullptr) poolObjects().push_back(ref);
}

void AutoreleasePool::drain() {
  // Swap first: destructors may autorelease new objects, which wait for the next drain.
  std::vector<Ref*> batch;
  batch.swap(poolObjects());
  for (Ref* ref : batch) ref->release();
}

std::size_t AutoreleasePool::pendingCount() { return poolObjects().size(); }

}  // namespace gm
