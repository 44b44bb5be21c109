// The system's error codes as they cross platform/ interfaces: a plain int
// (errno on POSIX, the last-error code on Windows), 0 for none, turned into
// text only for log lines.
//
//   LOG(WARNING) << "pipe error: " << platform::SystemErrorText(error);
#ifndef PLATFORM_SYSTEM_ERROR_H_
#define PLATFORM_SYSTEM_ERROR_H_

#include <string>

namespace platform {

// "<code> (<the system's text>)", for log lines.
std::string SystemErrorText(int error);

}  // namespace platform

#endif  // PLATFORM_SYSTEM_ERROR_H_
