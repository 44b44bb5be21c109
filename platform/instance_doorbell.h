// InstanceDoorbell: how a second copy of a program asks the copy that runs
// to come forward. While the running copy holds its single-instance name
// (SingleInstanceLock), it also listens on a local socket named after that
// name in the user's private socket directory (LocalSocket: reachable by
// our user only, the peer's user checked on both ends). A second copy
// connects: the connection is the whole request, nothing is read or
// written.
//
//   // The running copy, after taking its single-instance name:
//   doorbell.Listen(platform::InstanceDoorbell::NameFor(instance_name));
//   // ... when doorbell.fd() is readable:
//   if (doorbell.TakeRings() > 0) ShowTheWindow();
//
//   // A second copy:
//   platform::InstanceDoorbell::Ring(platform::InstanceDoorbell::NameFor(instance_name));
//
// Thread: any, one at a time. Owns its listening socket and, while it
// listens, the socket's name in the directory.
#ifndef PLATFORM_INSTANCE_DOORBELL_H_
#define PLATFORM_INSTANCE_DOORBELL_H_

#include <string>
#include <string_view>

#include "platform/local_socket.h"

namespace platform {

class InstanceDoorbell {
 public:
  InstanceDoorbell() = default;
  InstanceDoorbell(const InstanceDoorbell&) = delete;
  InstanceDoorbell& operator=(const InstanceDoorbell&) = delete;
  ~InstanceDoorbell() = default;

  // The socket name for a single-instance name: fixed length, whatever the
  // name holds.
  static std::string NameFor(std::string_view instance_name);

  // Listens on `name`. Only for the holder of the single-instance name:
  // a name left behind by a copy that ended without removing it is taken
  // over. False, with a log line, when the socket cannot be made.
  bool Listen(std::string_view name);
  bool is_listening() const { return listener_.is_listening(); }
  // For readiness watching only.
  int fd() const { return listener_.fd(); }

  // Takes every waiting ring; returns how many came from our user.
  int TakeRings();

  // Rings the copy that listens on `name`. False, with a log line, when
  // nobody listens there (or another user does).
  static bool Ring(std::string_view name);

 private:
  LocalSocket listener_;
};

}  // namespace platform

#endif  // PLATFORM_INSTANCE_DOORBELL_H_
