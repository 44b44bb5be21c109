/*
 * Crashes forked children on purpose and checks what they leave behind, since a fatal signal in
 * the test process would end the whole run. A child publishes a report template, installs the
 * handlers and then faults, aborts or overflows its stack. The parent shares no pipe with it: it
 * judges the outcome from the wait status, the callback's marker file and the report found in the
 * queue folder. The number formatter is tested apart, in the test process itself.
 */
#include "crash_reporter/crash_signal_handler.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "crash_reporter/report_format.h"
#include "crash_reporter/report_queue.h"
#include "gtest/gtest.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_util.h"

#if defined(__SANITIZE_ADDRESS__)
// Changes only how the child is expected to end; the report and the marker are checked the same
// way in both builds.
#define QV_UNDER_SANITIZER 1
#else
#define QV_UNDER_SANITIZER 0
#endif

namespace brakwell {
namespace {

namespace fs = std::filesystem;

// The result is the text's length without its NUL, and 0 means refused. `min_digits` pads with
// zeros on the left: 1700000000123 has 13 digits, so asking for 14 adds one zero, the width that
// queue entry names use.
TEST(CrashSignalHandlerTest, FormatsNumbersWithoutTheLibrary) {
  struct Case {
    uint64_t value;
    unsigned base;
    size_t min_digits;
    const char* text;
  } cases[] = {
      {0, 10, 1, "0"},
      {11, 10, 1, "11"},
      {1700000000123, 10, 14, "01700000000123"},
      {UINT64_MAX, 10, 1, "18446744073709551615"},
      {0xdeadbeef, 16, 1, "deadbeef"},
      {0, 16, 1, "0"},
  };
  for (const Case& c : cases) {
    char out[32];
    EXPECT_EQ(FormatUnsignedForSignal(c.value, c.base, c.min_digits, out, sizeof(out)),
              strlen(c.text));
    EXPECT_STREQ(out, c.text);
  }
  // "123" needs three characters and a NUL, one byte more than this buffer has, so the number is
  // refused rather than cut.
  char small[3];
  EXPECT_EQ(FormatUnsignedForSignal(123, 10, 1, small, sizeof(small)), 0u);
  // The digit would fit here; it is the base that is refused.
  EXPECT_EQ(FormatUnsignedForSignal(1, 8, 1, small, sizeof(small)), 0u);
}

// Global because the crash callback takes no arguments. Only the child sets it, so it stays -1 in
// the test process.
int g_marker_fd = -1;
// A page nobody may touch: a real fault that sanitizers let through to the
// signal handlers (they stop a store through null before it faults).
volatile int* ForbiddenPage() {
  // PROT_NONE makes a load or store on the page raise SIGSEGV. The mapping is not released, so its
  // address stays reserved for the rest of the process.
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return page == MAP_FAILED ? nullptr : static_cast<volatile int*>(page);
}

void MarkCrash() {
  // Static constant text and a bare write(2) keep this callback async-signal-safe. The length
  // leaves out the NUL, so the marker file equals the plain string the test compares with.
  static const char kText[] = "crash callback ran\n";
  if (write(g_marker_fd, kText, sizeof(kText) - 1) < 0) {
  }
}

// Volatile, so the compiler cannot work out where the recursion ends. The limit is out of reach in
// practice: at over 1 KiB a frame, INT_MAX calls would need about 2 TiB of stack.
volatile int g_recursion_limit = INT_MAX;

// Each call must use up real stack. The volatile buffer forces a large frame, and adding pad[0]
// after the inner call returns keeps the recursion from being turned into a loop as a tail call.
[[gnu::noinline]] int Recurse(int depth) {
  volatile char pad[1024];
  pad[0] = static_cast<char>(depth);
  if (depth >= g_recursion_limit)
    return pad[0];
  return Recurse(depth + 1) + pad[0];
}

enum class Crash { kNullWrite, kAbort, kStackOverflow };

// Forks a child that installs the handlers and crashes; returns its wait
// status. The report lands in `queue_dir`, the callback's mark in `marker`.
int CrashChild(Crash crash,
               const fs::path& queue_dir,
               const fs::path& marker,
               uintptr_t* fault_address) {
  // Mapped before the fork, so the child inherits the page at the same address and the parent
  // knows the expected fault address without being told.
  const std::string boundary = MakeBoundary();
  volatile int* forbidden = ForbiddenPage();
  *fault_address = reinterpret_cast<uintptr_t>(forbidden);
  pid_t child = fork();
  if (child == 0) {
    // All report text is built here, in normal context, because building strings may allocate
    // memory and that is not allowed in a signal handler.
    auto report = std::make_unique<CrashReportTemplate>();
    report->queue_dir = queue_dir.string();
    report->boundary = boundary;
    report->header_line = EntryHeaderLine(boundary);
    report->common_fields =
        FormFieldPart(boundary, "report_kind", "crash") + FormFieldPart(boundary, "project", "qv2");
    report->backtrace_part = FilePartHeader(boundary, "backtrace.txt");
    report->maps_part = FilePartHeader(boundary, "maps.txt");
    report->closing = ClosingDelimiter(boundary);
    // The template, the marker file and the callback are in place before the handlers go in, so a
    // crash from then on finds all three.
    PublishCrashTemplate(std::move(report));
    g_marker_fd = open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    SetCrashCallbackForSignals(MarkCrash);
    // Exit code 70 means the handlers were not installed, 71 that the child outlived its crash.
    // Both lie outside the range accepted from a sanitizer (below 70), so neither passes for a
    // crash. _exit also skips the exit handlers and stdio buffers inherited from the parent.
    if (!InstallCrashSignalHandlers())
      _exit(70);
    switch (crash) {
      case Crash::kNullWrite:
        *forbidden = 1;
        break;
      case Crash::kAbort:
        abort();
      case Crash::kStackOverflow:
        Recurse(0);
        break;
    }
    _exit(71);
  }
  int status = 0;
  // Once this returns the child is gone, so its files no longer change while the test reads them.
  waitpid(child, &status, 0);
  return status;
}

TEST(CrashSignalHandlerTest, ACrashLeavesACompleteReportAndEndsTheProcessAsBefore) {
  struct Case {
    Crash crash;
    int signal_number;
  } cases[] = {
      {Crash::kNullWrite, SIGSEGV},
      {Crash::kAbort, SIGABRT},
      {Crash::kStackOverflow, SIGSEGV},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CrashSignalName(c.signal_number));
    qv_test::ScopedTempDir temp;
    ReportQueue queue(temp.path() / "queue");
    // The child does not create the folder, so it has to exist before the fork.
    ASSERT_TRUE(queue.EnsureExists());
    uintptr_t fault_address = 0;
    int status = CrashChild(c.crash, queue.dir(), temp.path() / "marker", &fault_address);

    if (QV_UNDER_SANITIZER) {
      // The sanitizer's own handler runs after ours and exits with its code.
      EXPECT_TRUE(WIFSIGNALED(status) ||
                  (WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) < 70));
    } else {
      // The process must die of the original signal, not exit normally after the report, so that
      // whoever waits for it still sees a crash.
      ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
      EXPECT_EQ(WTERMSIG(status), c.signal_number);
    }
    EXPECT_EQ(qv_test::ReadTestFile(temp.path() / "marker"), "crash callback ran\n");

    std::vector<std::string> entries = queue.PendingEntries();
    // Each case has its own folder, so one crash must give exactly one entry. Stopping here also
    // protects the uses of entries[0].
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_NE(entries[0].find("-crash"), std::string::npos) << entries[0];
    std::string text = qv_test::ReadTestFile(queue.dir() / entries[0]);
    size_t newline = text.find('\n');
    ASSERT_NE(newline, std::string::npos);
    std::string boundary;
    ASSERT_TRUE(ParseEntryHeaderLine(text.substr(0, newline), &boundary));
    std::string body = text.substr(newline + 1);
    // Position 0 matters: the template's common fields come first in the body, ahead of the fields
    // about the signal.
    EXPECT_EQ(body.find(FormFieldPart(boundary, "report_kind", "crash") +
                        FormFieldPart(boundary, "project", "qv2")),
              0u);
    EXPECT_NE(body.find(FormFieldPart(boundary, "signal", std::to_string(c.signal_number))),
              std::string::npos);
    EXPECT_NE(body.find(FormFieldPart(boundary, "signal_name", CrashSignalName(c.signal_number))),
              std::string::npos);
    // The report id is the full file name with its suffix, which ties an uploaded report to its
    // queue entry.
    EXPECT_NE(body.find(FormFieldPart(boundary, "report_id", entries[0])), std::string::npos);
    // Only this crash has an address the parent can predict.
    if (c.crash == Crash::kNullWrite) {
      char address[32];
      std::snprintf(address, sizeof(address), "0x%jx", static_cast<uintmax_t>(fault_address));
      EXPECT_NE(body.find(FormFieldPart(boundary, "fault_address", address)), std::string::npos);
    }

    size_t backtrace = body.find(FilePartHeader(boundary, "backtrace.txt"));
    size_t maps = body.find(FilePartHeader(boundary, "maps.txt"));
    ASSERT_NE(backtrace, std::string::npos);
    ASSERT_NE(maps, std::string::npos);
    std::string frames = body.substr(backtrace, maps - backtrace);
    EXPECT_GE(std::count(frames.begin(), frames.end(), '\n'), 4) << frames;
    // The search starts at the maps part, so the program's name in the backtrace cannot satisfy
    // it.
    EXPECT_NE(body.find("crash_reporter_unittests", maps), std::string::npos)
        << "maps lack the program";
    // The size is compared first because the subtraction would wrap for a body shorter than the
    // delimiter. A match at the very end shows that the report was written to its last byte.
    EXPECT_TRUE(body.size() > ClosingDelimiter(boundary).size() &&
                body.compare(body.size() - ClosingDelimiter(boundary).size(), std::string::npos,
                             ClosingDelimiter(boundary)) == 0)
        << "report not closed";
  }
}

}  // namespace
}  // namespace brakwell
