/*
 * Rewrites a status line in place with a carriage return when standard error is a terminal, and
 * otherwise prints updates as whole lines at least three seconds apart. FormatBytes supplies
 * readable sizes for such texts.
 */
#include "tools/qvpublish/progress_line.h"

#include <cstdio>

#include "platform/current_process.h"

namespace qvpublish {

namespace {

constexpr std::chrono::seconds kLogInterval{3};

}  // namespace

ProgressLine::ProgressLine() : terminal_(platform::IsTerminal(stderr)) {}

void ProgressLine::Update(const std::string& text) {
  if (terminal_) {
    std::fprintf(stderr, "\r%s", text.c_str());
    // A shorter text would leave the tail of the longer one on screen, so it is padded: after 20
    // characters, a text of 15 is followed by 5 spaces.
    if (text.size() < last_width_)
      std::fprintf(stderr, "%*s", static_cast<int>(last_width_ - text.size()), "");
    last_width_ = text.size();
    std::fflush(stderr);
    return;
  }
  auto now = std::chrono::steady_clock::now();
  if (now - last_line_ < kLogInterval)
    return;
  last_line_ = now;
  std::fprintf(stderr, "%s\n", text.c_str());
}

void ProgressLine::Finish(const std::string& text) {
  if (terminal_) {
    Update(text);
    std::fputc('\n', stderr);
    last_width_ = 0;
  } else {
    // Written without the interval check, so the final state reaches the log even right after an
    // update.
    std::fprintf(stderr, "%s\n", text.c_str());
  }
}

std::string FormatBytes(int64_t bytes) {
  char text[32];
  if (bytes < 1024 * 1024)
    std::snprintf(text, sizeof(text), "%.1f KiB", bytes / 1024.0);
  else if (bytes < 1024LL * 1024 * 1024)
    std::snprintf(text, sizeof(text), "%.1f MiB", bytes / (1024.0 * 1024));
  else
    std::snprintf(text, sizeof(text), "%.2f GiB", bytes / (1024.0 * 1024 * 1024));
  return text;
}

}  // namespace qvpublish
