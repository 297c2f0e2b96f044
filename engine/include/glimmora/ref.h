// Intrusive reference counting and the per-frame automatic release pool.
#pragma once

#include <cstddef>

namespace gm {

// Objects start with one reference owned by their creator. autorelease() hands that reference
// to the pool, which drops it at the end of the current frame (Engine drains it); whoever keeps
// the object must retain() it. Engine-thread only.
class Ref {
 public:
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;

  void retain();
  void release();
  Ref* autorelease();
  unsigned referenceCount() const { return refs_; }

 protected:
  Ref() = default;
  virtual ~Ref();

 private:
  unsigned refs_ = 1;
};

class AutoreleasePool {
 public:
  static void add(Ref* ref);
  // Releases every object added since the last drain (objects autoreleased while draining wait
  // for the next drain).
  static void drain();
  static std::size_t pendingCount();
};

// Retaining smart handle for code that must keep a Ref alive.
template <class T>
class RefPtr {
 public:
  RefPtr() = default;
  RefPtr(T* p) : p_(p) { if (p_) p_->retain(); }  // NOLINT: implicit by design
  RefPtr(const RefPtr& o) : p_(o.p_) { if (p_) p_->retain(); }
  RefPtr(RefPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  ~RefPtr() { if (p_) p_->release(); }
  RefPtr& operator=(RefPtr o) noexcept { T* t = p_; p_ = o.p_; o.p_ = t; return *this; }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() { if (p_) p_->release(); p_ = nullptr; }

 private:
  T* p_ = nullptr;
};

// The create() pattern of every engine and game class: allocate without throwing, run init(),
// hand the object to the pool; null (and nothing leaked) when allocation or init() fails.
template <class T, class... Args>
T* createWith(Args&&... initArgs);

// The tail of that pattern, for a create() that allocates itself (a protected constructor, or
// an init step other than init()): `return finishCreate(p, p != nullptr && p->initWith(...));`
// hands `obj` to the pool when `ok`, else releases it and gives null.
template <class T>
T* finishCreate(T* obj, bool ok);

}  // namespace gm

#include <new>
#include <utility>

namespace gm {
template <class T>
T* finishCreate(T* obj, bool ok) {
  if (obj == nullptr) return nullptr;
  if (!ok) {
    obj->release();
    return nullptr;
  }
  obj->autorelease();
  return obj;
}

template <class T, class... Args>
T* createWith(Args&&... initArgs) {
  T* obj = new (std::nothrow) T();
  const bool ok = obj != nullptr && obj->init(std::forward<Args>(initArgs)...);
  return finishCreate(obj, ok);
}
}  // namespace gm
