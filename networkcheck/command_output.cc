/*
 * Launches a program with its output sent to files in a fresh temporary directory, waits for it,
 * reads the files back and removes the directory. With files instead of pipes the child cannot
 * stall on a full pipe while this side only waits.
 */
#include "networkcheck/command_output.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/logging.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace networkcheck {

namespace {

constexpr size_t kMaxOutput = 4 << 20;

std::string ReadCapped(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text;
  // Reserves the full cap and then shrinks to the bytes read; a file that cannot be opened gives a
  // count of 0 and so an empty string.
  text.resize(kMaxOutput);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  return text;
}

}  // namespace

std::optional<CommandOutput> RunForOutput(const std::vector<std::string>& argv, int timeout_ms) {
  const std::filesystem::path dir = platform::CreateTemporaryDirectory("qvnetworkcheck");
  if (dir.empty()) {
    PLOG(ERROR) << "mkdtemp";
    return std::nullopt;
  }
  platform::LaunchOptions options;
  options.stdout_file = dir / "out";
  options.stderr_file = dir / "err";
  platform::Process process = platform::LaunchProcess(argv, options);
  std::optional<CommandOutput> result;
  if (process.IsValid()) {
    CommandOutput output;
    if (process.WaitForExitWithTimeout(base::TimeDelta(timeout_ms), &output.exit_code)) {
      output.out = ReadCapped(options.stdout_file);
      output.err = ReadCapped(options.stderr_file);
      result = std::move(output);
    } else {
      LOG(ERROR) << argv.front() << " did not answer within " << timeout_ms << " ms";
      // Waits for the end of the killed program, so that the directory is removed only afterwards.
      process.Terminate(1, /*wait=*/true);
    }
  }
  // The error_code overload keeps a failed removal from throwing; the result stands regardless.
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return result;
}

}  // namespace networkcheck
