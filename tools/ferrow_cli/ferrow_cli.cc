// ferrow_cli: runs download-engine commands from files through
// libFerrowSDK.so, as the worker would, and prints every engine report. Used
// by the engine tests, the benchmark and by hand.
//
//   ferrow_cli [options] COMMAND_FILE
//   ferrow_cli --help | --version
//     --at MS FILE       also run the command in FILE MS milliseconds after
//                        the start (cancel, speed limit); repeatable
//     --exit-at MS       end MS milliseconds after the start even without
//                        the end of the job
//     --fsize-limit N    limit the size of files this process writes (bytes)
//     --no-progress      do not print progress reports
//     --stats            print time, CPU time and peak memory at the end
//
// Output, one line each, MS = milliseconds since the start:
//   MS P {json}          on_progress
//   MS F {json}          on_finish
//   MS C US METHOD       a --at command returned after US microseconds
//   stats wall_s=... user_s=... sys_s=... maxrss_kb=...
// Exit code: 0 job finished, 1 job failed (or the command was unreadable or
// refused), 2 usage errors, 3 ended by --exit-at.
#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "base/program_usage.h"
#include "ferrow_sdk/ferrow_sdk.h"
#include "platform/current_process.h"

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point g_start;
std::mutex g_mutex;
std::condition_variable g_ended;
bool g_end_seen = false;
bool g_end_finished = false;
bool g_print_progress = true;

long long Millis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - g_start).count();
}

void Print(char kind, const char* json) {
  std::lock_guard<std::mutex> lock(g_mutex);
  printf("%lld %c %s\n", Millis(), kind, json);
  fflush(stdout);
}

void OnProgress(const char* json) {
  if (g_print_progress)
    Print('P', json);
}

void OnFinish(const char* json) {
  Print('F', json);
  if (strstr(json, "\"__DOWNLOAD_END__\"")) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_end_seen = true;
    g_end_finished = strstr(json, "\"finished\":true") != nullptr;
    g_ended.notify_all();
  }
}

bool ReadFile(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  std::ostringstream out;
  out << in.rdbuf();
  *text = out.str();
  return true;
}

std::string MethodOf(const std::string& text) {
  size_t at = text.find("\"methodId\"");
  if (at == std::string::npos)
    return "?";
  size_t open = text.find('"', text.find(':', at) + 1);
  size_t close = text.find('"', open + 1);
  return open == std::string::npos || close == std::string::npos
             ? "?"
             : text.substr(open + 1, close - open - 1);
}

struct Scheduled {
  long long at_ms;
  std::string text;
};

constexpr char kProgram[] = "ferrow_cli";
constexpr char kUsage[] =
    "usage: ferrow_cli [--at MS FILE]... [--exit-at MS] [--fsize-limit N]\n"
    "                  [--no-progress] [--stats] COMMAND_FILE\n"
    "       ferrow_cli --help | --version\n"
    "\n"
    "Runs a download-engine command (JSON) through libFerrowSDK.so, as the worker\n"
    "would, and prints every engine report as \"MS P|F {json}\".\n"
    "  --at MS FILE      also run the command in FILE MS milliseconds after the start\n"
    "  --exit-at MS      end MS milliseconds after the start, finished or not\n"
    "  --fsize-limit N   limit the size of files this process writes (bytes)\n"
    "  --no-progress     do not print progress reports\n"
    "  --stats           print time, CPU time and peak memory at the end\n"
    "Exit code 0 job finished, 1 job failed, 2 usage errors, 3 ended by --exit-at.\n";

constexpr int kExitFailed = 1;
constexpr int kExitEndedByExitAt = 3;

int Usage(const std::string& problem) {
  return base::UsageError(kProgram, problem, kUsage);
}

}  // namespace

int main(int argc, char** argv) {
  g_start = Clock::now();
  // A file-size limit must show up as a failed write, not end the process.
  platform::IgnoreFileSizeLimitSignal();
  std::vector<Scheduled> scheduled;
  long long exit_at = -1;
  bool stats = false;
  std::string command_file;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (base::UsageRequest request = base::UsageRequestOf(arg);
        request != base::UsageRequest::kNone) {
      return base::AnswerUsageRequest(request, kProgram, kUsage);
    } else if (arg == "--at" && i + 2 < argc) {
      Scheduled entry{std::atoll(argv[i + 1]), {}};
      if (!ReadFile(argv[i + 2], &entry.text)) {
        fprintf(stderr, "ferrow_cli: cannot read %s\n", argv[i + 2]);
        return kExitFailed;
      }
      scheduled.push_back(std::move(entry));
      i += 2;
    } else if (arg == "--exit-at" && i + 1 < argc) {
      exit_at = std::atoll(argv[++i]);
    } else if (arg == "--fsize-limit" && i + 1 < argc) {
      const char* error = nullptr;
      if (!platform::LimitWrittenFileSize(std::strtoull(argv[++i], nullptr, 10), &error)) {
        fprintf(stderr, "setrlimit: %s\n", error);
        return kExitFailed;
      }
    } else if (arg == "--no-progress") {
      g_print_progress = false;
    } else if (arg == "--stats") {
      stats = true;
    } else if (!arg.empty() && arg[0] != '-' && command_file.empty()) {
      command_file = arg;
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage("unknown switch or missing value: " + arg);
    } else {
      return Usage("one command file only");
    }
  }
  if (command_file.empty())
    return Usage("no command file");
  std::string command;
  if (!ReadFile(command_file, &command)) {
    fprintf(stderr, "ferrow_cli: cannot read %s\n", command_file.c_str());
    return kExitFailed;
  }

  setFerrowDownloadCallback(&OnProgress, &OnFinish);
  bool is_download = MethodOf(command) == "download";
  if (ferrowExtendFunc(command.c_str()) != 0) {
    fprintf(stderr, "ferrow_cli: the engine refused the command\n");
    return kExitFailed;
  }

  int code = 0;
  size_t next = 0;
  for (;;) {
    std::unique_lock<std::mutex> lock(g_mutex);
    if (is_download && g_end_seen) {
      code = g_end_finished ? 0 : 1;
      break;
    }
    long long now = Millis();
    if (next < scheduled.size() && scheduled[next].at_ms <= now) {
      lock.unlock();
      const std::string& text = scheduled[next++].text;
      auto before = Clock::now();
      ferrowExtendFunc(text.c_str());
      long long us =
          std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - before).count();
      std::lock_guard<std::mutex> print_lock(g_mutex);
      printf("%lld C %lld %s\n", Millis(), us, MethodOf(text).c_str());
      fflush(stdout);
      continue;
    }
    if (exit_at >= 0 && now >= exit_at) {
      code = kExitEndedByExitAt;
      break;
    }
    if (!is_download && next >= scheduled.size())
      break;
    long long wake = 1000;
    if (next < scheduled.size())
      wake = std::min(wake, scheduled[next].at_ms - now);
    if (exit_at >= 0)
      wake = std::min(wake, exit_at - now);
    g_ended.wait_for(lock, std::chrono::milliseconds(std::max(wake, 1LL)));
  }
  if (stats) {
    const platform::ResourceUsage usage = platform::GetResourceUsage();
    double wall = std::chrono::duration<double>(Clock::now() - g_start).count();
    printf("stats wall_s=%.3f user_s=%.3f sys_s=%.3f maxrss_kb=%ld\n", wall, usage.user_seconds,
           usage.system_seconds, usage.peak_resident_kb);
  }
  fflush(stdout);
  // The engine's threads may still run (after --exit-at); leave at once.
  platform::ExitImmediately(code);
}
