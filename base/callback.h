// Move-only callbacks that run at most once.
//
//   base::OnceClosure task = [msg = std::move(msg)] { Handle(msg); };
//   std::move(task).Run();
//
// A OnceCallback owns everything it captures; running it consumes it, so
// whatever was moved in is destroyed right after the call. Posted tasks are
// OnceClosures, which lets them carry unique_ptrs across threads.
#ifndef BASE_CALLBACK_H_
#define BASE_CALLBACK_H_

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "base/logging.h"

namespace base {

template <typename Signature>
class OnceCallback;

template <typename R, typename... Args>
class OnceCallback<R(Args...)> {
 public:
  OnceCallback() = default;
  OnceCallback(std::nullptr_t) {}

  template <typename F,
            typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, OnceCallback> &&
                                        std::is_invocable_r_v<R, std::decay_t<F>&, Args...>>>
  OnceCallback(F&& f) : impl_(std::make_unique<Impl<std::decay_t<F>>>(std::forward<F>(f))) {}

  OnceCallback(OnceCallback&&) noexcept = default;
  OnceCallback& operator=(OnceCallback&&) noexcept = default;

  explicit operator bool() const { return impl_ != nullptr; }
  bool is_null() const { return impl_ == nullptr; }
  void Reset() { impl_.reset(); }

  R Run(Args... args) && {
    CHECK(impl_) << "running an empty callback";
    std::unique_ptr<Concept> impl = std::move(impl_);
    return impl->Run(std::forward<Args>(args)...);
  }

 private:
  struct Concept {
    virtual ~Concept() = default;
    virtual R Run(Args... args) = 0;
  };
  template <typename F>
  struct Impl final : Concept {
    explicit Impl(F&& f) : fn(std::move(f)) {}
    explicit Impl(const F& f) : fn(f) {}
    R Run(Args... args) override { return std::invoke(fn, std::forward<Args>(args)...); }
    F fn;
  };

  std::unique_ptr<Concept> impl_;
};

using OnceClosure = OnceCallback<void()>;

// Copyable callbacks that may run many times (timers, observers).
template <typename Signature>
using RepeatingCallback = std::function<Signature>;
using RepeatingClosure = std::function<void()>;

}  // namespace base

#endif  // BASE_CALLBACK_H_
