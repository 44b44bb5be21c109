// A machine-wide name that one process at a time can hold; it disappears
// with the process (also when it crashes). Used to refuse a second copy of
// the launcher started from the same path, whichever user started the first.
//
//   auto lock = std::make_unique<platform::SingleInstanceLock>();
//   if (lock->Acquire("Global\\!opt!game!launcher") == platform::SingleInstanceLock::kTaken) ...
#ifndef PLATFORM_SINGLE_INSTANCE_H_
#define PLATFORM_SINGLE_INSTANCE_H_

#include <string>
#include <string_view>

namespace platform {

class SingleInstanceLock {
 public:
  enum Result { kAcquired, kTaken, kFailed };

  SingleInstanceLock() = default;
  SingleInstanceLock(const SingleInstanceLock&) = delete;
  SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;
  ~SingleInstanceLock();  // releases the name

  // Takes `name`. kTaken: another process holds it. kFailed: the system
  // refused for another reason (logged).
  Result Acquire(std::string_view name);

  // The address the name is held under (for tests and logs).
  static std::string AddressFor(std::string_view name);

 private:
  int fd_ = -1;
};

}  // namespace platform

#endif  // PLATFORM_SINGLE_INSTANCE_H_
