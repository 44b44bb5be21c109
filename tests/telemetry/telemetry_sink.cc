/*
 * Runs a Python script as a separate HTTP or HTTPS server and learns what it received from files
 * in a temporary directory. The constructor starts the script and waits until a "port" file
 * appears; only then does the URL have a usable port. After that the waiting methods poll the
 * directory and count files by extension, and the requests are parsed afresh from their JSON
 * records at each call. Stopping the server leaves the records readable, and destruction stops it
 * before deleting them.
 */
#include "tests/telemetry/telemetry_sink.h"

#include <cjson/cJSON.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

namespace qv_post_log {

namespace fs = std::filesystem;

namespace {

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A missing member and one that is not a string both come back as an empty string.
std::string StringMember(const cJSON* object, const char* name) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
  return cJSON_IsString(item) ? item->valuestring : "";
}

}  // namespace

// Any failure returns early and leaves port_ unset by this constructor; nothing is thrown for it
// here.
TelemetrySink::TelemetrySink(Mode mode, std::optional<Tls> tls) : tls_(tls.has_value()) {
  char pattern[] = "/tmp/qv_telemetry_sink_XXXXXX";
  if (!mkdtemp(pattern))
    return;
  dir_ = pattern;
  std::vector<std::string> argv = {QV_PYTHON3,     QV_TELEMETRY_SINK_SCRIPT,
                                   "--record-dir", dir_.string(),
                                   "--mode",       mode == Mode::kHang ? "hang" : "answer"};
  if (tls) {
    argv.insert(argv.end(), {"--cert", tls->cert.string(), "--key", tls->key.string()});
  }
  server_ = platform::LaunchProcess(argv, platform::LaunchOptions());
  if (!server_.IsValid())
    return;
  // The loop ends in one of three ways: the port file appears, the script has exited, or the time
  // is up. Watching the process spares the full wait when the script fails at once.
  base::TimeTicks deadline = base::NowTicks() + base::TimeDelta(20000);
  while (base::NowTicks() < deadline) {
    std::error_code ec;
    if (fs::exists(dir_ / "port", ec)) {
      port_ = std::atoi(ReadWhole(dir_ / "port").c_str());
      return;
    }
    int exit_code = 0;
    if (server_.GetTerminationStatus(&exit_code) != platform::TerminationStatus::kStillRunning)
      return;
    std::this_thread::sleep_for(base::TimeDelta(20));
  }
}

TelemetrySink::~TelemetrySink() {
  Stop();
  if (!dir_.empty()) {
    // The error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
}

// May be called more than once: a server that has already ended is left alone.
void TelemetrySink::Stop() {
  if (server_.IsValid() && server_.Pid() > 0) {
    int exit_code = 0;
    if (server_.GetTerminationStatus(&exit_code) == platform::TerminationStatus::kStillRunning)
      server_.Terminate(1, /*wait=*/true);
  }
}

std::string TelemetrySink::url() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) +
         "/telemetry";
}

size_t TelemetrySink::CountFiles(const std::string& extension) const {
  size_t count = 0;
  std::error_code ec;
  // Advancing with an error code avoids an exception; on an error the loop ends with the count
  // reached so far.
  for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == extension)
      ++count;
  }
  return count;
}

// Waits for at least `count` records. The files are counted before the clock is checked, so even a
// zero time-out gets one look.
bool TelemetrySink::WaitForRequests(size_t count, base::TimeDelta timeout) const {
  base::TimeTicks deadline = base::NowTicks() + timeout;
  while (CountFiles(".request") < count) {
    if (base::NowTicks() >= deadline)
      return false;
    std::this_thread::sleep_for(base::TimeDelta(10));
  }
  return true;
}

bool TelemetrySink::WaitForHeld(size_t count, base::TimeDelta timeout) const {
  base::TimeTicks deadline = base::NowTicks() + timeout;
  while (CountFiles(".held") < count) {
    if (base::NowTicks() >= deadline)
      return false;
    std::this_thread::sleep_for(base::TimeDelta(10));
  }
  return true;
}

std::vector<TelemetrySink::Request> TelemetrySink::Requests() const {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == ".request")
      files.push_back(it->path());
  }
  // Directory order is unspecified, so the file names decide the order of the result.
  std::sort(files.begin(), files.end());
  std::vector<Request> requests;
  for (const fs::path& file : files) {
    cJSON* record = cJSON_Parse(ReadWhole(file).c_str());
    // A record that doesn't parse is skipped, so the result can be shorter than the number of
    // files counted.
    if (!record)
      continue;
    Request request;
    request.method = StringMember(record, "method");
    request.path = StringMember(record, "path");
    request.body = StringMember(record, "body");
    const cJSON* headers = cJSON_GetObjectItemCaseSensitive(record, "headers");
    const cJSON* header = nullptr;
    cJSON_ArrayForEach(header, headers) {
      if (cJSON_IsString(header))
        request.headers[header->string] = header->valuestring;
    }
    // The request holds its own copies of the strings, so the tree can be freed here.
    cJSON_Delete(record);
    requests.push_back(std::move(request));
  }
  return requests;
}

}  // namespace qv_post_log
