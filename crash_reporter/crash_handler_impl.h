// The library's one MyCrashHandler: parameters, custom fields and pending
// attachments under one lock, reports written into the queue folder
// <local application data>/Ardune3/crash_queue (decided on first use), the
// uploader thread, and the crash template the signal handlers use.
//
// Any thread may call it. It is created on first use and never destroyed:
// crash handlers and the upload thread may use it until the process ends.
#ifndef CRASH_REPORTER_CRASH_HANDLER_IMPL_H_
#define CRASH_REPORTER_CRASH_HANDLER_IMPL_H_

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "crash_reporter/my_crash_handler.h"
#include "crash_reporter/report_queue.h"
#include "crash_reporter/report_uploader.h"

namespace brakwell {

class CrashHandlerImpl final : public MyCrashHandler {
 public:
  // Limits that keep one report (and the queue) a sensible size: an
  // attachment keeps its last kMaxAttachmentBytes; attachments past
  // kMaxReportBytes in total are left out.
  static constexpr uint64_t kMaxAttachmentBytes = 8 << 20;
  static constexpr uint64_t kMaxReportBytes = 32 << 20;
  static constexpr size_t kMaxAttachmentsPerReport = 64;
  static constexpr size_t kMaxPendingAttachments = 256;

  static CrashHandlerImpl* Get();

  // The queue folder for a local application data folder.
  static std::filesystem::path QueueDirFor(const std::filesystem::path& local_app_data);

  void SetCrashCallback(CrashCallback callback) override;
  void SetUploadFinishedCallback(UploadFinishedCallback callback) override;
  void SetParameter(const char* key, const char* value) override;
  bool StartCrashHandling() override;
  void UploadPendingReports() override;
  bool WaitForUploads(int timeout_ms) override;
  bool PostReport(int first_id, const int* more_ids, int more_count, const char* category) override;
  void SetCustomField(const char* key, const char* value) override;
  int AddAttachment(const char* name, const char* content, const char* path) override;
  void SetLogFunction(LogFunction log) override;
  void StopUploads() override;

 private:
  struct Attachment {
    std::string name;
    std::optional<std::string> content;
    std::filesystem::path path;
  };
  using Fields = std::vector<std::pair<std::string, std::string>>;

  CrashHandlerImpl();
  ~CrashHandlerImpl() = default;

  // Decides the queue folder and creates the uploader on first use.
  bool EnsureQueueLocked();
  std::string CommonFieldsLocked(const char* kind, const std::string& category) const;
  void PublishTemplateLocked();
  static void SetField(Fields* fields, const char* key, const char* value);

  const std::string boundary_;
  std::mutex mutex_;
  Fields parameters_;
  Fields custom_fields_;
  std::map<int, Attachment> attachments_;
  int next_attachment_id_ = 1;
  bool queue_decided_ = false;
  std::optional<ReportQueue> queue_;
  // Made with the queue; its thread is ended by StopUploads() (by the host,
  // or by an exit handler at the latest).
  std::unique_ptr<ReportUploader> uploader_;
  UploadFinishedCallback upload_callback_ = nullptr;
  bool crash_handling_ = false;
};

}  // namespace brakwell

#endif  // CRASH_REPORTER_CRASH_HANDLER_IMPL_H_
