// The download messages between the launcher and its download worker
// (message class 3). All asynchronous, priority normal; "HostMsg_" ones go
// from the worker to the launcher, the others the other way.
//
//   message                              type     routing   payload
//   FerrowProcessMsg_StartDownLoad       0x30020  control   StartDownloadParams
//   FerrowProcessMsg_StopDownload        0x30022  task id   none
//   FerrowProcessMsg_DownloadSpeedLimit  0x30024  task id   32-bit int: MiB per second, 0 = off
//   FerrowProcessHostMsg_OutputInfo      0x3002A  task id   32-bit int code, UTF-16 text
//   FerrowProcessHostMsg_FinishInfo      0x3002E  task id   32-bit int code, UTF-16 text
//   FerrowProcessHostMsg_ProgressInfo    0x30031  task id   DownloadProgress
//
// The task id is the one the launcher chose for the start request
// (StartDownloadParams::task_id). Receivers tell messages apart by type();
// Read() decodes a payload and marks the message bad (set_dispatch_error)
// when it does not read whole. Bytes after the last field are ignored.
#ifndef IPC_PROTOCOL_FERROW_MESSAGES_H_
#define IPC_PROTOCOL_FERROW_MESSAGES_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ipc_protocol/download_progress.h"
#include "ipc_protocol/message.h"
#include "ipc_protocol/start_download_params.h"

namespace IPC {

inline constexpr uint32_t kFerrowProcessMessageClass = 3;

// Codes of FerrowProcessHostMsg_OutputInfo.
enum FerrowOutputCode : int32_t {
  kOutputPhase = 0,       // "__DOWNLOAD_LOCAL_CHECK__" or "__DOWNLOAD_REQUEST_START__"
  kOutputFailure = 1,     // a failure text
  kOutputParseError = 2,  // an engine report could not be parsed
  kOutputVersion = 3,     // the version of the package being downloaded
  // The servers' lists could not be fetched yet and the worker tries again:
  // the cause and the wait. Launchers that predate it ignore it.
  kOutputRetrying = 4,
};

// Codes of FerrowProcessHostMsg_FinishInfo.
enum FerrowFinishCode : int32_t {
  kFinishJobSucceeded = 0,  // empty text
  kFinishJobFailed = 1,     // the engine's error text
  kFinishFileDone = 2,      // the file's path
  kFinishFileFailed = 3,    // the engine's error text
};

class FerrowProcessMsg_StartDownLoad {
 public:
  static constexpr uint32_t kType = MessageTypeValue(kFerrowProcessMessageClass, 0x20);
  static std::unique_ptr<Message> Create(const StartDownloadParams& params);
  static bool Read(const Message& message, StartDownloadParams* params);
};

class FerrowProcessMsg_StopDownload {
 public:
  static constexpr uint32_t kType = MessageTypeValue(kFerrowProcessMessageClass, 0x22);
  static std::unique_ptr<Message> Create(int32_t task_id);
};

class FerrowProcessMsg_DownloadSpeedLimit {
 public:
  static constexpr uint32_t kType = MessageTypeValue(kFerrowProcessMessageClass, 0x24);
  static std::unique_ptr<Message> Create(int32_t task_id, int32_t limit_mb);
  static bool Read(const Message& message, int32_t* limit_mb);
};

class FerrowProcessHostMsg_OutputInfo {
 public:
  static constexpr uint32_t kType = MessageTypeValue(kFerrowProcessMessageClass, 0x2A);
  static std::unique_ptr<Message> Create(int32_t task_id, int32_t code, std::u16string_view text);
  static bool Read(const Message& message, int32_t* code, std::u16string* text);
};

class FerrowProcessHostMsg_FinishInfo {
 public:
  static constexpr uint32_t kType = MessageTypeValue(kFerrowProcessMessageClass, 0x2E);
  static std::unique_ptr<Message> Create(int32_t task_id, int32_t code, std::u16string_view text);
  static bool Read(const Message& message, int32_t* code, std::u16string* text);
};

class FerrowProcessHostMsg_ProgressInfo {
 public:
  static constexpr uint32_t kType = MessageTypeValue(kFerrowProcessMessageClass, 0x31);
  static std::unique_ptr<Message> Create(int32_t task_id, const DownloadProgress& progress);
  static bool Read(const Message& message, DownloadProgress* progress);
};

}  // namespace IPC

#endif  // IPC_PROTOCOL_FERROW_MESSAGES_H_
