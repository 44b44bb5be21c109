#include "platform/single_instance.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "base/logging.h"
#include "base/strings/string_util.h"

namespace platform {

namespace {
constexpr char kAddressPrefix[] = "qvgame-instance:";
}  // namespace

// Abstract Unix socket addresses live in one namespace for the whole machine
// (per network namespace), carry no file-system permissions, and vanish when
// the holding process ends: exactly a global named event.
std::string SingleInstanceLock::AddressFor(std::string_view name) {
  std::string address = kAddressPrefix;
  address += name;
  constexpr size_t kMax = sizeof(sockaddr_un::sun_path) - 1;  // after the leading NUL
  if (address.size() <= kMax)
    return address;
  // Too long for the address: keep a readable head and make it unique with
  // a 64-bit FNV-1a hash of the whole name.
  uint64_t hash = 1469598103934665603ULL;
  for (unsigned char c : name) {
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  std::string suffix = base::StringPrintf("#%016llx", static_cast<unsigned long long>(hash));
  return address.substr(0, kMax - suffix.size()) + suffix;
}

SingleInstanceLock::~SingleInstanceLock() {
  if (fd_ >= 0)
    close(fd_);
}

SingleInstanceLock::Result SingleInstanceLock::Acquire(std::string_view name) {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    PLOG(WARNING) << "single-instance socket";
    return kFailed;
  }
  std::string address = AddressFor(name);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  addr.sun_path[0] = '\0';
  std::memcpy(addr.sun_path + 1, address.data(), address.size());
  socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + address.size());
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), length) != 0) {
    int err = errno;
    close(fd);
    if (err == EADDRINUSE)
      return kTaken;
    errno = err;
    PLOG(WARNING) << "single-instance bind";
    return kFailed;
  }
  fd_ = fd;
  return kAcquired;
}

}  // namespace platform
