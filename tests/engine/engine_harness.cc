/*
 * Drives ferrow_cli from tests and turns what it prints into data the tests can check. A test adds
 * random content, builds command files from cJSON trees and passes their paths to a run, which
 * writes the program's output to a file and parses it into reports. The queries on a run's result
 * then filter those reports by kind and file path. Command files and run outputs share one
 * counter, so their names do not collide within a harness. The server class runs a Python script
 * as a child process, learns its port from a file the script writes, and reads its requests back
 * from a log.
 */
#include "tests/engine/engine_harness.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "base/logging.h"

namespace qv_test {

namespace fs = std::filesystem;

namespace {

constexpr char kPython[] = "/usr/bin/python3";

// Takes ownership of the tree. A null from a failed parse gives an empty Json, which Parse tests
// for.
Json Wrap(cJSON* json) {
  return Json(json, JsonDeleter());
}

}  // namespace

// Writes the high four bits of each byte first and keeps leading zeros, so byte 0x0a becomes "0a"
// and an MD5 digest has 32 characters.
std::string Md5Hex(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 15]);
  }
  return hex;
}

// A missing key, a value that is not a string and a report without JSON all give "", so a caller
// that must tell an absent key from an empty text needs Has.
std::string Report::String(const char* key) const {
  const cJSON* item = json ? cJSON_GetObjectItemCaseSensitive(json.get(), key) : nullptr;
  return cJSON_IsString(item) ? item->valuestring : std::string();
}

// NaN, not 0, stands for a missing number: it compares unequal to everything and fails every
// ordering check, so a test cannot pass on a key that was not there.
double Report::Number(const char* key) const {
  const cJSON* item = json ? cJSON_GetObjectItemCaseSensitive(json.get(), key) : nullptr;
  return cJSON_IsNumber(item) ? item->valuedouble : std::nan("");
}

bool Report::Has(const char* key) const {
  return json && cJSON_GetObjectItemCaseSensitive(json.get(), key) != nullptr;
}

// The pointers lead into this result's reports vector, so they hold only while the result lives
// and the vector is unchanged.
std::vector<const Report*> RunResult::Finishes() const {
  std::vector<const Report*> result;
  for (const Report& report : reports) {
    if (report.kind == 'F')
      result.push_back(&report);
  }
  return result;
}

std::vector<const Report*> RunResult::FinishesOf(const std::string& file_path) const {
  std::vector<const Report*> result;
  for (const Report* report : Finishes()) {
    if (report->String("filepath") == file_path)
      result.push_back(report);
  }
  return result;
}

std::vector<const Report*> RunResult::Progress() const {
  std::vector<const Report*> result;
  for (const Report& report : reports) {
    if (report.kind == 'P')
      result.push_back(&report);
  }
  return result;
}

// Null when the job never reported its end, for example because it was stopped or killed first.
const Report* RunResult::End() const {
  auto ends = FinishesOf("__DOWNLOAD_END__");
  return ends.empty() ? nullptr : ends.back();
}

// Time of the first report of the marker, or -1 if there is none. Callers comparing times should
// rule out -1 first, as it sorts before every real time.
long long RunResult::MsOf(const std::string& marker) const {
  auto found = FinishesOf(marker);
  return found.empty() ? -1 : found.front()->ms;
}

EngineHarness::EngineHarness() {
  fs::create_directories(content_dir());
  SetLauncherDir(base() / "launcher");
}

EngineHarness::~EngineHarness() = default;

// Later runs start the copy in this directory, so call it before Start or Run. An existing copy is
// overwritten, which lets a directory be used again.
void EngineHarness::SetLauncherDir(const fs::path& dir) {
  launcher_dir_ = dir;
  fs::create_directories(dir);
  // A copy, not a link: the engine finds its launcher directory through
  // /proc/self/exe. The library is found through the build's run path.
  fs::copy_file(fs::path(QV_LAUNCHER_DIR) / "ferrow_cli", dir / "ferrow_cli",
                fs::copy_options::overwrite_existing);
}

// The same size and seed give the same bytes. Files that must differ in content need different
// seeds, since a shared seed makes the shorter file a prefix of the longer.
ContentFile EngineHarness::AddContent(const std::string& name, size_t size, unsigned seed) {
  ContentFile file;
  file.name = name;
  file.data.resize(size);
  std::mt19937 random(seed);
  for (char& c : file.data)
    c = static_cast<char>(random());
  file.md5 = Md5Hex(file.data);
  WriteTestFile(content_dir() / name, file.data);
  return file;
}

// Consumes the command: the tree is freed on return and only the file's path goes back. With the
// counter at 4, a "download" command becomes 5_download.json and a run after it writes run_6.out.
std::string EngineHarness::WriteCommand(const std::string& name, cJSON* command) {
  Json owned = Wrap(command);
  char* text = cJSON_PrintUnformatted(command);
  fs::path path = base() / (std::to_string(++command_count_) + "_" + name + ".json");
  WriteTestFile(path, text);
  cJSON_free(text);
  return path.string();
}

// Takes over the entries array, which is freed with the command, so each call needs a newly built
// array.
std::string EngineHarness::DownloadCommand(const std::string& root_url,
                                           cJSON* entries,
                                           const std::string& extra_json) {
  cJSON* command = cJSON_CreateObject();
  cJSON_AddStringToObject(command, "methodId", "download");
  cJSON_AddStringToObject(command, "projectid", "qv2");
  cJSON_AddStringToObject(command, "downloadid", "1702400000123");
  cJSON_AddStringToObject(command, "logopen", "false");
  cJSON_AddStringToObject(command, "threadnum", "4");
  cJSON_AddStringToObject(command, "type", "patch");
  cJSON_AddStringToObject(command, "rootpath", game_dir().c_str());
  cJSON_AddStringToObject(command, "rooturl", root_url.c_str());
  cJSON_AddStringToObject(command, "chf", "md5");
  cJSON_AddStringToObject(command, "retry_fast", "true");
  cJSON_AddNumberToObject(command, "pcdn", 1);
  cJSON_AddItemToObject(command, "downfile", entries);
  // Extra keys replace the defaults.
  cJSON* extra = cJSON_Parse(extra_json.c_str());
  CHECK(extra) << extra_json;
  // Only keys set above can be replaced; others are not added. Each item is duplicated because
  // extra still owns the original and is deleted after the loop.
  for (cJSON* item = extra->child; item; item = item->next)
    cJSON_ReplaceItemInObjectCaseSensitive(command, item->string, cJSON_Duplicate(item, true));
  cJSON_Delete(extra);
  return WriteCommand("download", command);
}

std::string EngineHarness::SpeedLimitCommand(int64_t bytes_per_second) {
  cJSON* command = cJSON_CreateObject();
  cJSON_AddStringToObject(command, "methodId", "downloadsetoptions");
  cJSON* options = cJSON_AddObjectToObject(command, "options");
  cJSON_AddNumberToObject(options, "netlimit", static_cast<double>(bytes_per_second));
  cJSON* append = cJSON_AddObjectToObject(command, "appendoptions");
  cJSON_AddNumberToObject(append, "netlimit", static_cast<double>(bytes_per_second));
  return WriteCommand("limit", command);
}

// The method also becomes part of the command file's name, so it must be usable as one.
std::string EngineHarness::StopCommand(const char* method) {
  cJSON* command = cJSON_CreateObject();
  cJSON_AddStringToObject(command, "methodId", method);
  return WriteCommand(method, command);
}

// The wrapper's words come first, so a tool such as strace gets ferrow_cli and its arguments as
// its own trailing arguments. With no wrapper, ferrow_cli is started directly.
platform::Process EngineHarness::Start(const std::vector<std::string>& args,
                                       const fs::path& output_file) {
  std::vector<std::string> argv = wrapper_;
  argv.push_back((launcher_dir_ / "ferrow_cli").string());
  argv.insert(argv.end(), args.begin(), args.end());
  platform::LaunchOptions options;
  options.stdout_file = output_file;
  options.current_directory = launcher_dir_;
  return platform::LaunchProcess(argv, options);
}

// On a timeout the process is terminated and the output so far is still parsed; the result then
// has exit code -1 and timed_out set.
RunResult EngineHarness::Run(const std::vector<std::string>& args, std::chrono::seconds timeout) {
  fs::path output = base() / ("run_" + std::to_string(++command_count_) + ".out");
  platform::Process process = Start(args, output);
  CHECK(process.IsValid()) << "cannot start ferrow_cli";
  int code = -1;
  bool ended = process.WaitForExitWithTimeout(timeout, &code);
  if (!ended)
    process.Terminate(1, true);
  RunResult result = Parse(ReadFile(output));
  result.exit_code = ended ? code : -1;
  result.timed_out = !ended;
  return result;
}

// Reads lines made of a time, a one-letter kind and the rest. "1500 C 420 downloadcancel" gives ms
// 1500, call_us 420 and that method; for other kinds the rest is JSON. It can be used on the
// output of a process that is still running.
RunResult EngineHarness::Parse(const std::string& output) {
  RunResult result;
  result.output = output;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Report report;
    std::string kind;
    // Other output mixed in, such as log lines, does not fit this shape and is skipped; it stays
    // in result.output.
    if (!(fields >> report.ms >> kind) || kind.size() != 1)
      continue;
    report.kind = kind[0];
    if (report.kind == 'C') {
      fields >> report.call_us >> report.method;
    } else {
      std::string rest;
      std::getline(fields, rest);
      report.json = Wrap(cJSON_Parse(rest.c_str()));
      // Also drops a last line whose JSON was only partly written when the file was read.
      if (!report.json)
        continue;
    }
    result.reports.push_back(std::move(report));
  }
  return result;
}

std::vector<std::string> EngineHarness::ListFiles(const fs::path& dir) {
  std::vector<std::string> files;
  std::error_code ec;
  // The error code keeps a missing directory, or one that vanishes during the walk, from throwing:
  // the list is then empty or ends early.
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file() || it->is_symlink())
      files.push_back(fs::relative(it->path(), dir).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A file that cannot be opened reads as "", the same as an empty one.
std::string EngineHarness::ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The marker can never equal a hex digest, so a missing file fails a comparison and differs from
// an empty file, which has a digest.
std::string EngineHarness::Md5OfFile(const fs::path& path) {
  if (!fs::exists(path))
    return "(missing)";
  return Md5Hex(ReadFile(path));
}

// The caller owns the entry until it is added to an array.
cJSON* FileEntry(const std::string& target_url,
                 const std::string& file_path,
                 int64_t size,
                 const std::string& md5) {
  cJSON* entry = cJSON_CreateObject();
  cJSON_AddStringToObject(entry, "targeturl", target_url.c_str());
  cJSON_AddStringToObject(entry, "filepath", file_path.c_str());
  cJSON_AddNumberToObject(entry, "size", static_cast<double>(size));
  cJSON_AddStringToObject(entry, "hash", md5.c_str());
  return entry;
}

// The range runs from first up to but not including last: 0 and 4096 name 4096 bytes. The hash
// covers that range alone, not the whole file.
cJSON* PartEntry(const std::string& target_url,
                 const std::string& file_path,
                 int64_t first,
                 int64_t last,
                 const std::string& md5) {
  cJSON* entry = cJSON_CreateObject();
  cJSON_AddStringToObject(entry, "targeturl", target_url.c_str());
  cJSON_AddStringToObject(entry, "filepath", file_path.c_str());
  cJSON_AddNumberToObject(entry, "first", static_cast<double>(first));
  cJSON_AddNumberToObject(entry, "last", static_cast<double>(last));
  cJSON_AddStringToObject(entry, "hash", md5.c_str());
  return entry;
}

MisbehavingServer::MisbehavingServer(fs::path root, fs::path log)
    : root_(std::move(root)), log_(std::move(log)) {}

MisbehavingServer::~MisbehavingServer() {
  if (process_.IsValid())
    process_.Terminate(0, true);
  // With an error code, removing a port file that was never written does not throw out of the
  // destructor.
  std::error_code ec;
  fs::remove(port_file_, ec);
}

bool MisbehavingServer::Start() {
  port_file_ = log_;
  // Appends to the name without a separator, so requests.log gives requests.log.port beside it.
  port_file_ += ".port";
  std::string script = std::string(QV_SOURCE_DIR) + "/tools/servers/misbehaving_server.py";
  process_ = platform::LaunchProcess({kPython, script, "--dir", root_.string(), "--port-file",
                                      port_file_.string(), "--log", log_.string(), "--owner-pid",
                                      std::to_string(getpid())},
                                     {});
  if (!process_.IsValid())
    return false;
  // Waits about 10 s at most, 1000 tries of 10 ms, and gives up sooner if the script has exited.
  for (int i = 0; i < 1000; ++i) {
    std::ifstream in(port_file_);
    if (in >> port_ && port_ > 0)
      return true;
    int code;
    if (process_.GetTerminationStatus(&code) != platform::TerminationStatus::kStillRunning)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::string MisbehavingServer::Url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

// Reads the whole log anew on each call, in the order it was written, so a count taken earlier
// serves as the index of the first later request.
std::vector<Json> MisbehavingServer::Requests() const {
  std::vector<Json> requests;
  std::istringstream in(EngineHarness::ReadFile(log_));
  std::string line;
  while (std::getline(in, line)) {
    if (cJSON* json = cJSON_Parse(line.c_str()))
      requests.push_back(Wrap(json));
  }
  return requests;
}

}  // namespace qv_test
