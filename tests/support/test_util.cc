/*
 * Compresses data, makes repeatable noise, reads files back, and drives child processes and
 * message loops for tests. Both compressors size their output for the worst case up front, make
 * one library call and trim the buffer to what was written. The loop helpers post a quit task
 * before they enter the loop, which is what hands control back to the test. The two scoped classes
 * change process-wide state when built and restore or clear it when destroyed.
 */
#include "tests/support/test_util.h"

#include <bzlib.h>
#include <stdlib.h>
#include <zlib.h>

#include <fstream>
#include <sstream>

#include "base/command_line.h"
#include "base/message_loop.h"
#include "platform/process.h"
#include "qv_post_log/telemetry_sender.h"

namespace qv_test {

void SetProcessSwitches(std::vector<std::string> switches) {
  base::CommandLine::Reset();
  switches.insert(switches.begin(), "launcher");
  // Filled only after the insert above, which moves the strings and would leave earlier pointers
  // dangling.
  std::vector<const char*> argv;
  for (const std::string& s : switches)
    argv.push_back(s.c_str());
  base::CommandLine::Init(static_cast<int>(argv.size()), argv.data());
}

std::string Gzip(const std::string& text) {
  z_stream stream{};
  // Window bits 15 plus 16 make zlib write a gzip header and trailer instead of its own.
  deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, text.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  // One Z_FINISH call is enough because the buffer holds the whole stream; total_out is then its
  // real length.
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::string NoiseBytes(size_t size, uint32_t seed, const std::string& alphabet) {
  std::string out(size, '\0');
  for (char& c : out) {
    seed = seed * 1103515245 + 12345;
    // The low bits of this generator repeat after a few steps, so they are dropped. Seed 0 steps
    // to 12345, and 12345 >> 8 gives 48.
    const uint32_t pick = seed >> 8;
    c = static_cast<char>(alphabet.empty() ? pick & 0xFF : alphabet[pick % alphabet.size()]);
  }
  return out;
}

std::string Bz2Compress(const std::string& data, int level) {
  // Capacity going in, compressed length coming out: 100000 bytes of data get 102024 bytes of
  // room.
  unsigned size = static_cast<unsigned>(data.size() + data.size() / 100 + 1024);
  std::string out(size, '\0');
  // The bound above always suffices; an empty result fails the caller.
  if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(data.data()),
                               static_cast<unsigned>(data.size()), level, 0, 0) != BZ_OK)
    size = 0;
  out.resize(size);
  return out;
}

std::string Bz2FalseMagicAlphabet() {
  std::string out;
  for (int b = 0; b < 0xD0; ++b)
    out.push_back(static_cast<char>(b));
  const uint16_t maps[] = {0x3141, 0x5926, 0x5359};
  for (int group = 0; group < 3; ++group) {
    for (int j = 0; j < 16; ++j) {
      // The highest bit stands for the group's first byte value: 0x3141 has bits 2, 3, 7, 9 and 15
      // set from the top, which adds 0xD2, 0xD3, 0xD7, 0xD9 and 0xDF.
      if (maps[group] & (0x8000 >> j))
        out.push_back(static_cast<char>(0xD0 + 16 * group + j));
    }
  }
  return out;
}

std::string ReadTestFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::map<std::string, std::string> ReadTree(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    // Directories get no entry, so two trees that differ only in empty directories compare equal.
    if (entry.is_regular_file())
      files[entry.path().lexically_relative(dir).generic_string()] = ReadTestFile(entry.path());
  }
  return files;
}

bool RunTool(const std::vector<std::string>& argv) {
  platform::Process process = platform::LaunchProcess(argv, {});
  int code = -1;
  return process.IsValid() && process.WaitForExitWithTimeout(base::TimeDelta(120000), &code) &&
         code == 0;
}

bool RunLoopUntil(base::MessageLoop* loop,
                  const std::function<bool()>& done,
                  std::chrono::milliseconds limit,
                  std::chrono::milliseconds slice,
                  const std::function<void()>& between) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The deadline is checked only between slices, so the last one may overrun it: with a limit of
  // 100 ms and slices of 60, the loop runs for about 120. If the condition holds at once, the loop
  // is not entered.
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    loop->task_runner()->PostDelayedTask([] { base::MessageLoop::current()->Quit(); },
                                         base::TimeDelta(slice.count()));
    loop->Run();
    if (between)
      between();
  }
  return done();
}

void RunLoopFor(base::MessageLoop* loop, std::chrono::milliseconds time) {
  loop->task_runner()->PostDelayedTask([] { base::MessageLoop::current()->Quit(); },
                                       base::TimeDelta(time.count()));
  loop->Run();
}

// Keeps the name as a bare pointer, so it must outlive this object. The old value is copied before
// setenv() can invalidate it; no value means the variable was unset, which differs from set but
// empty.
ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
  if (const char* old = std::getenv(name))
    old_ = old;
  setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (old_)
    setenv(name_, old_->c_str(), 1);
  else
    unsetenv(name_);
}

ScopedTestTelemetry::ScopedTestTelemetry(const std::string& endpoint) {
  qv_post_log::TelemetrySender::Options options;
  options.endpoint = endpoint;
  options.log_file = "";
  sender_ = std::make_unique<qv_post_log::TelemetrySender>(options);
  qv_post_log::TelemetrySender::SetDefaultForTesting(sender_.get());
}

ScopedTestTelemetry::~ScopedTestTelemetry() {
  // Waits while the sender is still installed and alive; the member itself is destroyed only after
  // this body has cleared the default pointer to it.
  qv_post_log::WaitForPendingTelemetry(base::TimeDelta(5000));
  qv_post_log::TelemetrySender::SetDefaultForTesting(nullptr);
}

}  // namespace qv_test
