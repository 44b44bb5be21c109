#include "platform/instance_doorbell.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <functional>

#include "base/logging.h"
#include "base/strings/string_util.h"

namespace platform {

namespace {

// A name that a listener left behind when its process ended without
// closing (crashed, killed) is a socket nobody accepts on.
void RemoveLeftoverName(std::string_view name) {
  const std::filesystem::path directory = LocalSocket::GetPrivateDirectory();
  if (directory.empty())
    return;
  const std::string path = (directory / std::string(name)).string();
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && unlink(path.c_str()) != 0)
    PLOG(WARNING) << "cannot remove the leftover socket " << path;
}

}  // namespace

// static
std::string InstanceDoorbell::NameFor(std::string_view instance_name) {
  const uint64_t hash = std::hash<std::string_view>()(instance_name);
  return base::StringPrintf("instance-%016llx", static_cast<unsigned long long>(hash));
}

bool InstanceDoorbell::Listen(std::string_view name) {
  RemoveLeftoverName(name);
  int error = 0;
  if (!LocalSocket::Listen(name, &listener_, &error)) {
    LOG(WARNING) << "cannot listen for a second start: " << SystemErrorText(error);
    return false;
  }
  return true;
}

int InstanceDoorbell::TakeRings() {
  int rings = 0;
  for (;;) {
    LocalSocket client;
    int error = 0;
    switch (listener_.AcceptAnother(&client, &error)) {
      case LocalSocket::Result::kOk:
        ++rings;
        break;
      case LocalSocket::Result::kWouldBlock:
        return rings;
      case LocalSocket::Result::kEndOfStream:
      case LocalSocket::Result::kError:
        // A ring from another user is refused and logged; the listener
        // stays for the next one.
        if (error != EACCES) {
          LOG(WARNING) << "second-start listener: " << SystemErrorText(error);
          return rings;
        }
        break;
    }
  }
}

// static
bool InstanceDoorbell::Ring(std::string_view name) {
  LocalSocket socket;
  int error = 0;
  if (!LocalSocket::Connect(name, &socket, &error)) {
    LOG(WARNING) << "cannot reach the running copy: " << SystemErrorText(error);
    return false;
  }
  return true;
}

}  // namespace platform
