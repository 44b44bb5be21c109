/*
 * Writes and reads a progress report as untagged fields in one fixed order, so Write and Read have
 * to change together.
 */
#include "ipc_protocol/download_progress.h"

#include "ipc_protocol/pickle.h"
#include "ipc_protocol/pickle_iterator.h"

namespace IPC {

void DownloadProgress::Write(Pickle* pickle, const DownloadProgress& progress) {
  pickle->WriteInt(progress.speed_mb);
  pickle->WriteFloat(progress.progress);
  pickle->WriteFloat(progress.rest_seconds);
  pickle->WriteInt64(progress.bytes_done);
  pickle->WriteInt64(progress.total_bytes);
}

bool DownloadProgress::Read(PickleIterator* iter, DownloadProgress* progress) {
  // Stops at the first field that fails: earlier fields are then already overwritten, later ones
  // untouched.
  return iter->ReadInt(&progress->speed_mb) && iter->ReadFloat(&progress->progress) &&
         iter->ReadFloat(&progress->rest_seconds) && iter->ReadInt64(&progress->bytes_done) &&
         iter->ReadInt64(&progress->total_bytes);
}

}  // namespace IPC
