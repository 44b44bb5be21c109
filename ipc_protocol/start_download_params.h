// StartDownloadParams: what the launcher asks the worker to download, the
// payload of FerrowProcessMsg_StartDownLoad. Encoded as a structure: its
// fields in the order below, nothing around them.
//
// Thread: a plain value; any thread.
#ifndef IPC_PROTOCOL_START_DOWNLOAD_PARAMS_H_
#define IPC_PROTOCOL_START_DOWNLOAD_PARAMS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "ipc_protocol/message.h"

namespace IPC {

class Pickle;
class PickleIterator;

struct StartDownloadParams {
  // Chosen by the launcher; the routing id of every report for this job.
  int32_t task_id = kRoutingIdNone;
  // UTF-8 directory the files are downloaded into.
  std::string root_path;
  // Requested number of download threads (the worker decides itself).
  std::string thread_count;
  // When not empty, only server-list files whose name occurs in it.
  std::string file_filter;
  // Kind 2: the patch packages, in order.
  std::vector<std::string> patch_names;
  // 2 patch packages, 4 the "qv2fix.data" list, 5 the mini package, 6 the
  // "qv4fix.data" list, anything else the "qv3_setup.exe.data" list.
  int32_t kind = 1;
  bool engine_log = false;
  bool use_https = false;
  bool split_parts = false;

  bool operator==(const StartDownloadParams& other) const = default;

  static void Write(Pickle* pickle, const StartDownloadParams& params);
  // False when the payload ends inside a field or holds a negative length.
  static bool Read(PickleIterator* iter, StartDownloadParams* params);
};

}  // namespace IPC

#endif  // IPC_PROTOCOL_START_DOWNLOAD_PARAMS_H_
