// Copying a file's bytes to another file, for moves between file systems
// (a rename cannot cross them).
#ifndef PLATFORM_FILE_COPY_H_
#define PLATFORM_FILE_COPY_H_

#include <filesystem>
#include <string>

namespace platform {

// Copies the bytes of `from` into `to` (created or emptied with mode 0644;
// a symbolic link at `to` is refused), inside the system where it can copy
// without a trip through our memory. False with the cause in `error`
// ("cannot write /x: No space left on device"); a partial `to` is left for
// the caller to remove.
bool CopyFileContents(const std::filesystem::path& from,
                      const std::filesystem::path& to,
                      std::string* error);

}  // namespace platform

#endif  // PLATFORM_FILE_COPY_H_
