/*
 * Gives channel tests a controlled environment and a hand-driven peer. Scoped objects redirect the
 * runtime directory and the log sink through process-wide state and put both back on destruction,
 * so they must outlive the code under test. The listener turns callbacks into an event list under
 * one mutex, which test threads wait on. The remaining functions build frames byte by byte and
 * push or pull them through a non-blocking socket against a deadline, or run a check in a child
 * with another user id.
 */
#include "ipc_protocol/ipc_test_support.h"

#include <errno.h>
#include <linux/capability.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/logging.h"
#include "ipc_protocol/channel_id.h"

namespace IPC {
namespace test {

namespace {

// Guards both the pointer below and the vector it points to, since lines may be logged from other
// threads.
std::mutex g_log_mutex;
std::vector<std::string>* g_log_lines = nullptr;

// A null pointer means no capture is active, so a line that arrives just after a capture ended is
// dropped.
void CaptureLine(const std::string& line) {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  if (g_log_lines)
    g_log_lines->push_back(line);
}

}  // namespace

ScopedSocketDir::ScopedSocketDir() {
  // An unset variable leaves saved_ empty, which lets the destructor tell "was unset" from "was
  // set to an empty string".
  if (const char* old = getenv("XDG_RUNTIME_DIR"))
    saved_ = old;
  // mkdtemp() replaces the X's in place, so this must be a writable array and not a pointer to a
  // literal.
  char pattern[] = "/tmp/ipc_test.XXXXXX";
  if (!mkdtemp(pattern))
    abort();
  root_ = pattern;
  setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
}

ScopedSocketDir::~ScopedSocketDir() {
  // With an error code, a failed removal is reported there instead of being thrown out of a
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
  if (saved_)
    setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
}

bool RecordingListener::OnMessageReceived(const Message& message) {
  // The handler runs first, so whatever it records is visible to a thread
  // that waited for this event.
  bool handled = on_message ? on_message(message) : true;
  // Copying turns a borrowed frame into an owned message, so the recorded event stays valid after
  // this call returns.
  Record({Event::kMessage, 0, std::make_shared<Message>(message)});
  return handled;
}

void RecordingListener::OnChannelConnected(int32_t peer_pid) {
  Record({Event::kConnected, peer_pid, nullptr});
}

void RecordingListener::OnChannelError() {
  Record({Event::kError, 0, nullptr});
}

void RecordingListener::OnBadMessageReceived(const Message& message) {
  Record({Event::kBadMessage, 0, std::make_shared<Message>(message)});
}

// Wakes every waiter, because threads may be waiting for different counts or kinds and each must
// recheck its own condition.
void RecordingListener::Record(Event event) {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.push_back(std::move(event));
  changed_.notify_all();
}

// Events are only ever appended, so `count` is a total since construction, not a number of new
// events. If enough are already there, this returns at once.
bool RecordingListener::WaitForEvents(size_t count, base::TimeDelta timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return events_.size() >= count; });
}

// An event of this kind recorded before the call satisfies it too; to wait for a second one, use
// WaitForEvents().
bool RecordingListener::WaitFor(Event::Kind kind, base::TimeDelta timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    for (const Event& event : events_) {
      if (event.kind == kind)
        return true;
    }
    return false;
  });
}

std::vector<RecordingListener::Event> RecordingListener::events() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

size_t RecordingListener::CountOf(Event::Kind kind) const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t count = 0;
  for (const Event& event : events_)
    count += event.kind == kind;
  return count;
}

ScopedLogCapture::ScopedLogCapture() {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  g_log_lines = new std::vector<std::string>();
  logging::SetLogSinkForTesting(&CaptureLine);
}

ScopedLogCapture::~ScopedLogCapture() {
  // The sink goes first so that new lines stop coming; a call already inside CaptureLine()
  // finishes under the mutex before the vector is deleted.
  logging::SetLogSinkForTesting(nullptr);
  std::lock_guard<std::mutex> lock(g_log_mutex);
  delete g_log_lines;
  g_log_lines = nullptr;
}

std::vector<std::string> ScopedLogCapture::lines() const {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  return *g_log_lines;
}

bool ScopedLogCapture::Contains(const std::string& text) const {
  // lines() locks and returns a copy, so the search runs unlocked. Holding g_log_mutex here as
  // well would deadlock, as it is not recursive.
  for (const std::string& line : lines()) {
    if (line.find(text) != std::string::npos)
      return true;
  }
  return false;
}

// Lowest byte first whatever the host's byte order: 0x3002A becomes 2A 00 03 00.
std::vector<uint8_t> Le32(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& part : parts)
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The size field counts the payload alone, so a 4-byte payload gives a 24-byte frame whose first
// word is 4. A nonzero `attachments` only fills the header field; the caller must append the ids.
std::vector<uint8_t> RawFrame(int32_t routing_id, uint32_t type, const std::vector<uint8_t>& payload,
                              uint32_t flags, uint32_t attachments) {
  return Concat({Le32(static_cast<uint32_t>(payload.size())), Le32(static_cast<uint32_t>(routing_id)),
                 Le32(type), Le32(flags), Le32(attachments), payload});
}

// The payload is the pid, then the secret if there is one: 4 or 8 bytes, making a frame of 24 or
// 28.
std::vector<uint8_t> RawHello(int32_t pid, std::optional<uint32_t> secret) {
  std::vector<uint8_t> payload = Le32(static_cast<uint32_t>(pid));
  if (secret)
    payload = Concat({payload, Le32(*secret)});
  return RawFrame(-2, 0xFFFF, payload);
}

namespace {

// The time left is recomputed on each pass, so a poll() cut short by a signal retries without
// extending the deadline. Less than one millisecond left rounds down to zero and counts as
// expired. Error and hang-up states also return true; the caller's next read or write then reports
// them.
bool WaitUntil(platform::LocalSocket* socket, short events, base::TimeTicks deadline) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - base::NowTicks());
    if (left.count() <= 0)
      return false;
    pollfd entry{socket->fd(), events, 0};
    int ready = poll(&entry, 1, static_cast<int>(left.count()));
    if (ready > 0)
      return true;
  }
}

}  // namespace

// One deadline covers the whole buffer, and a partial write only advances `offset`. The deadline
// is checked only when the socket would block.
bool WriteAll(platform::LocalSocket* socket, const std::vector<uint8_t>& bytes) {
  size_t offset = 0;
  base::TimeTicks deadline = base::NowTicks() + base::TimeDelta(10000);
  while (offset < bytes.size()) {
    size_t done = 0;
    int error = 0;
    switch (socket->Write(bytes.data() + offset, bytes.size() - offset, &done, &error)) {
      case platform::LocalSocket::Result::kOk:
        offset += done;
        break;
      case platform::LocalSocket::Result::kWouldBlock:
        if (!WaitUntil(socket, POLLOUT, deadline))
          return false;
        break;
      default:
        return false;
    }
  }
  return true;
}

// On failure `out` still has `size` elements, but only those before `offset` came from the socket.
bool ReadExactly(platform::LocalSocket* socket, size_t size, std::vector<uint8_t>* out,
                 base::TimeDelta timeout) {
  out->resize(size);
  size_t offset = 0;
  base::TimeTicks deadline = base::NowTicks() + timeout;
  while (offset < size) {
    size_t done = 0;
    int error = 0;
    switch (socket->Read(out->data() + offset, size - offset, &done, &error)) {
      case platform::LocalSocket::Result::kOk:
        offset += done;
        break;
      case platform::LocalSocket::Result::kWouldBlock:
        if (!WaitUntil(socket, POLLIN, deadline))
          return false;
        break;
      default:
        return false;
    }
  }
  return true;
}

bool WaitForEndOfStream(platform::LocalSocket* socket, base::TimeDelta timeout) {
  base::TimeTicks deadline = base::NowTicks() + timeout;
  uint8_t buffer[4096];
  for (;;) {
    size_t done = 0;
    int error = 0;
    switch (socket->Read(buffer, sizeof(buffer), &done, &error)) {
      case platform::LocalSocket::Result::kOk:
        break;
      case platform::LocalSocket::Result::kWouldBlock:
        if (!WaitUntil(socket, POLLIN, deadline))
          return false;
        break;
      case platform::LocalSocket::Result::kEndOfStream:
        return true;
      case platform::LocalSocket::Result::kError:
        // A peer that closes with unread data can show up as a connection reset, which counts as
        // closing too.
        return error == ECONNRESET;
    }
  }
}

std::optional<int> RunAsOtherUser(const std::function<int()>& body) {
  if (geteuid() != 0)
    return std::nullopt;
  pid_t pid = fork();
  if (pid < 0)
    return std::nullopt;
  if (pid == 0) {
    // Without this flag, giving up user id 0 would clear the permitted capabilities, and capset()
    // below could not keep one.
    prctl(PR_SET_KEEPCAPS, 1);
    // The group changes first, because after the user change the process may no longer set its
    // group ids.
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
      _exit(90);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    // The user change clears the effective set even with the flag above, so the one capability
    // needed is raised again and the others are dropped.
    data[0].effective = data[0].permitted = 1u << CAP_DAC_OVERRIDE;
    if (syscall(SYS_capset, &header, data) != 0)
      _exit(91);
    // _exit() skips the exit handlers and buffered output the child inherited from the test
    // process.
    _exit(body());
  }
  int status = 0;
  // Codes from 90 up are reserved for failed setup, so `body` must return less than 90 for its
  // result to reach the caller.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) >= 90)
    return std::nullopt;
  return WEXITSTATUS(status);
}

// An id that cannot be parsed gives an empty string. The secret is parsed out as well but not
// returned.
std::string SocketNameFor(const std::string& channel_id) {
  std::string pipe_name;
  uint32_t secret = 0;
  if (!PipeNameForChannelId(channel_id, &pipe_name, &secret))
    return std::string();
  return pipe_name.substr(kPipeNamePrefix.size());
}

}  // namespace test
}  // namespace IPC
