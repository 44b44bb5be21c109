/*
 * Launches a recording server as a child process and exchanges files with it through one temporary
 * directory. The server's port is read from "port", SetReply() writes the wanted answer to
 * "reply", and Requests() parses the .json records afresh on each call, following them to separate
 * files for bodies and parts. port_ doubles as the started flag: it stays 0 when construction
 * fails and returns to 0 in Stop(). Records stay readable after Stop(), until the destructor
 * removes the directory.
 */
#include "tests/support/report_sink.h"

#include <cjson/cJSON.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

namespace qv_test {

namespace fs = std::filesystem;

namespace {

constexpr char kPython[] = "/usr/bin/python3";

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes a ".part" file beside the target and renames it into place, so a reader finds the old
// text or the new one but not half of it. The unnamed stream is closed at the end of its
// statement, before the rename.
void WriteWhole(const fs::path& path, const std::string& text) {
  fs::path part = path;
  part += ".part";
  std::ofstream(part, std::ios::binary | std::ios::trunc) << text;
  fs::rename(part, path);
}

// A missing member comes back as null, which cJSON_IsString rejects, so absent and non-string
// members both give "".
std::string StringMember(const cJSON* object, const char* name) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
  return cJSON_IsString(item) ? item->valuestring : "";
}

}  // namespace

std::string ReportSink::Request::Field(const std::string& name) const {
  for (const Part& part : parts) {
    if (part.name == name)
      return part.content;
  }
  return {};
}

std::vector<ReportSink::Part> ReportSink::Request::Attachments() const {
  std::vector<Part> attachments;
  for (const Part& part : parts) {
    if (part.name == "attachment")
      attachments.push_back(part);
  }
  return attachments;
}

// Waits up to 20 seconds for the port file. Each failure simply returns with port_ still 0, which
// started() reports.
ReportSink::ReportSink(std::optional<Tls> tls) : tls_(tls.has_value()) {
  char pattern[] = "/tmp/qv_report_sink_XXXXXX";
  if (!mkdtemp(pattern))
    return;
  dir_ = pattern;
  std::vector<std::string> argv = {kPython,
                                   std::string(QV_SOURCE_DIR) + "/tools/servers/report_sink.py",
                                   "--record-dir", dir_.string()};
  if (tls)
    argv.insert(argv.end(), {"--cert", tls->cert.string(), "--key", tls->key.string()});
  server_ = platform::LaunchProcess(argv, platform::LaunchOptions());
  if (!server_.IsValid())
    return;
  base::TimeTicks deadline = base::NowTicks() + base::TimeDelta(20000);
  while (base::NowTicks() < deadline) {
    std::error_code error;
    if (fs::exists(dir_ / "port", error)) {
      port_ = std::atoi(ReadWhole(dir_ / "port").c_str());
      return;
    }
    int exit_code = 0;
    if (server_.GetTerminationStatus(&exit_code) != platform::TerminationStatus::kStillRunning)
      return;
    std::this_thread::sleep_for(base::TimeDelta(20));
  }
}

ReportSink::~ReportSink() {
  Stop();
  if (!dir_.empty()) {
    std::error_code error;
    fs::remove_all(dir_, error);
  }
}

std::string ReportSink::host() const {
  return "127.0.0.1:" + std::to_string(port_);
}

std::string ReportSink::Url(const std::string& path) const {
  return std::string(tls_ ? "https" : "http") + "://" + host() + path;
}

// Each call replaces the whole reply, so arguments left out go back to their defaults:
// SetReply(200) after a hanging redirect also clears the hang and the location.
void ReportSink::SetReply(int status,
                          const std::string& body,
                          bool hang,
                          const std::string& location) {
  cJSON* reply = cJSON_CreateObject();
  cJSON_AddNumberToObject(reply, "status", status);
  cJSON_AddStringToObject(reply, "body", body.c_str());
  cJSON_AddBoolToObject(reply, "hang", hang);
  cJSON_AddStringToObject(reply, "location", location.c_str());
  char* text = cJSON_PrintUnformatted(reply);
  WriteWhole(dir_ / "reply", text);
  cJSON_free(text);
  cJSON_Delete(reply);
}

// Terminates the process only if it still runs, so the destructor can call this again after a test
// did. Url() gives port 0 from then on.
void ReportSink::Stop() {
  if (server_.IsValid() && server_.Pid() > 0) {
    int exit_code = 0;
    if (server_.GetTerminationStatus(&exit_code) == platform::TerminationStatus::kStillRunning)
      server_.Terminate(1, /*wait=*/true);
  }
  port_ = 0;
}

size_t ReportSink::CountRecords() const {
  size_t count = 0;
  std::error_code error;
  for (fs::directory_iterator it(dir_, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() == ".json")
      ++count;
  }
  return count;
}

// Counts before looking at the clock, so records already present satisfy even a zero timeout.
bool ReportSink::WaitForRequests(size_t count, base::TimeDelta timeout) const {
  base::TimeTicks deadline = base::NowTicks() + timeout;
  while (CountRecords() < count) {
    if (base::NowTicks() >= deadline)
      return false;
    std::this_thread::sleep_for(base::TimeDelta(20));
  }
  return true;
}

std::vector<ReportSink::Request> ReportSink::Requests() const {
  std::vector<fs::path> records;
  std::error_code error;
  for (fs::directory_iterator it(dir_, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() == ".json")
      records.push_back(it->path());
  }
  // Directory order is unspecified, so the file names decide the order of the result. They compare
  // as text: "10.json" would come before "9.json".
  std::sort(records.begin(), records.end());

  std::vector<Request> requests;
  for (const fs::path& record : records) {
    cJSON* json = cJSON_Parse(ReadWhole(record).c_str());
    // An unparsable record is skipped, so the result can be shorter than the count
    // WaitForRequests() saw.
    if (!json)
      continue;
    Request request;
    request.method = StringMember(json, "method");
    request.path = StringMember(json, "path");
    const cJSON* client_port = cJSON_GetObjectItemCaseSensitive(json, "client_port");
    request.client_port = cJSON_IsNumber(client_port) ? client_port->valueint : 0;
    const cJSON* header = nullptr;
    // The macro walks an object's members as well as an array's, with the header name in
    // header->string; a missing "headers" gives no rounds.
    cJSON_ArrayForEach(header, cJSON_GetObjectItemCaseSensitive(json, "headers")) {
      if (cJSON_IsString(header))
        request.headers[header->string] = header->valuestring;
    }
    request.body = ReadWhole(StringMember(json, "body_file"));
    const cJSON* multipart = cJSON_GetObjectItemCaseSensitive(json, "multipart");
    if (cJSON_IsObject(multipart)) {
      request.multipart = true;
      request.well_formed =
          cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(multipart, "well_formed"));
      const cJSON* part = nullptr;
      cJSON_ArrayForEach(part, cJSON_GetObjectItemCaseSensitive(multipart, "parts")) {
        Part recorded;
        recorded.name = StringMember(part, "name");
        const cJSON* filename = cJSON_GetObjectItemCaseSensitive(part, "filename");
        // Left unset when the record has no file name, so tests can tell that from an empty name.
        if (cJSON_IsString(filename))
          recorded.filename = filename->valuestring;
        recorded.content = ReadWhole(StringMember(part, "file"));
        request.parts.push_back(std::move(recorded));
      }
    }
    // The request holds its own copies of the strings, so the tree can go.
    cJSON_Delete(json);
    requests.push_back(std::move(request));
  }
  return requests;
}

}  // namespace qv_test
