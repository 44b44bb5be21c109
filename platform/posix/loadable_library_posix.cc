/*
 * Wraps dlopen and dlsym, with a failed load described in the caller's error string.
 */
#include "platform/loadable_library.h"

#include <dlfcn.h>

namespace platform {

LoadableLibrary* LoadableLibrary::Load(const std::filesystem::path& path, std::string* error) {
  // RTLD_NOW makes an unresolved function fail here rather than at its first call.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = dlerror();
    *error = reason ? reason : "unknown error";
    return nullptr;
  }
  return new LoadableLibrary(handle);
}

void* LoadableLibrary::GetFunction(const char* name) const {
  return dlsym(handle_, name);
}

}  // namespace platform
