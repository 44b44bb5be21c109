/*
 * Builds and decodes the download messages. Each Create goes through NewMessage, which sets
 * routing id, type and priority, and then appends the payload fields in wire order. Each Read
 * takes them out in the same order and passes its result through Checked, so a short payload both
 * returns false and marks the message. Payloads carry no type or field tags, so a Create and its
 * Read must change together.
 */
#include "ipc_protocol/ferrow_messages.h"

#include "base/logging.h"
#include "ipc_protocol/pickle_iterator.h"

namespace IPC {

namespace {

std::unique_ptr<Message> NewMessage(int32_t routing_id, uint32_t type) {
  return std::make_unique<Message>(routing_id, type, Message::PRIORITY_NORMAL);
}

// Every reader ends here: a payload that did not read whole marks the
// message for the receiving endpoint's bad-message reaction.
bool Checked(const Message& message, bool read) {
  if (!read)
    message.set_dispatch_error();
  return read;
}

// Shared by OutputInfo and FinishInfo, whose payloads have the same layout; only the type tells
// them apart.
std::unique_ptr<Message> NewCodeAndText(int32_t task_id, uint32_t type, int32_t code,
                                        std::u16string_view text) {
  auto message = NewMessage(task_id, type);
  message->WriteInt(code);
  message->WriteString16(text);
  return message;
}

bool ReadCodeAndText(const Message& message, int32_t* code, std::u16string* text) {
  PickleIterator iter(message);
  // The code is read first, so it may already be set when the text turns out to be cut short.
  // Callers must not use either output after false.
  return Checked(message, iter.ReadInt(code) && iter.ReadString16(text));
}

}  // namespace

std::unique_ptr<Message> FerrowProcessMsg_StartDownLoad::Create(
    const StartDownloadParams& params) {
  // Goes out as a control message because the task id travels inside the parameters, not as the
  // routing id.
  auto message = NewMessage(kRoutingIdControl, kType);
  StartDownloadParams::Write(message.get(), params);
  return message;
}

bool FerrowProcessMsg_StartDownLoad::Read(const Message& message, StartDownloadParams* params) {
  DCHECK(message.type() == kType);
  PickleIterator iter(message);
  return Checked(message, StartDownloadParams::Read(&iter, params));
}

// The routing id alone names the task to stop, so there is no payload and no Read.
std::unique_ptr<Message> FerrowProcessMsg_StopDownload::Create(int32_t task_id) {
  return NewMessage(task_id, kType);
}

std::unique_ptr<Message> FerrowProcessMsg_DownloadSpeedLimit::Create(int32_t task_id,
                                                                     int32_t limit_mb) {
  auto message = NewMessage(task_id, kType);
  message->WriteInt(limit_mb);
  return message;
}

bool FerrowProcessMsg_DownloadSpeedLimit::Read(const Message& message, int32_t* limit_mb) {
  DCHECK(message.type() == kType);
  PickleIterator iter(message);
  // Any 32-bit value passes, negative ones included; judging the range is up to the caller.
  return Checked(message, iter.ReadInt(limit_mb));
}

std::unique_ptr<Message> FerrowProcessHostMsg_OutputInfo::Create(int32_t task_id, int32_t code,
                                                                 std::u16string_view text) {
  return NewCodeAndText(task_id, kType, code, text);
}

bool FerrowProcessHostMsg_OutputInfo::Read(const Message& message, int32_t* code,
                                           std::u16string* text) {
  // A FinishInfo message would decode here without an error, its layout being the same, so this
  // check is what notices a mix-up of the two.
  DCHECK(message.type() == kType);
  return ReadCodeAndText(message, code, text);
}

std::unique_ptr<Message> FerrowProcessHostMsg_FinishInfo::Create(int32_t task_id, int32_t code,
                                                                 std::u16string_view text) {
  return NewCodeAndText(task_id, kType, code, text);
}

bool FerrowProcessHostMsg_FinishInfo::Read(const Message& message, int32_t* code,
                                           std::u16string* text) {
  DCHECK(message.type() == kType);
  return ReadCodeAndText(message, code, text);
}

std::unique_ptr<Message> FerrowProcessHostMsg_ProgressInfo::Create(
    int32_t task_id, const DownloadProgress& progress) {
  auto message = NewMessage(task_id, kType);
  DownloadProgress::Write(message.get(), progress);
  return message;
}

bool FerrowProcessHostMsg_ProgressInfo::Read(const Message& message,
                                             DownloadProgress* progress) {
  DCHECK(message.type() == kType);
  PickleIterator iter(message);
  // Only completeness is checked; the numbers come through exactly as the peer wrote them.
  return Checked(message, DownloadProgress::Read(&iter, progress));
}

}  // namespace IPC
