// What base/ needs from the system's threads beyond std::thread: naming the
// calling thread for debuggers, crash reports and the system's process
// tools. One implementation file per system (platform_thread_linux.cc).
#ifndef BASE_PLATFORM_THREAD_H_
#define BASE_PLATFORM_THREAD_H_

#include <string>

namespace base {

// Names the calling thread; a system that keeps fewer characters keeps the
// first ones (Linux: 15).
void SetCurrentThreadName(const std::string& name);

}  // namespace base

#endif  // BASE_PLATFORM_THREAD_H_
