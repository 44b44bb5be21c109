/*
 * Collects parameters, custom fields and attachments from the host and turns them into multipart
 * report files in a queue folder, which an uploader thread then works through. One mutex guards
 * the shared state; the methods ending in Locked expect the caller to hold it already, because a
 * std::mutex cannot be locked twice by one thread. The queue and the uploader are made on the
 * first call that needs them and then stay for the process. Host reports are written here, while
 * for crashes a prepared template is published, so the signal handlers need nothing from this
 * object.
 */
#include "crash_reporter/crash_handler_impl.h"

#include <chrono>
#include <climits>
#include <cstdlib>

#include "base/logging.h"
#include "crash_reporter/crash_signal_handler.h"
#include "crash_reporter/report_format.h"
#include "net/curl_util.h"
#include "platform/current_process.h"
#include "platform/file.h"
#include "platform/paths.h"

namespace brakwell {

namespace fs = std::filesystem;

namespace {

void StopUploadsAtExit() {
  CrashHandlerImpl::Get()->StopUploads();
}

// The host's log function, in the form this library's logging forwards.
std::atomic<MyCrashHandler::LogFunction> g_host_log{nullptr};

// The pointer is loaded once into a local, so a concurrent SetLogFunction(nullptr) cannot turn it
// null between the test and the call.
void ForwardToHost(logging::LogSeverity severity, const char* file, int line, const char* text) {
  if (MyCrashHandler::LogFunction log = g_host_log.load())
    log(severity, file, line, text);
}

// Opening the file tests the permissions for real; the second check turns away directories and
// other things that can be opened but are not plain files.
bool IsReadableRegularFile(const fs::path& path) {
  platform::File file(path, platform::File::kRead | platform::File::kNoWait);
  return file.IsValid() && file.IsRegularFile();
}

int64_t UnixSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// The function-local static makes the first call thread-safe, and the pointer is never deleted, so
// no static destructor can pull the object away from a thread still using it at exit.
CrashHandlerImpl* CrashHandlerImpl::Get() {
  static CrashHandlerImpl* instance = new CrashHandlerImpl;
  return instance;
}

CrashHandlerImpl::CrashHandlerImpl() : boundary_(MakeBoundary()) {}

fs::path CrashHandlerImpl::QueueDirFor(const fs::path& local_app_data) {
  return local_app_data / "Ardune3" / "crash_queue";
}

void CrashHandlerImpl::SetCrashCallback(CrashCallback callback) {
  SetCrashCallbackForSignals(callback);
}

// Works before and after the uploader exists: the stored copy is handed over by
// EnsureQueueLocked() when it creates the uploader.
void CrashHandlerImpl::SetUploadFinishedCallback(UploadFinishedCallback callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  upload_callback_ = callback;
  if (uploader_)
    uploader_->SetFinishedCallback(callback);
}

// Setting a key again replaces the value in place, so each key occurs once and fields keep the
// order in which they were first set. A null or empty key is ignored; a null value is stored as an
// empty string.
void CrashHandlerImpl::SetField(Fields* fields, const char* key, const char* value) {
  if (!key || !*key)
    return;
  std::string text = value ? value : "";
  for (auto& [existing_key, existing_value] : *fields) {
    if (existing_key == key) {
      existing_value = std::move(text);
      return;
    }
  }
  fields->emplace_back(key, std::move(text));
}

void CrashHandlerImpl::SetParameter(const char* key, const char* value) {
  std::lock_guard<std::mutex> lock(mutex_);
  SetField(&parameters_, key, value);
  // Before crash handling has started there may be no queue, which PublishTemplateLocked()
  // dereferences; StartCrashHandling() publishes whatever was set until then.
  if (crash_handling_)
    PublishTemplateLocked();
}

void CrashHandlerImpl::SetCustomField(const char* key, const char* value) {
  std::lock_guard<std::mutex> lock(mutex_);
  SetField(&custom_fields_, key, value);
  if (crash_handling_)
    PublishTemplateLocked();
}

// The decision is made once: a failure here is remembered too, so later calls return false without
// trying again. Whenever queue_ is set, uploader_ is set as well, and callers rely on that after a
// true result.
bool CrashHandlerImpl::EnsureQueueLocked() {
  if (!queue_decided_) {
    queue_decided_ = true;
    fs::path app_data = platform::GetLocalAppDataDir();
    if (app_data.empty()) {
      LOG(WARNING) << "crash reporter: no local application data folder, reports are off";
    } else {
      // The path is made absolute now because the crash template keeps it as text and a later
      // change of the current directory must not redirect it.
      std::error_code error;
      ReportQueue queue(fs::absolute(QueueDirFor(app_data), error));
      if (!error && queue.EnsureExists())
        queue_.emplace(std::move(queue));
    }
    if (queue_) {
      // libcurl (and OpenSSL with it) registers its exit handlers when it is
      // initialised; ours, registered later, runs first and stops the upload
      // thread while they still work.
      net::EnsureCurlInitialized();
      uploader_ = std::make_unique<ReportUploader>(*queue_);
      uploader_->SetFinishedCallback(upload_callback_);
      std::atexit(StopUploadsAtExit);
    }
  }
  return queue_.has_value();
}

// Crash and event reports share this part, so both carry the same fields. The prefix keeps the two
// sets apart: a parameter "user" stays "user", a custom field "user" becomes "custom.user".
std::string CrashHandlerImpl::CommonFieldsLocked(const char* kind,
                                                 const std::string& category) const {
  std::string text = FormFieldPart(boundary_, "report_kind", kind);
  text += FormFieldPart(boundary_, "category", category);
  for (const auto& [key, value] : parameters_)
    text += FormFieldPart(boundary_, key, value);
  for (const auto& [key, value] : custom_fields_)
    text += FormFieldPart(boundary_, "custom." + key, value);
  return text;
}

// Takes a full snapshot of the current fields as ready-made text, since a signal handler can
// neither lock mutex_ nor allocate. Needs queue_ to be set, and has to run again after each change
// of a field.
void CrashHandlerImpl::PublishTemplateLocked() {
  auto report = std::make_unique<CrashReportTemplate>();
  report->queue_dir = queue_->dir().string();
  report->boundary = boundary_;
  report->header_line = EntryHeaderLine(boundary_);
  report->common_fields = CommonFieldsLocked("crash", "CRASH");
  report->backtrace_part = FilePartHeader(boundary_, "backtrace.txt");
  report->maps_part = FilePartHeader(boundary_, "maps.txt");
  report->closing = ClosingDelimiter(boundary_);
  PublishCrashTemplate(std::move(report));
}

bool CrashHandlerImpl::StartCrashHandling() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!EnsureQueueLocked())
    return false;
  if (!crash_handling_) {
    // The template goes out before the handlers are installed, so a crash right after installation
    // already finds one.
    PublishTemplateLocked();
    if (!InstallCrashSignalHandlers()) {
      LOG(WARNING) << "crash reporter: cannot install the crash signal handlers";
      return false;
    }
    crash_handling_ = true;
  }
  uploader_->RequestPass();
  return true;
}

void CrashHandlerImpl::UploadPendingReports() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (EnsureQueueLocked())
    uploader_->RequestPass();
}

// Only the pointer is read under the lock. Waiting with the lock held would block a finished
// callback that calls back into the handler, and the wait would then hold itself up. The pointer
// stays valid because uploader_ is never reset. Without an uploader there is nothing to wait for,
// hence true.
bool CrashHandlerImpl::WaitForUploads(int timeout_ms) {
  ReportUploader* uploader;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    uploader = uploader_.get();
  }
  return !uploader || uploader->WaitForIdle(timeout_ms);
}

// Non-null `content` wins over `path`, and an empty string counts as content. A file is only
// checked here; its bytes are read when PostReport() runs, so later changes to it still get into
// the report. Returns 0 on refusal, which is never a valid id.
int CrashHandlerImpl::AddAttachment(const char* name, const char* content, const char* path) {
  if (!name || !*name || (!content && (!path || !*path)))
    return 0;
  Attachment attachment;
  attachment.name = name;
  if (content) {
    attachment.content = content;
  } else {
    attachment.path = path;
    if (!IsReadableRegularFile(attachment.path))
      return 0;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (attachments_.size() >= kMaxPendingAttachments) {
    LOG(WARNING) << "crash reporter: too many attachments waiting, " << attachment.name
                 << " refused";
    return 0;
  }
  int id = next_attachment_id_;
  // Wraps from INT_MAX to 1, which avoids signed overflow and keeps 0 and negative numbers out of
  // the ids.
  next_attachment_id_ = next_attachment_id_ == INT_MAX ? 1 : next_attachment_id_ + 1;
  attachments_[id] = std::move(attachment);
  return id;
}

// Takes the chosen attachments out under the lock, then writes the report file without it, so
// other threads are not held up by disk work. Ids are used up even when the report fails later.
// Unknown ids, including the 0 of a refused attachment, are skipped, and so is an id listed twice,
// because its first use erased it.
bool CrashHandlerImpl::PostReport(int first_id,
                                  const int* more_ids,
                                  int more_count,
                                  const char* category) {
  std::vector<int> ids = {first_id};
  if (more_ids) {
    for (int i = 0; i < more_count; ++i)
      ids.push_back(more_ids[i]);
  }

  std::vector<Attachment> chosen;
  std::string common;
  std::optional<ReportQueue> queue;
  ReportUploader* uploader = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int id : ids) {
      auto it = attachments_.find(id);
      if (it == attachments_.end())
        continue;
      chosen.push_back(std::move(it->second));
      attachments_.erase(it);
    }
    // The empty test comes first, so a call without any valid id does not create the queue folder
    // or the uploader.
    if (chosen.empty() || !EnsureQueueLocked())
      return false;
    common = CommonFieldsLocked("event", category ? category : "");
    queue = queue_;
    uploader = uploader_.get();
  }
  if (chosen.size() > kMaxAttachmentsPerReport) {
    LOG(WARNING) << "crash reporter: " << chosen.size() - kMaxAttachmentsPerReport
                 << " attachments left out of one report";
    chosen.resize(kMaxAttachmentsPerReport);
  }

  std::string name = ReportQueue::NewEntryName(std::chrono::system_clock::now(), "r");
  EntryWriter writer(*queue, name);
  if (!writer.Open())
    return false;
  writer.Append(EntryHeaderLine(boundary_));
  writer.Append(common);
  writer.Append(FormFieldPart(boundary_, "report_id", writer.entry_file_name()));
  writer.Append(FormFieldPart(boundary_, "client_time", std::to_string(UnixSeconds())));
  writer.Append(
      FormFieldPart(boundary_, "process_id", std::to_string(platform::CurrentProcessId())));
  size_t written = 0;
  for (const Attachment& attachment : chosen) {
    uint64_t used = writer.bytes_written();
    // `used` never shrinks, so the remaining attachments end up here too; `continue` gives each
    // its own log line.
    if (used >= kMaxReportBytes) {
      LOG(WARNING) << "crash reporter: report full, attachment " << attachment.name << " left out";
      continue;
    }
    // The smaller of the two limits applies: with 30 MiB already written, an attachment may take 2
    // MiB instead of 8.
    uint64_t limit = std::min(kMaxAttachmentBytes, kMaxReportBytes - used);
    if (attachment.content) {
      std::string_view content = *attachment.content;
      // Cuts from the front, because the end of a log is usually the telling part: 10 MiB of
      // content under an 8 MiB limit loses its first 2 MiB.
      if (content.size() > limit)
        content.remove_prefix(content.size() - limit);
      writer.Append(FilePartHeader(boundary_, attachment.name));
      writer.Append(content);
      writer.Append("\r\n");
      ++written;
    } else if (writer.AppendFilePart(boundary_, attachment.name, attachment.path, limit)) {
      ++written;
    } else {
      LOG(WARNING) << "crash reporter: cannot read attachment " << attachment.path;
    }
  }
  // A report whose files have all become unreadable since AddAttachment() is given up before
  // Commit().
  if (written == 0)
    return false;
  writer.Append(ClosingDelimiter(boundary_));
  if (!writer.Commit())
    return false;
  uploader->RequestPass();
  return true;
}

void CrashHandlerImpl::SetLogFunction(LogFunction log) {
  // The target is stored before the forwarder is switched on, so the first forwarded line already
  // finds it.
  g_host_log.store(log);
  logging::SetLogForwarder(log ? &ForwardToHost : nullptr);
}

void CrashHandlerImpl::StopUploads() {
  ReportUploader* uploader;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    uploader = uploader_.get();
  }
  // Outside the lock: the upload thread's finished callback may call back
  // into the handler.
  if (uploader)
    uploader->Shutdown();
}

}  // namespace brakwell

MyCrashHandler* MyCrashHandler::getInstance() {
  return brakwell::CrashHandlerImpl::Get();
}

// C linkage keeps the symbol name unmangled, so a program that loads the library at run time can
// look it up by this name.
extern "C" MyCrashHandler* MyCrashHandler_getInstance(void) {
  return MyCrashHandler::getInstance();
}
