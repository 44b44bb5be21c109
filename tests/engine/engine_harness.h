// Drives the download engine the way the worker does, but from a test: a
// private launcher directory holding a copy of ferrow_cli (so the engine's
// "temp_download" is the test's own), content and game directories, command
// files built with cJSON, and the engine's reports read back as JSON.
//
// Thread: the test's main thread.
#ifndef TESTS_ENGINE_ENGINE_HARNESS_H_
#define TESTS_ENGINE_ENGINE_HARNESS_H_

#include <cjson/cJSON.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/support/local_http_server.h"

namespace qv_test {

struct JsonDeleter {
  void operator()(cJSON* json) const { cJSON_Delete(json); }
};
using Json = std::shared_ptr<cJSON>;

// One line of ferrow_cli's output.
struct Report {
  long long ms = 0;
  char kind = 0;          // 'P' progress, 'F' finish, 'C' a scheduled command returned
  Json json;              // P and F
  long long call_us = 0;  // C
  std::string method;     // C

  std::string String(const char* key) const;
  double Number(const char* key) const;  // NaN when absent
  bool Has(const char* key) const;
};

struct RunResult {
  int exit_code = -1;
  bool timed_out = false;
  std::vector<Report> reports;
  std::string output;

  std::vector<const Report*> Finishes() const;
  // on_finish reports of one file (not markers, not local-check progress).
  std::vector<const Report*> FinishesOf(const std::string& file_path) const;
  std::vector<const Report*> Progress() const;
  const Report* End() const;
  long long MsOf(const std::string& marker) const;  // -1 when absent
};

struct ContentFile {
  std::string name;
  std::string data;
  std::string md5;
};

class EngineHarness {
 public:
  EngineHarness();
  EngineHarness(const EngineHarness&) = delete;
  EngineHarness& operator=(const EngineHarness&) = delete;
  ~EngineHarness();

  const std::filesystem::path& base() const { return dir_.path(); }
  std::filesystem::path launcher_dir() const { return base() / "launcher"; }
  std::filesystem::path content_dir() const { return base() / "content"; }
  std::filesystem::path game_dir() const { return base() / "game"; }
  std::filesystem::path temp_download_dir() const { return launcher_dir() / "temp_download"; }

  // Puts a launcher directory (with ferrow_cli) at `dir` instead.
  void SetLauncherDir(const std::filesystem::path& dir);
  // Runs ferrow_cli under `program` (strace and its arguments) from now on.
  void SetWrapper(std::vector<std::string> program) { wrapper_ = std::move(program); }

  // Writes `size` pseudo-random bytes to content_dir()/name.
  ContentFile AddContent(const std::string& name, size_t size, unsigned seed);

  // Command files (written below base()).
  std::string WriteCommand(const std::string& name, cJSON* command);  // takes `command`
  std::string DownloadCommand(const std::string& root_url,
                              cJSON* entries,
                              const std::string& extra_json = "{}");
  std::string SpeedLimitCommand(int64_t bytes_per_second);
  std::string StopCommand(const char* method);

  // Runs ferrow_cli with `args` (command files, options) and waits.
  RunResult Run(const std::vector<std::string>& args,
                std::chrono::seconds timeout = std::chrono::seconds(60));
  // Starts it without waiting; its output goes to `output_file`.
  platform::Process Start(const std::vector<std::string>& args,
                          const std::filesystem::path& output_file);

  static RunResult Parse(const std::string& output);
  // Files below `dir` (relative paths), sorted.
  static std::vector<std::string> ListFiles(const std::filesystem::path& dir);
  static std::string ReadFile(const std::filesystem::path& path);
  static std::string Md5OfFile(const std::filesystem::path& path);

 private:
  ScopedTempDir dir_;
  std::filesystem::path launcher_dir_;
  std::vector<std::string> wrapper_;
  int command_count_ = 0;
};

std::string Md5Hex(const std::string& data);

// A file entry and a part entry as the worker writes them.
cJSON* FileEntry(const std::string& target_url,
                 const std::string& file_path,
                 int64_t size,
                 const std::string& md5);
cJSON* PartEntry(const std::string& target_url,
                 const std::string& file_path,
                 int64_t first,
                 int64_t last,
                 const std::string& md5);

// tools/servers/misbehaving_server.py, started and stopped with the object.
class MisbehavingServer {
 public:
  explicit MisbehavingServer(std::filesystem::path root, std::filesystem::path log);
  MisbehavingServer(const MisbehavingServer&) = delete;
  MisbehavingServer& operator=(const MisbehavingServer&) = delete;
  ~MisbehavingServer();

  bool Start();
  std::string Url() const;
  // The request log, one parsed JSON object per request.
  std::vector<Json> Requests() const;

 private:
  std::filesystem::path root_;
  std::filesystem::path log_;
  std::filesystem::path port_file_;
  platform::Process process_;
  int port_ = 0;
};

}  // namespace qv_test

#endif  // TESTS_ENGINE_ENGINE_HARNESS_H_
