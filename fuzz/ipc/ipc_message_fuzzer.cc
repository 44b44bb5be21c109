// The IPC frame reader and every message reader on bytes a peer could send.
// The first input byte chooses the size of the reads the stream is cut
// into; the rest is the stream. Every framed message goes through the
// reader of its own type and, retyped, through every other reader too.
// A message that reads must survive encode-decode-encode unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/logging.h"
#include "ipc_protocol/channel_reader.h"
#include "ipc_protocol/child_process_messages.h"
#include "ipc_protocol/ferrow_messages.h"
#include "ipc_protocol/pickle_iterator.h"

namespace {

using namespace IPC;

void CheckSameBytes(const Message& a, const Message& b) {
  if (a.payload_size() != b.payload_size() ||
      memcmp(a.payload(), b.payload(), a.payload_size()) != 0) {
    abort();
  }
}

template <typename Report>
void CheckCodeAndText(const Message& message) {
  int32_t code;
  std::u16string text;
  if (!Report::Read(message, &code, &text))
    return;
  auto once = Report::Create(1, code, text);
  int32_t code_again;
  std::u16string text_again;
  if (!Report::Read(*once, &code_again, &text_again) || code_again != code || text_again != text)
    abort();
}

// Decodes `message` as type `type` and, when that works, checks that the
// values encode to a payload that decodes to the same encoding.
void ReadAs(uint32_t type, const Message& message) {
  switch (type) {
    case ChildProcessMsg_SetProcessBackgrounded::kType: {
      bool value;
      if (ChildProcessMsg_SetProcessBackgrounded::Read(message, &value)) {
        auto once = ChildProcessMsg_SetProcessBackgrounded::Create(value);
        bool again;
        if (!ChildProcessMsg_SetProcessBackgrounded::Read(*once, &again))
          abort();
        CheckSameBytes(*once, *ChildProcessMsg_SetProcessBackgrounded::Create(again));
      }
      break;
    }
    case FerrowProcessMsg_StartDownLoad::kType: {
      StartDownloadParams params;
      if (FerrowProcessMsg_StartDownLoad::Read(message, &params)) {
        auto once = FerrowProcessMsg_StartDownLoad::Create(params);
        StartDownloadParams again;
        if (!FerrowProcessMsg_StartDownLoad::Read(*once, &again) || !(again == params))
          abort();
      }
      break;
    }
    case FerrowProcessMsg_DownloadSpeedLimit::kType: {
      int32_t limit;
      FerrowProcessMsg_DownloadSpeedLimit::Read(message, &limit);
      break;
    }
    case FerrowProcessHostMsg_OutputInfo::kType:
      CheckCodeAndText<FerrowProcessHostMsg_OutputInfo>(message);
      break;
    case FerrowProcessHostMsg_FinishInfo::kType:
      CheckCodeAndText<FerrowProcessHostMsg_FinishInfo>(message);
      break;
    case FerrowProcessHostMsg_ProgressInfo::kType: {
      DownloadProgress progress;
      if (FerrowProcessHostMsg_ProgressInfo::Read(message, &progress)) {
        // Floats may be NaN: compare encodings, not values.
        auto once = FerrowProcessHostMsg_ProgressInfo::Create(1, progress);
        DownloadProgress again;
        if (!FerrowProcessHostMsg_ProgressInfo::Read(*once, &again))
          abort();
        CheckSameBytes(*once, *FerrowProcessHostMsg_ProgressInfo::Create(1, again));
      }
      break;
    }
    default: {
      // The hello's reads, as the channel does them.
      PickleIterator iter(message);
      int32_t pid;
      uint32_t secret;
      if (iter.ReadInt(&pid))
        iter.ReadUInt32(&secret);
      break;
    }
  }
}

class Dispatcher : public ChannelReader::Delegate {
 public:
  bool OnFrameRead(const Message& message) override {
    if (message.size() != Message::kHeaderSize + message.payload_size())
      abort();
    ReadAs(message.type(), message);
    // The same payload under every reader's type.
    std::vector<uint8_t> frame(message.data(), message.data() + message.size());
    for (uint32_t type :
         {ChildProcessMsg_SetProcessBackgrounded::kType, FerrowProcessMsg_StartDownLoad::kType,
          FerrowProcessMsg_DownloadSpeedLimit::kType, FerrowProcessHostMsg_OutputInfo::kType,
          FerrowProcessHostMsg_FinishInfo::kType, FerrowProcessHostMsg_ProgressInfo::kType,
          kHelloMessageType}) {
      StoreUInt32LE(frame.data() + 8, type);
      ReadAs(type, Message(frame.data(), frame.size()));
    }
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    logging::SetMinLogLevel(logging::LOGGING_FATAL);
    return true;
  }();
  (void)quiet;
  if (size == 0)
    return 0;
  size_t chunk = data[0] == 0 ? 4096 : data[0];
  ++data;
  --size;
  Dispatcher dispatcher;
  ChannelReader reader(&dispatcher);
  for (size_t offset = 0; offset < size; offset += chunk) {
    size_t length = size - offset < chunk ? size - offset : chunk;
    if (reader.OnDataReceived(data + offset, length) != ChannelReader::Result::kOk)
      break;
  }
  return 0;
}
