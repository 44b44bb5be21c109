// The public face of the crash-reporter library libBrakwell_PC3.so: one
// handler object per process, reached through MyCrashHandler::getInstance
// (or its C entry MyCrashHandler_getInstance, which a loader can find with
// dlsym without knowing the compiler's name mangling).
//
// The handler keeps parameters and custom fields for the life of the
// process and sends them with every report. A report is a set of
// attachments (text given by the caller, or files read when the report is
// posted) plus a category; posting writes it to a queue folder on disk and
// returns, and a background thread of the library uploads the queue to the
// deployment's crash-upload address. Reports the server cannot take now stay
// queued and go out at the next start. Once crash handling is started, a
// crash of the process (segmentation fault, bus error, illegal instruction,
// arithmetic fault, abort, trap) writes a report with a backtrace into the
// same queue before the process ends.
//
// Every operation may be called from any thread. The handler belongs to the
// library and is never deleted.
//
//   MyCrashHandler* handler = MyCrashHandler::getInstance();
//   handler->SetParameter("project", "qv2");
//   handler->StartCrashHandling();
//   int id = handler->AddAttachment("run.log", nullptr, "/path/run.log");
//   if (id) handler->PostReport(id, nullptr, 0, "OTHER");
//   ...
//   handler->StopUploads();                   // before the host's teardown
//
// The virtual operations below are the library's binary interface: their
// order is fixed, new ones may only be added at the end.
#ifndef CRASH_REPORTER_MY_CRASH_HANDLER_H_
#define CRASH_REPORTER_MY_CRASH_HANDLER_H_

// The library's exports: built with hidden visibility and
// BRAKWELL_IMPLEMENTATION defined, a Windows DLL exports these and its users
// import them; elsewhere they are the library's only default-visibility
// symbols.
#if defined(_WIN32)
#if defined(BRAKWELL_IMPLEMENTATION)
#define BRAKWELL_EXPORT __declspec(dllexport)
#else
#define BRAKWELL_EXPORT __declspec(dllimport)
#endif
#else
#define BRAKWELL_EXPORT __attribute__((visibility("default")))
#endif

class MyCrashHandler {
 public:
  // Runs inside the crash signal handler, after the report is written: only
  // async-signal-safe calls (write(2), ...) are allowed in it.
  using CrashCallback = void (*)();
  // Runs on the library's upload thread after each upload attempt.
  // `report_name` is the queued report's file name; `code` is 0 when the
  // server took the report, the HTTP status when it refused it (the report
  // is dropped), or a negative transport error (the report stays queued).
  using UploadFinishedCallback = void (*)(const char* report_name, int code);
  // Receives each of the library's log messages, on any thread: severity
  // (0 information, 1 warning, 2 error), the library's source file and
  // line, and the text (UTF-8, no line end).
  using LogFunction = void (*)(int severity, const char* file, int line, const char* text);

  // The process's handler; created on the first call. Never null.
  BRAKWELL_EXPORT static MyCrashHandler* getInstance();

  virtual void SetCrashCallback(CrashCallback callback) = 0;
  virtual void SetUploadFinishedCallback(UploadFinishedCallback callback) = 0;
  // Adds or replaces a parameter sent with every report. Keys and values are
  // UTF-8; values are never logged (one of them is the application key).
  virtual void SetParameter(const char* key, const char* value) = 0;
  // Installs the crash signal handlers (once) and starts uploading reports
  // left queued by earlier runs. False when the queue folder cannot be made
  // (crashes are then not recorded).
  virtual bool StartCrashHandling() = 0;
  // Starts an upload pass over the queue now (posting a report does so too).
  virtual void UploadPendingReports() = 0;
  // Waits until no upload pass is running or requested. False on time-out.
  virtual bool WaitForUploads(int timeout_ms) = 0;
  // Queues one report made of the attachments `first_id` and
  // `more_ids[0 .. more_count-1]` (in that order) and `category`. Unknown
  // ids are skipped; the attachments are used up. False when nothing was
  // queued.
  virtual bool PostReport(int first_id,
                          const int* more_ids,
                          int more_count,
                          const char* category) = 0;
  // Adds or replaces a custom field sent with every report.
  virtual void SetCustomField(const char* key, const char* value) = 0;
  // Registers an attachment named `name` with either the text `content` or
  // the file at `path` (UTF-8; read when the report is posted). Returns its
  // id, or 0 when it is refused: no name, neither content nor path, a path
  // that is not a readable regular file, or too many attachments waiting.
  virtual int AddAttachment(const char* name, const char* content, const char* path) = 0;
  // Sends the library's log messages to `log` (the host's log) from now on;
  // null sends them to standard error again, where they go by default.
  virtual void SetLogFunction(LogFunction log) = 0;
  // Stops uploading for the rest of the process: aborts a transfer in
  // flight (the report stays queued for the next start) and joins the
  // upload thread. Reports posted later are queued but not sent. A host
  // calls it before it tears down anything the library uses (libcurl,
  // OpenSSL); the library does it from an exit handler otherwise.
  virtual void StopUploads() = 0;

 protected:
  ~MyCrashHandler() = default;
};

extern "C" BRAKWELL_EXPORT MyCrashHandler* MyCrashHandler_getInstance(void);

// The library's file name in the launcher directory and its C entry point.
inline constexpr char kCrashReporterLibraryName[] = "libBrakwell_PC3.so";
inline constexpr char kCrashReporterEntryPoint[] = "MyCrashHandler_getInstance";

#endif  // CRASH_REPORTER_MY_CRASH_HANDLER_H_
