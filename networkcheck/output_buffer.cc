#include "networkcheck/output_buffer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/paths.h"

namespace networkcheck {

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return false;
    data.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

}  // namespace

void OutputBuffer::AppendLine(std::string_view line) {
  text_.append(line);
  text_.append("\r\n");
}

bool OutputBuffer::Flush(const std::filesystem::path& log_path) const {
  WriteAll(STDOUT_FILENO, text_);
  int fd = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    return false;
  bool ok = WriteAll(fd, kByteOrderMark) && WriteAll(fd, text_);
  ok = ::close(fd) == 0 && ok;
  return ok;
}

std::filesystem::path NetworkCheckLogPath() {
  return platform::GetExecutableDir() / "network_check.log";
}

}  // namespace networkcheck
