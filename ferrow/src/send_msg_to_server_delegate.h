// How a download task reports to the launcher. The engine's callback threads
// call these; each builds the report message on the calling thread and posts
// it to the worker's main loop, which sends it over the channel.
#ifndef FERROW_SRC_SEND_MSG_TO_SERVER_DELEGATE_H_
#define FERROW_SRC_SEND_MSG_TO_SERVER_DELEGATE_H_

#include <string>

#include "ipc_protocol/download_progress.h"

class SendMsgToServerDelegate {
 public:
  virtual void SendProgress(const IPC::DownloadProgress& progress) = 0;
  virtual void SendOutput(int code, const std::u16string& text) = 0;
  virtual void SendFinish(int code, const std::u16string& text) = 0;

 protected:
  virtual ~SendMsgToServerDelegate() = default;
};

#endif  // FERROW_SRC_SEND_MSG_TO_SERVER_DELEGATE_H_
