// Small helpers shared by tests: the process command line as a test wants it,
// gzip bodies for readers of compressed server files, whole files and trees
// read back, data that trips bzip2 block finders, tools run to their end, a
// loop run until something holds, and telemetry kept away from real servers.
#ifndef TESTS_SUPPORT_TEST_UTIL_H_
#define TESTS_SUPPORT_TEST_UTIL_H_

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace base {
class MessageLoop;
}
namespace qv_post_log {
class TelemetrySender;
}

namespace qv_test {

// `size` bytes drawn from `alphabet` (every byte value when empty) in an
// order bzip2 can hardly shrink; the same `seed` gives the same bytes.
std::string NoiseBytes(size_t size, uint32_t seed, const std::string& alphabet = "");

// The byte values whose use makes a bzip2 block's symbol map spell the block
// magic: bzip2 writes one 16-bit map per group of 16 byte values in use, so
// with every group in use and groups 13, 14 and 15 (bytes 0xD0..0xFF) used
// as 0x3141, 0x5926 and 0x5359, a block of noise over these bytes holds a
// false block magic 329 bits after its real one.
std::string Bz2FalseMagicAlphabet();

// A bzip2 stream of `data` at block size `level`, made by libbzip2 itself.
std::string Bz2Compress(const std::string& data, int level = 9);

// Replaces the process command line with "launcher" plus `switches`.
void SetProcessSwitches(std::vector<std::string> switches);

// `text` as one complete gzip stream.
std::string Gzip(const std::string& text);

// The bytes of `path`; empty when it cannot be read.
std::string ReadTestFile(const std::filesystem::path& path);

// Every regular file below `dir`: its '/'-separated relative path and bytes.
std::map<std::string, std::string> ReadTree(const std::filesystem::path& dir);

// Runs `argv` (the program's absolute path first) to its end; true when it
// exited with 0 within two minutes.
bool RunTool(const std::vector<std::string>& argv);

// Runs `loop` (the current thread's) in slices of `slice` until `done`
// holds or `limit` has passed, calling `between` after every slice. Returns
// `done`.
bool RunLoopUntil(base::MessageLoop* loop,
                  const std::function<bool()>& done,
                  std::chrono::milliseconds limit,
                  std::chrono::milliseconds slice = std::chrono::milliseconds(20),
                  const std::function<void()>& between = nullptr);

// Runs `loop` for `time`.
void RunLoopFor(base::MessageLoop* loop, std::chrono::milliseconds time);

// Sets the environment variable `name` to `value` while it lives, then puts
// back what was there (or removes it).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv();

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// While it lives, the telemetry of this process goes to `endpoint` (by
// default a port nothing listens on) and no log file is switched to. The
// destructor waits for events still in flight.
class ScopedTestTelemetry {
 public:
  explicit ScopedTestTelemetry(const std::string& endpoint = "http://127.0.0.1:1/telemetry");
  ScopedTestTelemetry(const ScopedTestTelemetry&) = delete;
  ScopedTestTelemetry& operator=(const ScopedTestTelemetry&) = delete;
  ~ScopedTestTelemetry();

 private:
  std::unique_ptr<qv_post_log::TelemetrySender> sender_;
};

}  // namespace qv_test

#endif  // TESTS_SUPPORT_TEST_UTIL_H_
