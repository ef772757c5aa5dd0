#pragma once

#include <atomic>
#include <cstdint>

// Intrusive reference count shared by elements, pens, tools and pages. The
// count starts at 0; whoever creates an object takes the first reference
// (normally by putting it into a RefPtr) and the release that brings the
// count back to 0 deletes the object through its virtual destructor.
// The count changes atomically, although the board lives on the
// user-interface thread.
class RefCounted {
 public:
  void AddRef() const { count_.fetch_add(1, std::memory_order_relaxed); }

  void Release() const {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

  int32_t RefCount() const { return count_.load(std::memory_order_relaxed); }

 protected:
  RefCounted() = default;
  // A copy is a new object: it starts without references.
  RefCounted(const RefCounted&) : count_(0) {}
  RefCounted& operator=(const RefCounted&) { return *this; }
  virtual ~RefCounted() = default;

 private:
  mutable std::atomic<int32_t> count_{0};
};
