/*
 * Runs a worker thread that waits for a request, takes the queue's file lock and posts the pending
 * entries through libcurl. Callers only set flags under mutex_ and signal changed_; the thread
 * drops the mutex for the length of a pass and signals again afterwards, which is what WaitForIdle
 * waits for. The code from UploadEntry decides whether an entry is removed or kept, and a kept
 * entry ends the pass. stopping_ is atomic because the pass and libcurl's progress callback read
 * it without the mutex.
 */
#include "crash_reporter/report_uploader.h"

#include <curl/curl.h>

#include <chrono>

#include "base/logging.h"
#include "crash_reporter/report_format.h"
#include "net/curl_util.h"
#include "platform/current_process.h"
#include "platform/deployment.h"
#include "platform/file.h"

namespace brakwell {

namespace {

namespace fs = std::filesystem;

// Internal code that RunPass turns into kUnreadableReport before the callback sees it. It is
// separate so that a malformed file is removed, while one that could not be opened is kept.
constexpr int kMalformedReport = -1002;
// A report is at most a few tens of MB (see crash_handler_impl.cc); a queue
// file far beyond that was not written by us.
constexpr int64_t kMaxEntryBytes = 128 << 20;
constexpr long kConnectTimeoutSeconds = 15;
constexpr char kLockFileName[] = ".upload.lock";

struct BodySource {
  platform::File* file;
};

// Reads on from where ReadEntryHeader stopped, so the header line is not sent. A read error aborts
// the transfer, which leaves the entry in the queue.
size_t ReadBody(char* buffer, size_t size, size_t count, void* user) {
  auto* source = static_cast<BodySource*>(user);
  int64_t got = source->file->Read(buffer, size * count);
  return got < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(got);
}

// Claims the whole block as consumed; libcurl takes a smaller count as a write error and fails the
// transfer.
size_t DiscardResponse(char*, size_t size, size_t count, void*) {
  return size * count;
}

// A non-zero return makes curl_easy_perform fail with CURLE_ABORTED_BY_CALLBACK, so the entry
// counts as not sent and is kept. A null `user` means the transfer cannot be stopped this way.
int AbortWhenStopping(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* abort = static_cast<const std::atomic<bool>*>(user);
  return abort && abort->load() ? 1 : 0;
}

// Reads "QVCR1 <boundary>\n" from the start of `file`; returns its length.
size_t ReadEntryHeader(platform::File* file, std::string* boundary) {
  char line[128];
  size_t used = 0;
  while (used < sizeof(line)) {
    // Reading single bytes leaves the file position just after the newline, where the body starts.
    // For "QVCR1 abc\n" the newline is found at used = 9 and the result is 10.
    int64_t got = file->Read(line + used, 1);
    if (got <= 0)
      return 0;
    if (line[used] == '\n')
      return ParseEntryHeaderLine(std::string_view(line, used), boundary) ? used + 1 : 0;
    ++used;
  }
  // No newline within 128 bytes: 0 marks the header as invalid, as it does for an early end of
  // file.
  return 0;
}

// 408 (time-out) and 429 (too many requests) may succeed later, so they are not final. Negative
// codes and 5xx also give false.
bool IsPermanentRefusal(long status) {
  return status >= 400 && status < 500 && status != 408 && status != 429;
}

}  // namespace

ReportUploader::ReportUploader(ReportQueue queue) : queue_(std::move(queue)) {}

ReportUploader::~ReportUploader() {
  Shutdown();
}

void ReportUploader::SetFinishedCallback(MyCrashHandler::UploadFinishedCallback callback) {
  callback_.store(callback);
}

void ReportUploader::RequestPass() {
  std::lock_guard<std::mutex> lock(mutex_);
  // After Shutdown thread_ is empty, so without this check a late request would start a new thread
  // that nobody joins.
  if (shut_down_)
    return;
  pass_requested_ = true;
  if (!thread_.joinable())
    thread_ = std::thread(&ReportUploader::ThreadMain, this);
  changed_.notify_all();
}

bool ReportUploader::WaitForIdle(int timeout_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Shutdown also counts as idle, so the result can be true while the last pass is still winding
  // down.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                           [this] { return shut_down_ || (!pass_requested_ && !pass_running_); });
}

void ReportUploader::Shutdown() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    shut_down_ = true;
    stopping_.store(true);
    // The thread is moved out under the lock but joined after it is released, because ThreadMain
    // needs mutex_ to finish. A second call finds an empty thread and skips the join.
    thread.swap(thread_);
    changed_.notify_all();
  }
  if (thread.joinable())
    thread.join();
}

void ReportUploader::ThreadMain() {
  platform::SetCurrentThreadName("CrashUpload");
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return shut_down_ || pass_requested_; });
    if (shut_down_)
      break;
    // Cleared before the pass, so a request made during it causes another pass. Both flags change
    // under one lock, so WaitForIdle cannot see a false idle state in between.
    pass_requested_ = false;
    pass_running_ = true;
    lock.unlock();
    RunPass();
    lock.lock();
    pass_running_ = false;
    changed_.notify_all();
  }
  pass_running_ = false;
  changed_.notify_all();
}

void ReportUploader::RunPass() {
  platform::File lock_file(queue_.dir() / kLockFileName,
                           platform::File::kRead | platform::File::kWrite | platform::File::kCreate,
                           0600);
  if (!lock_file.IsValid())
    return;
  if (!lock_file.TryLockExclusive()) {
    // Another process is sending this queue right now.
    return;
  }
  // Pruning and listing happen only under the file lock, so another process's pass cannot remove
  // entries from the list in the meantime.
  queue_.Prune(std::chrono::system_clock::now());
  const std::string url = platform::GetDeployment().crash_upload;
  for (const std::string& entry : queue_.PendingEntries()) {
    if (stopping_.load())
      break;
    int code = UploadEntry(queue_.dir() / entry, url, &stopping_);
    bool keep = false;
    if (code == kDelivered || IsPermanentRefusal(code) || code == kMalformedReport) {
      if (code != kDelivered)
        LOG(WARNING) << "crash reporter: report " << entry << " refused (" << code << "), dropped";
      queue_.Remove(entry);
    } else {
      keep = true;
      if (!stopping_.load())
        LOG(WARNING) << "crash reporter: cannot upload report " << entry << " (" << code
                     << "), kept for later";
    }
    if (code == kMalformedReport)
      code = kUnreadableReport;
    if (MyCrashHandler::UploadFinishedCallback callback = callback_.load())
      callback(entry.c_str(), code);
    // Checked after the callback, so the host also hears about the failure that ends the pass.
    if (keep)
      break;
  }
  lock_file.Unlock();
  lock_file.Close();
}

int ReportUploader::UploadEntry(const fs::path& entry_path,
                                const std::string& url,
                                const std::atomic<bool>* abort) {
  if (!net::IsHttpOrHttpsUrl(url))
    return kNoUploadAddress;
  platform::File file(entry_path, platform::File::kRead | platform::File::kNoFollow);
  if (!file.IsValid())
    return kUnreadableReport;
  std::string boundary;
  size_t header_size = 0;
  int64_t entry_size = -1;
  // The order matters: type and size are checked before anything is read, and the header is read
  // last because it moves the file position.
  if (!file.IsRegularFile() || (entry_size = file.GetLength()) < 0 || entry_size > kMaxEntryBytes ||
      (header_size = ReadEntryHeader(&file, &boundary)) == 0) {
    return kMalformedReport;
  }

  net::CurlEasy curl;
  if (!curl || !net::ApplyTransportRules(curl.get()))
    return -static_cast<int>(CURLE_FAILED_INIT);
  BodySource source{&file};
  std::string content_type = "Content-Type: multipart/form-data; boundary=" + boundary;
  struct curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, content_type.c_str());
  // Python's and many other servers answer "100 Continue" slowly or never.
  headers = curl_slist_append(headers, "Expect:");
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_POST, 1L);
  curl_easy_setopt(handle, CURLOPT_READFUNCTION, ReadBody);
  curl_easy_setopt(handle, CURLOPT_READDATA, &source);
  // Only the bytes after the header are announced: a 1000-byte entry with a 10-byte header gives
  // 990.
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                   static_cast<curl_off_t>(entry_size - static_cast<int64_t>(header_size)));
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(handle, CURLOPT_USERAGENT, "Brakwell/1.0");
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, DiscardResponse);
  // libcurl calls the transfer-info callback only when NOPROGRESS is 0; without this line Shutdown
  // could not interrupt a transfer.
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, AbortWhenStopping);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, abort);
  CURLcode result = curl_easy_perform(handle);
  long status = 0;
  if (result == CURLE_OK)
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  // libcurl does not copy the header list, so it must stay alive until the transfer has ended.
  curl_slist_free_all(headers);
  file.Close();
  // Negating the libcurl code keeps it apart from HTTP statuses: a time-out (28) becomes -28.
  if (result != CURLE_OK)
    return -static_cast<int>(result);
  return status >= 200 && status < 300 ? kDelivered : static_cast<int>(status);
}

}  // namespace brakwell
