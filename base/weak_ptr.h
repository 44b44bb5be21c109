// Weak pointers: a way to hand out references that do not keep an object alive
// and turn null when it goes away.
//
//   class Host {
//    public:
//     void Start() {
//       runner->PostTask(base::BindOnceWeak(weak_factory_.GetWeakPtr(), &Host::OnDone));
//     }
//    private:
//     base::WeakPtrFactory<Host> weak_factory_{this};  // last member
//   };
//
// Replies posted back to an object's thread go through a WeakPtr, so a reply
// for an object that has been destroyed is dropped instead of run.
//
// Threading: a WeakPtr may be copied and passed to any thread, but it must be
// dereferenced only on the thread that owns the object (the thread that also
// invalidates it); that is what makes the check-then-use safe.
#ifndef BASE_WEAK_PTR_H_
#define BASE_WEAK_PTR_H_

#include <atomic>
#include <memory>
#include <tuple>
#include <utility>

#include "base/callback.h"
#include "base/logging.h"

namespace base {

namespace internal {
struct WeakFlag {
  std::atomic<bool> valid{true};
};
}  // namespace internal

template <typename T>
class WeakPtrFactory;

template <typename T>
class WeakPtr {
 public:
  WeakPtr() = default;
  WeakPtr(std::nullptr_t) {}

  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  WeakPtr(const WeakPtr<U>& other) : flag_(other.flag_), ptr_(other.ptr_) {}

  T* get() const {
    return flag_ && flag_->valid.load(std::memory_order_acquire) ? ptr_ : nullptr;
  }
  explicit operator bool() const { return get() != nullptr; }
  T& operator*() const {
    T* p = get();
    CHECK(p) << "dereferencing an invalid WeakPtr";
    return *p;
  }
  T* operator->() const { return &**this; }
  void reset() {
    flag_.reset();
    ptr_ = nullptr;
  }

 private:
  template <typename U>
  friend class WeakPtr;
  friend class WeakPtrFactory<T>;

  WeakPtr(std::shared_ptr<internal::WeakFlag> flag, T* ptr) : flag_(std::move(flag)), ptr_(ptr) {}

  std::shared_ptr<internal::WeakFlag> flag_;
  T* ptr_ = nullptr;
};

// Hands out WeakPtrs to the object it is constructed with. Make it the last
// member of that object, so that the pointers turn null before any other
// member is destroyed.
template <typename T>
class WeakPtrFactory {
 public:
  explicit WeakPtrFactory(T* ptr) : ptr_(ptr) {}
  WeakPtrFactory(const WeakPtrFactory&) = delete;
  WeakPtrFactory& operator=(const WeakPtrFactory&) = delete;
  ~WeakPtrFactory() { InvalidateWeakPtrs(); }

  WeakPtr<T> GetWeakPtr() {
    if (!flag_)
      flag_ = std::make_shared<internal::WeakFlag>();
    return WeakPtr<T>(flag_, ptr_);
  }

  // Every pointer handed out so far turns null; later ones are valid again.
  void InvalidateWeakPtrs() {
    if (flag_) {
      flag_->valid.store(false, std::memory_order_release);
      flag_.reset();
    }
  }

  bool HasWeakPtrs() const { return flag_ && flag_.use_count() > 1; }

 private:
  T* const ptr_;
  std::shared_ptr<internal::WeakFlag> flag_;
};

// A closure that calls `method` on the object behind `weak` with the bound
// arguments, or does nothing when the object is gone by the time it runs.
template <typename T, typename Method, typename... Args>
OnceClosure BindOnceWeak(WeakPtr<T> weak, Method method, Args&&... args) {
  return [weak = std::move(weak), method,
          bound = std::make_tuple(std::forward<Args>(args)...)]() mutable {
    if (T* object = weak.get()) {
      std::apply([&](auto&&... a) { (object->*method)(std::move(a)...); }, std::move(bound));
    }
  };
}

}  // namespace base

#endif  // BASE_WEAK_PTR_H_
