/*
 * Collects the report in memory as CR LF lines, then sends the whole text to the console first and
 * to the log second.
 */
#include "networkcheck/output_buffer.h"

#include <cstdio>

#include "platform/file.h"
#include "platform/paths.h"

namespace networkcheck {

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

}  // namespace

void OutputBuffer::AppendLine(std::string_view line) {
  text_.append(line);
  text_.append("\r\n");
}

bool OutputBuffer::Flush(const std::filesystem::path& log_path) const {
  std::fwrite(text_.data(), 1, text_.size(), stdout);
  std::fflush(stdout);
  platform::File log(log_path,
                     platform::File::kWrite | platform::File::kCreate | platform::File::kTruncate);
  if (!log.IsValid())
    return false;
  // The array is four bytes with its closing NUL, so minus one writes just the three mark bytes.
  bool ok = log.WriteAll(kByteOrderMark, sizeof(kByteOrderMark) - 1) &&
            log.WriteAll(text_.data(), text_.size());
  // Close stands first so that it runs even after a failed write.
  ok = log.Close() && ok;
  return ok;
}

std::filesystem::path NetworkCheckLogPath() {
  return platform::GetExecutableDir() / "network_check.log";
}

}  // namespace networkcheck
