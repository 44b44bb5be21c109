// A shared library (a DLL on Windows) loaded by its full path at run time,
// and the functions it exports.
//
//   std::string error;
//   platform::LoadableLibrary* library = platform::LoadableLibrary::Load(path, &error);
//   if (!library) ...  // `error` has the system's reason
//   auto entry = reinterpret_cast<Entry*>(library->GetFunction("Create"));
//
// A loaded library is never unloaded: code that may have started threads
// or registered handlers cannot be taken away safely. The object lives for
// the rest of the run.
#ifndef PLATFORM_LOADABLE_LIBRARY_H_
#define PLATFORM_LOADABLE_LIBRARY_H_

#include <filesystem>
#include <string>

namespace platform {

class LoadableLibrary {
 public:
  LoadableLibrary(const LoadableLibrary&) = delete;
  LoadableLibrary& operator=(const LoadableLibrary&) = delete;

  // Loads the library at `path` (absolute: no search of the system's
  // library folders), resolving all its symbols now and keeping them to
  // itself. Null with the reason in `error` on failure.
  static LoadableLibrary* Load(const std::filesystem::path& path, std::string* error);

  // The exported function `name`; null when the library has none.
  void* GetFunction(const char* name) const;

 private:
  explicit LoadableLibrary(void* handle) : handle_(handle) {}
  ~LoadableLibrary() = default;

  void* const handle_;
};

}  // namespace platform

#endif  // PLATFORM_LOADABLE_LIBRARY_H_
