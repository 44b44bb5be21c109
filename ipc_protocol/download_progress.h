// DownloadProgress: one progress report of a download or local file check,
// the payload of FerrowProcessHostMsg_ProgressInfo. 28 bytes on the wire:
// the fields below in order, the floats as their raw IEEE-754 bytes.
//
// Thread: a plain value; any thread.
#ifndef IPC_PROTOCOL_DOWNLOAD_PROGRESS_H_
#define IPC_PROTOCOL_DOWNLOAD_PROGRESS_H_

#include <cstdint>

namespace IPC {

class Pickle;
class PickleIterator;

struct DownloadProgress {
  static constexpr int32_t kLocalCheck = -1;

  // Whole MiB per second; kLocalCheck while local files are checked.
  int32_t speed_mb = 0;
  // Fraction done. Sent as is: a reader gets whatever float the peer
  // wrote, NaN included, and clamps before use.
  float progress = 0;
  float rest_seconds = 0;
  int64_t bytes_done = 0;
  int64_t total_bytes = 0;

  bool operator==(const DownloadProgress& other) const = default;

  static void Write(Pickle* pickle, const DownloadProgress& progress);
  static bool Read(PickleIterator* iter, DownloadProgress* progress);
};

}  // namespace IPC

#endif  // IPC_PROTOCOL_DOWNLOAD_PROGRESS_H_
