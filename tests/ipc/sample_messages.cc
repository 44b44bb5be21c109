/*
 * Builds fixed messages for both directions and compares a received message with one of them. The
 * test and its peer each build the lists in their own process, so the lists agree only because
 * every value is a constant. Both sides match messages by position, which makes the order of each
 * list part of the contract. The comparison goes from type, routing id and priority to payload
 * bytes and finally decoded values, and it reports the first difference it finds.
 */
#include "tests/ipc/sample_messages.h"

#include <cstring>

#include "ipc_protocol/child_process_messages.h"
#include "ipc_protocol/ferrow_messages.h"

namespace ipc_test {

namespace {

using namespace IPC;

constexpr int32_t kTaskId = 5;

StartDownloadParams SampleParams() {
  StartDownloadParams params;
  params.task_id = kTaskId;
  // UTF-8 bytes outside ASCII, written as escapes. A hex escape runs on while hex digits follow,
  // so the slash after the last one is what ends it.
  params.root_path = "/home/player/\xE6\xB8\xB8\xE6\x88\x8F/qv_tech";
  params.thread_count = "4";
  params.patch_names = {"patch3.1.0.tw2", "patch3.1.1.tw2"};
  params.kind = 2;
  params.engine_log = true;
  params.use_https = true;
  return params;
}

DownloadProgress SampleProgress() {
  DownloadProgress progress;
  progress.speed_mb = -1;
  // 0.375 and 61.5 are exact in binary floating point, so comparing them with == after the trip is
  // sound.
  progress.progress = 0.375f;
  progress.rest_seconds = 61.5f;
  // Both byte counts exceed 32 bits: cut to 32 bits, 5,000,000,000 would arrive as 705,032,704.
  progress.bytes_done = 5'000'000'000;
  progress.total_bytes = 13'333'333'333;
  return progress;
}

// Decodes both with the catalogue's readers; true when the values agree.
bool SameValues(const Message& a, const Message& b) {
  // Only a's type is examined, so the caller must have established that both types are equal.
  switch (a.type()) {
    case ChildProcessMsg_Shutdown::kType:
    case ChildProcessHostMsg_ShutdownRequest::kType:
    case FerrowProcessMsg_StopDownload::kType:
      return true;
    case ChildProcessMsg_SetProcessBackgrounded::kType: {
      bool x, y;
      // The reads come first in the && chain, so x and y are compared only once both are filled. A
      // failed read counts as a difference.
      return ChildProcessMsg_SetProcessBackgrounded::Read(a, &x) &&
             ChildProcessMsg_SetProcessBackgrounded::Read(b, &y) && x == y;
    }
    case FerrowProcessMsg_StartDownLoad::kType: {
      StartDownloadParams x, y;
      return FerrowProcessMsg_StartDownLoad::Read(a, &x) &&
             FerrowProcessMsg_StartDownLoad::Read(b, &y) && x == y;
    }
    case FerrowProcessMsg_DownloadSpeedLimit::kType: {
      int32_t x, y;
      return FerrowProcessMsg_DownloadSpeedLimit::Read(a, &x) &&
             FerrowProcessMsg_DownloadSpeedLimit::Read(b, &y) && x == y;
    }
    // Both types go through OutputInfo's reader, as a number and a UTF-16 string. If their layouts
    // ever part, this case must be split.
    case FerrowProcessHostMsg_OutputInfo::kType:
    case FerrowProcessHostMsg_FinishInfo::kType: {
      int32_t x, y;
      std::u16string s, t;
      return FerrowProcessHostMsg_OutputInfo::Read(a, &x, &s) &&
             FerrowProcessHostMsg_OutputInfo::Read(b, &y, &t) && x == y && s == t;
    }
    case FerrowProcessHostMsg_ProgressInfo::kType: {
      DownloadProgress x, y;
      return FerrowProcessHostMsg_ProgressInfo::Read(a, &x) &&
             FerrowProcessHostMsg_ProgressInfo::Read(b, &y) && x == y;
    }
  }
  // A type without a case counts as different, so a new catalogue message fails the comparison
  // until it is added above.
  return false;
}

}  // namespace

std::vector<std::unique_ptr<Message>> LauncherToWorkerSamples() {
  std::vector<std::unique_ptr<Message>> samples;
  samples.push_back(FerrowProcessMsg_StartDownLoad::Create(SampleParams()));
  samples.push_back(FerrowProcessMsg_DownloadSpeedLimit::Create(kTaskId, 3));
  samples.push_back(FerrowProcessMsg_StopDownload::Create(kTaskId));
  samples.push_back(ChildProcessMsg_SetProcessBackgrounded::Create(true));
  // The peer sends its reports right after echoing this one. A sample placed behind it would have
  // its echo arrive after those reports and upset the test's indexes.
  samples.push_back(ChildProcessMsg_Shutdown::Create());
  return samples;
}

std::vector<std::unique_ptr<Message>> WorkerToLauncherSamples() {
  std::vector<std::unique_ptr<Message>> samples;
  samples.push_back(FerrowProcessHostMsg_OutputInfo::Create(kTaskId, kOutputPhase,
                                                            u"__DOWNLOAD_LOCAL_CHECK__"));
  samples.push_back(FerrowProcessHostMsg_ProgressInfo::Create(kTaskId, SampleProgress()));
  samples.push_back(FerrowProcessHostMsg_OutputInfo::Create(kTaskId, kOutputVersion, u"3.1.1"));
  samples.push_back(
      FerrowProcessHostMsg_FinishInfo::Create(kTaskId, kFinishFileDone, u"/d/\u6E38\u620F.pak"));
  samples.push_back(FerrowProcessHostMsg_FinishInfo::Create(kTaskId, kFinishJobSucceeded, u""));
  samples.push_back(ChildProcessHostMsg_ShutdownRequest::Create());
  return samples;
}

std::string DiffFromSample(const Message& received, const Message& sample) {
  if (received.type() != sample.type())
    return "type " + std::to_string(received.type()) + " instead of " + std::to_string(sample.type());
  if (received.routing_id() != sample.routing_id())
    return "routing id " + std::to_string(received.routing_id());
  // Checked against the constant and not against the sample's own priority.
  if (received.priority() != Message::PRIORITY_NORMAL)
    return "priority " + std::to_string(received.priority());
  // Sizes are compared first, so memcmp never reads beyond a shorter received payload.
  if (received.payload_size() != sample.payload_size() ||
      memcmp(received.payload(), sample.payload(), sample.payload_size()) != 0) {
    return "payload bytes differ";
  }
  // The bytes are equal by now, so this mainly catches a payload that the reader rejects.
  if (!SameValues(received, sample))
    return "values differ";
  return std::string();
}

}  // namespace ipc_test
