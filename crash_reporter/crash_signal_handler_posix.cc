/*
 * Turns a fatal signal into a report file and then hands the signal on to whatever handled it
 * before. Ordinary code publishes a template through an atomic pointer and installs the handlers
 * once; the handler claims the crash for its thread, writes the file, runs the host's callback,
 * restores the earlier handlers and lets the signal strike again. What runs in the handler keeps
 * to stack buffers and direct system calls, because the crashed thread may hold the allocator's or
 * any other lock. The mutex and the vector of templates belong to the publishing side and must
 * stay out of the handler's path.
 */
#include "crash_reporter/crash_signal_handler.h"

#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace brakwell {

namespace {

// The position in this list is also the index into g_previous, so installing and restoring must
// walk it in the same way.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
constexpr size_t kSignalCount = sizeof(kCrashSignals) / sizeof(kCrashSignals[0]);
constexpr size_t kAltStackBytes = 256 * 1024;
constexpr int kMaxFrames = 128;

std::atomic<const CrashReportTemplate*> g_template{nullptr};
std::atomic<MyCrashHandler::CrashCallback> g_callback{nullptr};
// Kernel id of the thread that handles the crash, 0 while there is none. It is never set back:
// after the first crash the earlier handlers are in charge.
std::atomic<long> g_handling_thread{0};
struct sigaction g_previous[kSignalCount];

// Allocated and never deleted, like the template list below, so that exit-time destructors cannot
// destroy them while another thread publishes or crashes.
std::mutex& TemplatesMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

// Published templates, kept alive for the process (see the header).
std::vector<std::unique_ptr<CrashReportTemplate>>& Templates() {
  static auto* templates = new std::vector<std::unique_ptr<CrashReportTemplate>>;
  return *templates;
}

// The kernel's thread id, as tgkill needs it; a pthread_t would not do.
long CurrentThreadId() {
  return syscall(SYS_gettid);
}

// ---- Async-signal-safe output ----------------------------------------------

void WriteRaw(int fd, const char* data, size_t size) {
  // write() may take only part of the data, so the loop goes on from where it stopped, and it
  // repeats a call broken off by a signal. On any other error the rest is dropped, since the
  // handler has nowhere to report it.
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return;
    data += written;
    size -= static_cast<size_t>(written);
  }
}

void WriteText(int fd, const char* text) {
  WriteRaw(fd, text, strlen(text));
}

void WriteString(int fd, const std::string& text) {
  WriteRaw(fd, text.data(), text.size());
}

// Writes one multipart form field piece by piece, without building a string. The closing line
// break matters: the next boundary has to start on a line of its own.
void WriteField(int fd, const CrashReportTemplate& report, const char* name, const char* value) {
  WriteText(fd, "--");
  WriteString(fd, report.boundary);
  WriteText(fd, "\r\nContent-Disposition: form-data; name=\"");
  WriteText(fd, name);
  WriteText(fd, "\"\r\n\r\n");
  WriteText(fd, value);
  WriteText(fd, "\r\n");
}

void WriteNumberField(int fd,
                      const CrashReportTemplate& report,
                      const char* name,
                      uint64_t value,
                      unsigned base) {
  // Large enough for both forms: a 64-bit value has at most 20 decimal digits, or 16 hexadecimal
  // ones after the "0x". In base 16, 4096 becomes "0x1000".
  char digits[32];
  size_t at = 0;
  if (base == 16) {
    digits[0] = '0';
    digits[1] = 'x';
    at = 2;
  }
  FormatUnsignedForSignal(value, base, 1, digits + at, sizeof(digits) - at);
  WriteField(fd, report, name, digits);
}

// Appends `text` to the NUL-terminated `buffer` of `size` bytes.
void AppendText(char* buffer, size_t size, const char* text) {
  // Text that does not fit is cut so that the terminator still has room: with size 8 and 5
  // characters in use, "abcd" adds only "ab". The buffer must already hold a terminated string,
  // which is why callers zero it first.
  size_t used = strlen(buffer);
  size_t add = strlen(text);
  if (used + add >= size)
    add = size - used - 1;
  memcpy(buffer + used, text, add);
  buffer[used + add] = '\0';
}

// Reads until end of file instead of asking for a size, because files under /proc report a size of
// 0. If the file cannot be opened, the part simply stays empty.
void CopyFileInto(int fd, const char* path) {
  int in = open(path, O_RDONLY | O_CLOEXEC);
  if (in < 0)
    return;
  char buffer[4096];
  for (;;) {
    ssize_t got = read(in, buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    WriteRaw(fd, buffer, static_cast<size_t>(got));
  }
  close(in);
}

void WriteCrashReport(int signal_number, const siginfo_t* info, long thread_id) {
  // The acquire load pairs with the release store in PublishCrashTemplate(), so the strings behind
  // the pointer are seen fully built. Without a template there is no folder to write to, and no
  // report.
  const CrashReportTemplate* report = g_template.load(std::memory_order_acquire);
  if (!report)
    return;

  struct timespec now = {};
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t ms =
      static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
  char number[32];

  // "<dir>/<ms, 14 digits>-<pid>-crash<tid>" + ".tmp" / ".report"
  char stem[4096] = {};
  char name[128] = {};
  // Zero-padding to 14 digits makes names sort by time as plain text. 1700000000 s and 123456789
  // ns give 1700000000123 ms, so a name looks like "01700000000123-4321-crash4325".
  FormatUnsignedForSignal(ms, 10, 14, number, sizeof(number));
  AppendText(name, sizeof(name), number);
  AppendText(name, sizeof(name), "-");
  FormatUnsignedForSignal(static_cast<uint64_t>(getpid()), 10, 1, number, sizeof(number));
  AppendText(name, sizeof(name), number);
  AppendText(name, sizeof(name), "-crash");
  FormatUnsignedForSignal(static_cast<uint64_t>(thread_id), 10, 1, number, sizeof(number));
  AppendText(name, sizeof(name), number);
  // AppendText() cuts silently, and a cut path would name a different file, so a folder that is
  // too long is refused here. The 16 spare bytes cover the slash and the terminator.
  if (report->queue_dir.size() + strlen(name) + 16 >= sizeof(stem))
    return;
  AppendText(stem, sizeof(stem), report->queue_dir.c_str());
  AppendText(stem, sizeof(stem), "/");
  AppendText(stem, sizeof(stem), name);
  char part_path[sizeof(stem) + 16] = {};
  char final_path[sizeof(stem) + 16] = {};
  AppendText(part_path, sizeof(part_path), stem);
  AppendText(part_path, sizeof(part_path), ".tmp");
  AppendText(final_path, sizeof(final_path), stem);
  AppendText(final_path, sizeof(final_path), ".report");
  char report_id[sizeof(name) + 16] = {};
  AppendText(report_id, sizeof(report_id), name);
  AppendText(report_id, sizeof(report_id), ".report");

  // O_EXCL refuses to write over a file that already exists, and mode 0600 keeps the report, which
  // holds memory addresses and host fields, readable by its owner only.
  int fd = open(part_path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0)
    return;
  WriteString(fd, report->header_line);
  WriteString(fd, report->common_fields);
  WriteField(fd, *report, "report_id", report_id);
  WriteNumberField(fd, *report, "client_time", static_cast<uint64_t>(now.tv_sec), 10);
  WriteNumberField(fd, *report, "process_id", static_cast<uint64_t>(getpid()), 10);
  WriteNumberField(fd, *report, "thread_id", static_cast<uint64_t>(thread_id), 10);
  WriteNumberField(fd, *report, "signal", static_cast<uint64_t>(signal_number), 10);
  WriteField(fd, *report, "signal_name", CrashSignalName(signal_number));
  FormatUnsignedForSignal(static_cast<uint64_t>(static_cast<uint32_t>(info ? info->si_code : 0)),
                          10, 1, number, sizeof(number));
  if (info && info->si_code < 0) {
    // Sent by a process (kill, abort): the code is negative.
    char negative[34] = "-";
    // Widening to 64 bits before the minus sign keeps the negation from overflowing even for the
    // smallest int. A code of -6 is formatted as 6 behind the '-' already in place.
    FormatUnsignedForSignal(static_cast<uint64_t>(-static_cast<int64_t>(info->si_code)), 10, 1,
                            negative + 1, sizeof(negative) - 1);
    WriteField(fd, *report, "signal_code", negative);
  } else {
    WriteField(fd, *report, "signal_code", number);
  }
  WriteNumberField(fd, *report, "fault_address",
                   info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0, 16);

  WriteString(fd, report->backtrace_part);
  void* frames[kMaxFrames];
  // The trace starts inside this handler, so its first frames are the handler's own; the crashed
  // code follows below them.
  int count = backtrace(frames, kMaxFrames);
  if (count > 0)
    backtrace_symbols_fd(frames, count, fd);
  WriteText(fd, "\r\n");

  WriteString(fd, report->maps_part);
  CopyFileInto(fd, "/proc/self/maps");
  WriteText(fd, "\r\n");

  WriteString(fd, report->closing);
  close(fd);
  // The ".report" name appears only once writing is over. A process that dies earlier leaves just
  // the ".tmp" file behind.
  rename(part_path, final_path);
}

// Works on copies, so g_previous keeps what was found at installation. The SA_SIGINFO test is
// needed because sa_handler and sa_sigaction may share storage: the field is a plain handler value
// only when that flag is off.
void RestorePreviousHandlers() {
  for (size_t i = 0; i < kSignalCount; ++i) {
    struct sigaction action = g_previous[i];
    // Returning from a fault into an ignored signal would fault forever.
    if (action.sa_handler == SIG_IGN && !(action.sa_flags & SA_SIGINFO))
      action.sa_handler = SIG_DFL;
    sigaction(kCrashSignals[i], &action, nullptr);
  }
}

// errno is saved because the interrupted code may go on after this handler returns, for example
// when an earlier handler deals with the signal, and must not see a changed value.
void CrashSignalHandler(int signal_number, siginfo_t* info, void* context) {
  int saved_errno = errno;
  long thread_id = CurrentThreadId();
  long expected = 0;
  // Settles three cases in one atomic step. If the value was 0, this thread now owns the crash.
  // Otherwise `expected` receives the owner's id: a different id means another thread is writing,
  // our own id means a second signal struck while we were writing.
  if (!g_handling_thread.compare_exchange_strong(expected, thread_id)) {
    if (expected != thread_id) {
      // Another thread is writing its report and will end the process.
      struct timespec pause = {1, 0};
      for (;;)
        nanosleep(&pause, nullptr);
    }
    // A fault inside our own handler: give up on the report.
    RestorePreviousHandlers();
    syscall(SYS_tgkill, getpid(), thread_id, signal_number);
    errno = saved_errno;
    return;
  }

  WriteCrashReport(signal_number, info, thread_id);
  // Called after the report file is finished, so trouble in the callback cannot cost us the
  // report. It runs in signal context and is bound by the same limits as the handler.
  MyCrashHandler::CrashCallback callback = g_callback.load();
  if (callback)
    callback();

  RestorePreviousHandlers();
  // A fault re-executes the faulting instruction on return and meets the
  // restored handler there; a signal that was sent (abort, kill) has to be
  // raised again. It stays pending until this handler returns.
  if (!info || info->si_code <= 0 || signal_number == SIGABRT)
    syscall(SYS_tgkill, getpid(), thread_id, signal_number);
  errno = saved_errno;
}

// A stack overflow leaves no room on the normal stack for a handler. sigaltstack() affects only
// the calling thread. An existing stack is kept if it has at least 64 KiB (a quarter of 256), and
// a smaller one is replaced. The mapping is not released after success, as the kernel goes on
// using it. If anything fails, handlers run on the normal stack.
void InstallAlternateStack() {
  stack_t current = {};
  if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) &&
      current.ss_size >= kAltStackBytes / 4) {
    return;  // the thread has one already (a sanitizer's, say)
  }
  void* memory = mmap(nullptr, kAltStackBytes, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (memory == MAP_FAILED)
    return;
  stack_t stack = {};
  stack.ss_sp = memory;
  stack.ss_size = kAltStackBytes;
  if (sigaltstack(&stack, nullptr) != 0)
    munmap(memory, kAltStackBytes);
}

}  // namespace

// The lock orders publishers among themselves; the handler never takes it and reads only the
// atomic pointer. Moving the unique_ptr into the list leaves the object where it is, so the stored
// address stays good.
void PublishCrashTemplate(std::unique_ptr<CrashReportTemplate> report) {
  std::lock_guard<std::mutex> lock(TemplatesMutex());
  g_template.store(report.get(), std::memory_order_release);
  Templates().push_back(std::move(report));
}

void SetCrashCallbackForSignals(MyCrashHandler::CrashCallback callback) {
  g_callback.store(callback);
}

// The first call does the work and its result is kept: later calls return the same answer and do
// not retry a failed installation.
bool InstallCrashSignalHandlers() {
  static std::once_flag once;
  static bool installed = false;
  std::call_once(once, [] {
    // The first backtrace() loads the unwinder (dlopen, malloc): do it now,
    // not inside a signal handler.
    void* frame[1];
    backtrace(frame, 1);
    InstallAlternateStack();
    struct sigaction action = {};
    action.sa_sigaction = CrashSignalHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // With an empty mask only the signal being handled is blocked. A different one, say SIGBUS
    // during a SIGSEGV report, still gets through and reaches the handler's branch for a repeated
    // fault.
    sigemptyset(&action.sa_mask);
    // One failure is enough to turn the result false, but the loop goes on, so the signals that
    // can be caught still are.
    installed = true;
    for (size_t i = 0; i < kSignalCount; ++i) {
      if (sigaction(kCrashSignals[i], &action, &g_previous[i]) != 0)
        installed = false;
    }
  });
  return installed;
}

// Digits come out lowest first and are turned round at the end. For 42 in base 10 with min_digits
// 4, `reversed` holds "24", then "2400", and `out` gets "0042" with 4 returned; that needs an
// out_size of at least 5. On a return of 0, `out` is left untouched.
size_t FormatUnsignedForSignal(uint64_t value,
                               unsigned base,
                               size_t min_digits,
                               char* out,
                               size_t out_size) {
  static const char kDigits[] = "0123456789abcdef";
  if (base != 10 && base != 16)
    return 0;
  char reversed[64];
  size_t count = 0;
  // A do-while, so that the value 0 still yields one digit.
  do {
    reversed[count++] = kDigits[value % base];
    value /= base;
  } while (value != 0 && count < sizeof(reversed));
  while (count < min_digits && count < sizeof(reversed))
    reversed[count++] = '0';
  if (count + 1 > out_size)
    return 0;
  for (size_t i = 0; i < count; ++i)
    out[i] = reversed[count - 1 - i];
  out[count] = '\0';
  return count;
}

// Returns string literals, so the handler can use the result without allocating or freeing
// anything.
const char* CrashSignalName(int signal_number) {
  switch (signal_number) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGILL:
      return "SIGILL";
    case SIGFPE:
      return "SIGFPE";
    case SIGABRT:
      return "SIGABRT";
    case SIGTRAP:
      return "SIGTRAP";
    case SIGSYS:
      return "SIGSYS";
    default:
      return "SIGNAL";
  }
}

}  // namespace brakwell
