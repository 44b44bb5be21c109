/*
 * Asks the kernel to start writing a byte range to disk, without waiting for completion.
 */
#include "platform/file.h"

#include <fcntl.h>

namespace platform {

void File::StartWriteBack(int64_t offset, int64_t length) {
  if (fd_ >= 0)
    sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(length),
                    SYNC_FILE_RANGE_WRITE);
}

}  // namespace platform
