#include "qv_post_log/telemetry_sender.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "base/logging.h"
#include "net/curl_util.h"
#include "platform/current_process.h"
#include "platform/deployment.h"

namespace qv_post_log {

namespace {

// How long Stop() waits for the sender thread once it has aborted the
// transfer in flight. libcurl calls the progress callback at least once a
// second while it waits, so the thread is normally back within a second;
// one stuck elsewhere is abandoned rather than allowed to hold the exit.
constexpr base::TimeDelta kAbortWait{10000};

constexpr char kThreadName[] = "TelemetrySend";

// Events queued or in flight, across all senders. Leaked: exit handlers and
// sender threads use it while static objects are being destroyed.
struct PendingSends {
  std::mutex lock;
  std::condition_variable idle;
  int count = 0;
};

PendingSends& Pending() {
  static PendingSends* pending = new PendingSends;
  return *pending;
}

void BeginPending() {
  std::lock_guard<std::mutex> guard(Pending().lock);
  ++Pending().count;
}

void EndPending(int events = 1) {
  if (events == 0)
    return;
  PendingSends& pending = Pending();
  std::lock_guard<std::mutex> guard(pending.lock);
  pending.count -= events;
  if (pending.count == 0)
    pending.idle.notify_all();
}

// The real default sender once it exists (never destroyed).
std::atomic<TelemetrySender*> g_default_sender{nullptr};

void StopAtExit() {
  StopDefaultTelemetry(kExitWait);
}

void RegisterExitStopOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Exit handlers run last-registered first. Whatever the sender thread
    // touches and cleans up at exit (libcurl and the TLS library it
    // registers, the deployment values) is set up before this one is
    // registered, so the sender is stopped before their clean-up.
    net::EnsureCurlInitialized();
    platform::GetDeployment();
    std::atexit(StopAtExit);
  });
}

std::atomic<TelemetrySender*> g_sender_for_testing{nullptr};

struct BodyReader {
  const std::string* body;
  size_t offset = 0;
};

size_t ReadBody(char* buffer, size_t size, size_t count, void* user_data) {
  auto* reader = static_cast<BodyReader*>(user_data);
  size_t remaining = reader->body->size() - reader->offset;
  size_t chunk = std::min(size * count, remaining);
  std::memcpy(buffer, reader->body->data() + reader->offset, chunk);
  reader->offset += chunk;
  return chunk;
}

// The transfer's verbose trace belongs in the launcher's log, never on the
// player's terminal: one log line per trace line, requests marked "> ",
// answers "< " and the library's notes "* ", as curl's own trace reads.
int TraceToLog(CURL*, curl_infotype type, char* data, size_t size, void*) {
  const char* mark = nullptr;
  switch (type) {
    case CURLINFO_TEXT:
      mark = "* ";
      break;
    case CURLINFO_HEADER_OUT:
      mark = "> ";
      break;
    case CURLINFO_HEADER_IN:
      mark = "< ";
      break;
    default:
      return 0;
  }
  if (!logging::IsLoggingToFile())
    return 0;
  std::string_view text(data, size);
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    if (!line.empty())
      LOG(INFO) << mark << line;
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return 0;
}

// What the endpoint answers is not used; it goes to the log with the trace
// (a little of it: enough to see an error page) instead of standard output.
size_t AnswerToLog(char* data, size_t size, size_t count, void* user_data) {
  auto* logged = static_cast<size_t*>(user_data);
  constexpr size_t kLoggedAnswerBytes = 1024;
  const size_t bytes = size * count;
  if (*logged < kLoggedAnswerBytes && logging::IsLoggingToFile()) {
    const size_t take = std::min(bytes, kLoggedAnswerBytes - *logged);
    LOG(INFO) << "answer: " << std::string_view(data, take);
    *logged += take;
  }
  return bytes;
}

int AbortWhenAsked(void* user_data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* abort = static_cast<const std::atomic<bool>*>(user_data);
  return abort && abort->load() ? 1 : 0;
}

// Posts `body` with `handle`, which the caller may keep for the next event:
// libcurl then reuses its connection (and TLS session) to the endpoint.
// `abort`, when given, ends the transfer as soon as it turns true.
void PostBody(CURL* handle,
              const std::string& endpoint,
              const std::string& body,
              int timeout_seconds,
              const std::atomic<bool>* abort) {
  BodyReader reader{&body};
  curl_easy_setopt(handle, CURLOPT_URL, endpoint.c_str());
  curl_easy_setopt(handle, CURLOPT_POST, 1L);
  curl_easy_setopt(handle, CURLOPT_READFUNCTION, &ReadBody);
  curl_easy_setopt(handle, CURLOPT_READDATA, &reader);
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, &TraceToLog);
  size_t answer_logged = 0;
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &AnswerToLog);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &answer_logged);
  if (timeout_seconds > 0)
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(timeout_seconds));
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &AbortWhenAsked);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, abort);
  CURLcode rc = curl_easy_perform(handle);
  // The player can do nothing about a lost event: it is the log's business.
  if (rc != CURLE_OK)
    LOG(WARNING) << "curl_easy_perform() failed: " << curl_easy_strerror(rc);
  // The stack's reader and counter are gone after this call.
  curl_easy_setopt(handle, CURLOPT_READDATA, nullptr);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, nullptr);
}

// A handle with the transport rules applied, or null (logged by the rules).
std::unique_ptr<net::CurlEasy> NewHandle() {
  auto curl = std::make_unique<net::CurlEasy>();
  // The event describes the player's machine: it goes only to a peer whose
  // certificate and host name check out against the system store and the
  // deployment's CA file, whatever the library was built to default to.
  if (!*curl || !net::ApplyRequestRules(curl->get()))
    return nullptr;
  return curl;
}

void AddSenderKeys(cJSON* event, const std::string& type_tag, const DeviceFacts& facts) {
  cJSON_AddStringToObject(event, "type", type_tag.c_str());
  cJSON_AddStringToObject(event, "source", "corvata_p1");
  cJSON_AddStringToObject(event, "project", "qv2");
  cJSON_AddStringToObject(event, "t_when", facts.t_when.c_str());
  cJSON_AddStringToObject(event, "mac", facts.mac.c_str());
  cJSON_AddStringToObject(event, "os_info", facts.os_info.c_str());
  cJSON_AddStringToObject(event, "cpu_info", facts.cpu_info.c_str());
  cJSON_AddNumberToObject(event, "cpu_hz", facts.cpu_hz);
  cJSON_AddNumberToObject(event, "cpu_num", facts.cpu_num);
  cJSON_AddNumberToObject(event, "ram", static_cast<double>(facts.ram));
  cJSON_AddStringToObject(event, "gpu_info", facts.gpu_info.c_str());
}

struct QueuedEvent {
  std::string type_tag;
  JsonObject event;
};

}  // namespace

// Everything the sender thread uses: shared with it, so that a thread that
// had to be abandoned never touches freed memory.
struct TelemetrySender::Shared {
  explicit Shared(Options options) : options(std::move(options)) {
    if (this->options.max_queued == 0)
      this->options.max_queued = 1;
  }

  // Builds the event's body, logs it and posts it with `handle`.
  void SendEvent(CURL* handle,
                 const std::string& type_tag,
                 JsonObject event,
                 int timeout_seconds,
                 const std::atomic<bool>* abort);
  void ThreadMain();

  Options options;
  // Set by the first event; nothing else may reconfigure the log.
  std::once_flag log_configured;

  std::mutex lock;
  std::condition_variable changed;
  std::deque<QueuedEvent> queue;
  bool thread_started = false;
  bool stopping = false;  // no more posts; the thread ends once idle
  bool thread_done = false;
  std::thread thread;
  // Ends the transfer in flight and the thread's work.
  std::atomic<bool> abort{false};
};

void TelemetrySender::Shared::SendEvent(CURL* handle,
                                        const std::string& type_tag,
                                        JsonObject event,
                                        int timeout_seconds,
                                        const std::atomic<bool>* abort_flag) {
  if (!event)
    return;
  DeviceFacts facts = options.collect_facts ? options.collect_facts() : CollectDeviceFacts();
  AddSenderKeys(event.get(), type_tag, facts);
  char* printed = cJSON_Print(event.get());
  event.reset();
  if (!printed)
    return;
  std::string body(printed);
  cJSON_free(printed);

  if (!options.log_file.empty()) {
    std::call_once(log_configured, [this] {
      logging::LoggingSettings settings;
      settings.logging_dest = logging::LOG_TO_FILE;
      settings.log_file = options.log_file;
      settings.delete_old = logging::DELETE_OLD_LOG_FILE;
      logging::InitLogging(settings);
    });
  }
  LOG(WARNING) << body;

  if (handle)
    PostBody(handle, options.endpoint, body, timeout_seconds, abort_flag);
}

void TelemetrySender::Shared::ThreadMain() {
  platform::SetCurrentThreadName(kThreadName);
  // Kept for every event of the run: its connection to the endpoint stays
  // open between events.
  std::unique_ptr<net::CurlEasy> curl;
  std::unique_lock<std::mutex> guard(lock);
  for (;;) {
    changed.wait(guard, [this] { return !queue.empty() || stopping || abort.load(); });
    if (queue.empty() || abort.load())
      break;
    QueuedEvent next = std::move(queue.front());
    queue.pop_front();
    guard.unlock();
    if (!curl)
      curl = NewHandle();
    SendEvent(curl ? curl->get() : nullptr, next.type_tag, std::move(next.event), 0, &abort);
    EndPending();
    guard.lock();
  }
  const size_t dropped = queue.size();
  queue.clear();
  guard.unlock();
  if (dropped > 0)
    LOG(WARNING) << "telemetry: " << dropped << " events dropped at shutdown";
  EndPending(static_cast<int>(dropped));
  curl.reset();
  guard.lock();
  thread_done = true;
  changed.notify_all();
}

TelemetrySender::TelemetrySender(Options options)
    : shared_(std::make_shared<Shared>(std::move(options))) {}

TelemetrySender::~TelemetrySender() {
  Stop(kExitWait);
}

void TelemetrySender::Post(const std::string& type_tag, JsonObject event, int timeout_seconds) {
  if (!event)
    return;
  if (timeout_seconds > 0) {
    Send(type_tag, std::move(event), timeout_seconds);
    return;
  }
  RegisterExitStopOnce();
  Shared& shared = *shared_;
  std::unique_lock<std::mutex> guard(shared.lock);
  if (shared.stopping) {
    guard.unlock();
    LOG(INFO) << "telemetry: event after shutdown dropped";
    return;
  }
  if (!shared.thread_started) {
    try {
      shared.thread = std::thread([keep = shared_] { keep->ThreadMain(); });
    } catch (const std::system_error& error) {
      guard.unlock();
      LOG(ERROR) << "telemetry event dropped: cannot start a thread: " << error.what();
      return;
    }
    shared.thread_started = true;
  }
  bool dropped_oldest = false;
  if (shared.queue.size() >= shared.options.max_queued) {
    // The newest events say how the run ends ("quit", the game started):
    // they are the ones worth keeping.
    shared.queue.pop_front();
    dropped_oldest = true;
  } else {
    BeginPending();
  }
  shared.queue.push_back({type_tag, std::move(event)});
  shared.changed.notify_all();
  guard.unlock();
  if (dropped_oldest)
    LOG(WARNING) << "telemetry: queue full, the oldest waiting event dropped";
}

void TelemetrySender::Send(const std::string& type_tag, JsonObject event, int timeout_seconds) {
  std::unique_ptr<net::CurlEasy> curl = NewHandle();
  shared_->SendEvent(curl ? curl->get() : nullptr, type_tag, std::move(event), timeout_seconds,
                     nullptr);
}

bool TelemetrySender::Stop(base::TimeDelta grace) {
  Shared& shared = *shared_;
  std::unique_lock<std::mutex> guard(shared.lock);
  if (shared.stopping && !shared.thread.joinable())
    return true;
  shared.stopping = true;
  shared.changed.notify_all();
  if (!shared.thread.joinable())
    return true;
  bool in_time = shared.changed.wait_for(guard, grace, [&shared] { return shared.thread_done; });
  if (!in_time) {
    shared.abort.store(true);
    shared.changed.notify_all();
    if (!shared.changed.wait_for(guard, kAbortWait, [&shared] { return shared.thread_done; })) {
      // Still inside a call that ignores the abort: leave it behind rather
      // than hold the exit. It keeps its own reference to the shared state.
      shared.thread.detach();
      guard.unlock();
      LOG(ERROR) << "telemetry: the sender thread did not stop; abandoned";
      return false;
    }
  }
  std::thread thread = std::move(shared.thread);
  guard.unlock();
  thread.join();
  return in_time;
}

TelemetrySender& TelemetrySender::Default() {
  if (TelemetrySender* sender = g_sender_for_testing.load())
    return *sender;
  // Leaked: its thread is stopped by StopDefaultTelemetry, which may run
  // from an exit handler. Plain HTTP was only ever chosen for a system too
  // old to speak current TLS, which no build of ours runs on: every event
  // goes out over HTTPS. The launcher points its process log at its log
  // file itself, as soon as it is the only copy: earlier than the first
  // event, so that nothing it says before then lands on the player's
  // terminal.
  static TelemetrySender* sender = [] {
    auto* made = new TelemetrySender(
        Options{.endpoint = platform::GetDeployment().telemetry_https, .log_file = ""});
    g_default_sender.store(made);
    return made;
  }();
  return *sender;
}

void TelemetrySender::SetDefaultForTesting(TelemetrySender* sender) {
  g_sender_for_testing = sender;
}

bool StopDefaultTelemetry(base::TimeDelta grace) {
  TelemetrySender* sender = g_default_sender.load();
  return !sender || sender->Stop(grace);
}

bool WaitForPendingTelemetry(base::TimeDelta timeout) {
  PendingSends& pending = Pending();
  std::unique_lock<std::mutex> guard(pending.lock);
  return pending.idle.wait_for(guard, timeout, [&pending] { return pending.count == 0; });
}

int PendingTelemetryCount() {
  std::lock_guard<std::mutex> guard(Pending().lock);
  return Pending().count;
}

}  // namespace qv_post_log
