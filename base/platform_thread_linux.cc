#include "base/platform_thread.h"

#include <pthread.h>

namespace base {

void SetCurrentThreadName(const std::string& name) {
  // Linux keeps 15 characters of a thread name and refuses longer ones.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

}  // namespace base
