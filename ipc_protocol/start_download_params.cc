#include "ipc_protocol/start_download_params.h"

#include "ipc_protocol/pickle.h"
#include "ipc_protocol/pickle_iterator.h"

namespace IPC {

namespace {

// The smallest encoding of a byte string: its length alone.
constexpr size_t kMinStringSize = 4;

}  // namespace

void StartDownloadParams::Write(Pickle* pickle, const StartDownloadParams& params) {
  pickle->WriteInt(params.task_id);
  pickle->WriteString(params.root_path);
  pickle->WriteString(params.thread_count);
  pickle->WriteString(params.file_filter);
  pickle->WriteVectorCount(params.patch_names.size());
  for (const std::string& name : params.patch_names)
    pickle->WriteString(name);
  pickle->WriteInt(params.kind);
  pickle->WriteBool(params.engine_log);
  pickle->WriteBool(params.use_https);
  pickle->WriteBool(params.split_parts);
}

bool StartDownloadParams::Read(PickleIterator* iter, StartDownloadParams* params) {
  size_t count = 0;
  if (!iter->ReadInt(&params->task_id) || !iter->ReadString(&params->root_path) ||
      !iter->ReadString(&params->thread_count) || !iter->ReadString(&params->file_filter) ||
      !iter->ReadVectorCount(kMinStringSize, &count)) {
    return false;
  }
  // The count is bounded by the bytes that remain, so this cannot be made
  // to allocate more than the payload itself.
  params->patch_names.clear();
  params->patch_names.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    std::string name;
    if (!iter->ReadString(&name))
      return false;
    params->patch_names.push_back(std::move(name));
  }
  return iter->ReadInt(&params->kind) && iter->ReadBool(&params->engine_log) &&
         iter->ReadBool(&params->use_https) && iter->ReadBool(&params->split_parts);
}

}  // namespace IPC
