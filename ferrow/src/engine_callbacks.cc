/*
 * Takes the engine's JSON texts from the two C functions at the end, parses them and passes the
 * result on as log and console text and as messages through DownloadState::Report. Strings and
 * numbers are made ready before Report is called, so its lock covers only the sending. Progress
 * reports share state across calls: the speed cap, the last logged progress and the estimator.
 * Finish reports keep none here, but an end report can set the finished flag in DownloadState.
 */
#include "ferrow/src/engine_callbacks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <sstream>
#include <string>

#include "base/strings/utf_string_conversions.h"
#include "ferrow/src/download_state.h"
#include "ferrow/src/engine_report.h"
#include "ferrow/src/send_msg_to_server_delegate.h"
#include "ferrow/src/worker_log.h"
#include "ipc_protocol/download_progress.h"
#include "ipc_protocol/ferrow_messages.h"

namespace {

constexpr char kLocalCheckMarker[] = "__DOWNLOAD_LOCAL_CHECK__";
constexpr char kRequestStartMarker[] = "__DOWNLOAD_REQUEST_START__";
constexpr char kEndMarker[] = "__DOWNLOAD_END__";

// A progress step worth a line in the worker log.
constexpr float kProgressLogStep = 0.02f;

// Truncates toward zero; NaN and values outside int give 0 or the limit.
int TruncateToInt(double value) {
  // Converting a NaN or an out-of-range double to int is undefined behaviour, so these cases are
  // settled before the cast.
  if (std::isnan(value))
    return 0;
  if (value >= static_cast<double>(std::numeric_limits<int>::max()))
    return std::numeric_limits<int>::max();
  if (value <= static_cast<double>(std::numeric_limits<int>::min()))
    return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

void WriteLine(std::FILE* stream, const std::string& line) {
  std::fputs(line.c_str(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

}  // namespace

EngineCallbacks::EngineCallbacks(DownloadState& state, Clock clock)
    : state_(state), clock_(std::move(clock)) {}

EngineCallbacks& EngineCallbacks::ForProcess() {
  // Never deleted, so a report that arrives while static objects are destroyed at exit still finds
  // it; the DownloadState it borrows is kept the same way.
  static EngineCallbacks* callbacks = new EngineCallbacks(DownloadState::ForProcess());
  return *callbacks;
}

float EngineCallbacks::SpeedCap(int first_speed_mb) {
  // Later calls ignore their argument. The integer division drops the remainder: a first speed of
  // 1500 gives 503, and one from 0 to 499 gives 500.
  std::call_once(speed_cap_once_,
                 [&] { speed_cap_ = static_cast<float>(first_speed_mb / 500 + 500); });
  return speed_cap_;
}

int EngineCallbacks::SpeedMb(int32_t bytes_per_second) {
  if (bytes_per_second <= 0)
    return 0;
  // Halves round up: 1572864 bytes are 1.5 MiB and give 2. 300000 bytes round to 0 and are raised
  // to 1.
  return std::max(1, TruncateToInt(std::round(bytes_per_second / 1048576.0)));
}

int EngineCallbacks::LocalCheckRestSeconds(double done) {
  // Takes the whole check as 600 seconds, so a quarter done leaves 0.75 * 60 * 10 = 450.
  return TruncateToInt((1 - done) * 60 * 10);
}

void EngineCallbacks::OnProgress(std::string_view json) {
  ferrow::ProgressReport report;
  if (!ferrow::ParseProgressReport(json, &report)) {
    const std::string text(json);
    WORKER_LOG("[FerrowDownloadCallback] onProgress cJSON_Parse failed: ");
    WORKER_LOG(text);
    WriteLine(stderr, "[FerrowDownloadCallback] onProgress cJSON_Parse failed: " + text);
    std::u16string message = base::UTF8ToUTF16("onProgress cJSON_Parse error: " + text);
    state_.Report([&](SendMsgToServerDelegate& reporter) {
      reporter.SendOutput(IPC::kOutputParseError, message);
    });
    return;
  }
  const float p = static_cast<float>(report.progress);
  // A negative speed is nonsense, and speed -1 means "checking local files"
  // to the launcher.
  int speed_mb = SpeedMb(report.speed);

  float last = last_logged_progress_.load();
  // Compared with the last logged value, not the last report, so small steps add up: after 0.50,
  // 0.51 is skipped and 0.53 is logged. A fall counts as well as a rise.
  if (p == 0 || std::fabs(p - last) > kProgressLogStep) {
    last_logged_progress_.store(p);
    WORKER_LOG("download progress: " << p << " speed: " << speed_mb
                                     << "MB/s bytes: " << report.bytes << " size: " << report.size);
  }

  const float cap = SpeedCap(speed_mb);
  if (speed_mb > cap)
    speed_mb = TruncateToInt(cap);
  std::optional<double> seconds_left;
  {
    // The clock is read under the lock too, so samples reach the estimator in the order they were
    // timed.
    std::lock_guard<std::mutex> lock(estimator_mutex_);
    seconds_left = estimator_.Update(clock_(), report.bytes, report.size);
  }
  const float rest = static_cast<float>(seconds_left.value_or(0));

  std::ostringstream line;
  line << "progress:" << p << " speed:" << speed_mb << "MB/s restTime:" << rest
       << " cost:" << report.cost << " bytes:" << report.bytes << " size:" << report.size;
  WriteLine(stdout, line.str());

  IPC::DownloadProgress progress;
  progress.speed_mb = speed_mb;
  progress.progress = p;
  progress.rest_seconds = rest;
  progress.bytes_done = report.bytes;
  progress.total_bytes = report.size;
  state_.Report([&](SendMsgToServerDelegate& reporter) { reporter.SendProgress(progress); });
}

void EngineCallbacks::OnFinish(std::string_view json) {
  const std::string text(json);
  // Logged before parsing, so unreadable text is kept too.
  WORKER_LOG(text);
  ferrow::FinishReport report;
  if (!ferrow::ParseFinishReport(json, &report)) {
    WriteLine(stderr, "[FerrowDownloadCallback] onFinish cJSON_Parse failed: " + text);
    std::u16string message = base::UTF8ToUTF16("onFinish cJSON_Parse error: " + text);
    state_.Report([&](SendMsgToServerDelegate& reporter) {
      reporter.SendOutput(IPC::kOutputParseError, message);
    });
    return;
  }
  const std::u16string filepath16 = base::UTF8ToUTF16(report.filepath);
  const std::u16string error16 = base::UTF8ToUTF16(report.error);

  // Phase markers return here, so size and bytes in the same report are not taken for local-check
  // progress.
  if (report.filepath == kLocalCheckMarker || report.filepath == kRequestStartMarker) {
    WriteLine(stdout, "[FerrowDownloadCallback] onFinish: " + report.filepath);
    state_.Report([&](SendMsgToServerDelegate& reporter) {
      reporter.SendOutput(IPC::kOutputPhase, filepath16);
    });
    return;
  }

  // Both values must be present for the division. There is no return: the report goes on to the
  // checks below and may also send a finish message for its file.
  if (report.via == "disk" && report.has_size && report.has_bytes) {
    const double done = static_cast<double>(report.bytes) / static_cast<double>(report.size);
    const int rest = LocalCheckRestSeconds(done);
    std::ostringstream line;
    line << "local file check progress:" << done << "  restTime:" << rest
         << " bytes:" << report.bytes << " size:" << report.size << "\n";
    WriteLine(stdout, line.str());
    IPC::DownloadProgress progress;
    progress.speed_mb = IPC::DownloadProgress::kLocalCheck;
    progress.progress = static_cast<float>(done);
    progress.rest_seconds = static_cast<float>(rest);
    progress.bytes_done = report.bytes;
    progress.total_bytes = report.size;
    state_.Report([&](SendMsgToServerDelegate& reporter) { reporter.SendProgress(progress); });
  }

  if (report.filepath == kEndMarker) {
    // `finished` wins over an error text. With neither, nothing is sent and the finished flag
    // stays as it was.
    if (report.finished) {
      WriteLine(stdout, "[FerrowDownloadCallback] onAllFinish ");
      // Set before sending, so the flag already holds when the message goes out, and set even when
      // there is no reporter.
      state_.MarkFinished();
      state_.Report([&](SendMsgToServerDelegate& reporter) {
        reporter.SendFinish(IPC::kFinishJobSucceeded, std::u16string());
      });
    } else if (!report.error.empty()) {
      WriteLine(stderr, "[FerrowDownloadCallback] Failed needTaskNum:" +
                            std::to_string(state_.task_count()) +
                            " failed jsondata: " + report.error);
      state_.MarkFinished();
      state_.Report([&](SendMsgToServerDelegate& reporter) {
        reporter.SendFinish(IPC::kFinishJobFailed, error16);
      });
    }
    return;
  }

  if (!report.error.empty()) {
    WriteLine(stderr, "[FerrowDownloadCallback] onFinish Error: " + report.error +
                          "  file:" + report.filepath);
    state_.Report([&](SendMsgToServerDelegate& reporter) {
      reporter.SendFinish(IPC::kFinishFileFailed, error16);
    });
    return;
  }
  WriteLine(stdout, "[FerrowDownloadCallback] onFinish: " + report.filepath);
  // Names starting with two underscores are traced but not sent as files, nor is an empty name, as
  // in a local-check report without a file.
  if (!report.filepath.empty() && report.filepath.compare(0, 2, "__") != 0) {
    state_.Report([&](SendMsgToServerDelegate& reporter) {
      reporter.SendFinish(IPC::kFinishFileDone, filepath16);
    });
  }
}

extern "C" void QvFerrowOnProgress(const char* json) {
  // A string_view must not be built from a null pointer, so null is passed on as empty text.
  EngineCallbacks::ForProcess().OnProgress(json ? std::string_view(json) : std::string_view());
}

extern "C" void QvFerrowOnFinish(const char* json) {
  EngineCallbacks::ForProcess().OnFinish(json ? std::string_view(json) : std::string_view());
}
