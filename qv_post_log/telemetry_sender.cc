#include "qv_post_log/telemetry_sender.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "base/logging.h"
#include "net/curl_util.h"
#include "platform/deployment.h"

namespace qv_post_log {

struct TelemetrySender::Shared {
  explicit Shared(Options options) : options(std::move(options)) {}

  const Options options;
  // Two events may be the first ones at the same time; the second must not
  // delete the file the first has just started writing.
  std::once_flag log_configured;
};

namespace {

// Events on detached threads, across all senders. Leaked: exit handlers and
// the threads themselves use it while static objects are being destroyed.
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

void EndPending() {
  PendingSends& pending = Pending();
  std::lock_guard<std::mutex> guard(pending.lock);
  if (--pending.count == 0)
    pending.idle.notify_all();
}

void WaitAtExit() {
  WaitForPendingTelemetry(kExitWait);
}

void RegisterExitWaitOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Exit handlers run last-registered first. Whatever a sending thread
    // touches and cleans up at exit (libcurl and the TLS library it
    // registers, the deployment values) is set up before the wait is
    // registered, so the wait runs before their clean-up.
    net::EnsureCurlInitialized();
    platform::GetDeployment();
    std::atexit(WaitAtExit);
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

void PostBody(const std::string& endpoint, const std::string& body, int timeout_seconds) {
  net::CurlEasy curl;
  if (!curl)
    return;
  // The event describes the player's machine: it goes only to a peer whose
  // certificate and host name check out against the system store and the
  // deployment's CA file, whatever the library was built to default to.
  if (!net::ApplyRequestRules(curl.get()))
    return;
  BodyReader reader{&body};
  CURL* handle = curl.get();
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
  CURLcode rc = curl_easy_perform(handle);
  // The player can do nothing about a lost event: it is the log's business.
  if (rc != CURLE_OK)
    LOG(WARNING) << "curl_easy_perform() failed: " << curl_easy_strerror(rc);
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

}  // namespace

TelemetrySender::TelemetrySender(Options options)
    : shared_(std::make_shared<Shared>(std::move(options))) {}

TelemetrySender::~TelemetrySender() = default;

// static
void TelemetrySender::SendWith(Shared& shared,
                               const std::string& type_tag,
                               JsonObject event,
                               int timeout_seconds) {
  if (!event)
    return;
  const Options& options = shared.options;
  DeviceFacts facts = options.collect_facts ? options.collect_facts() : CollectDeviceFacts();
  AddSenderKeys(event.get(), type_tag, facts);
  char* printed = cJSON_Print(event.get());
  event.reset();
  if (!printed)
    return;
  std::string body(printed);
  cJSON_free(printed);

  if (!options.log_file.empty()) {
    std::call_once(shared.log_configured, [&options] {
      logging::LoggingSettings settings;
      settings.logging_dest = logging::LOG_TO_FILE;
      settings.log_file = options.log_file;
      settings.delete_old = logging::DELETE_OLD_LOG_FILE;
      logging::InitLogging(settings);
    });
  }
  LOG(WARNING) << body;

  PostBody(options.endpoint, body, timeout_seconds);
}

void TelemetrySender::Post(const std::string& type_tag, JsonObject event, int timeout_seconds) {
  if (!event)
    return;
  if (timeout_seconds > 0) {
    SendWith(*shared_, type_tag, std::move(event), timeout_seconds);
    return;
  }
  RegisterExitWaitOnce();
  BeginPending();
  try {
    std::thread([shared = shared_, type_tag, event = std::move(event)]() mutable {
      {
        std::shared_ptr<Shared> keep = std::move(shared);
        SendWith(*keep, type_tag, std::move(event), 0);
      }
      EndPending();
    }).detach();
  } catch (const std::system_error& error) {
    EndPending();
    LOG(ERROR) << "telemetry event dropped: cannot start a thread: " << error.what();
  }
}

void TelemetrySender::Send(const std::string& type_tag, JsonObject event, int timeout_seconds) {
  SendWith(*shared_, type_tag, std::move(event), timeout_seconds);
}

TelemetrySender& TelemetrySender::Default() {
  if (TelemetrySender* sender = g_sender_for_testing.load())
    return *sender;
  // Leaked: detached sends may still be running while the process exits.
  // Plain HTTP was only ever chosen for a system too old to speak current
  // TLS, which no build of ours runs on: every event goes out over HTTPS.
  // The launcher points its process log at its log file itself, as soon as
  // it is the only copy: earlier than the first event, so that nothing it
  // says before then lands on the player's terminal.
  static TelemetrySender* sender = new TelemetrySender(
      Options{.endpoint = platform::GetDeployment().telemetry_https, .log_file = ""});
  return *sender;
}

void TelemetrySender::SetDefaultForTesting(TelemetrySender* sender) {
  g_sender_for_testing = sender;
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
