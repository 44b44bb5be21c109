#include "launcher/ui/quiet_progress_printer.h"

#include <utility>

#include "platform/current_process.h"

namespace {

constexpr std::chrono::seconds kLinePace(1);

// One line: line breaks become spaces, blanks at the ends go.
std::string OneLine(const std::string& text) {
  std::string line = text;
  for (char& c : line) {
    if (c == '\n' || c == '\r' || c == '\t')
      c = ' ';
  }
  const size_t first = line.find_first_not_of(' ');
  if (first == std::string::npos)
    return std::string();
  return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

// What the text is about: its leading Chinese words ("解压：" of
// "解压：data/a.pak"), or for other texts the words before the first
// number or blank.
std::string KindOf(const std::string& text) {
  size_t end = 0;
  while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x80)
    ++end;
  if (end > 0)
    return text.substr(0, end);
  return text.substr(0, text.find_first_of(" 0123456789"));
}

}  // namespace

QuietProgressPrinter::QuietProgressPrinter(FILE* out)
    : QuietProgressPrinter(out, platform::IsTerminal(out)) {}

QuietProgressPrinter::QuietProgressPrinter(FILE* out, bool terminal, Clock clock)
    : out_(out), terminal_(terminal), clock_(std::move(clock)) {}

void QuietProgressPrinter::Print(const std::string& raw_text) {
  if (!raw_text.empty() && raw_text.back() == '\n')
    return;
  const std::string text = OneLine(raw_text);
  if (text == last_)
    return;
  last_ = text;
  if (text.empty())
    return;
  if (terminal_) {
    // Back to the start of the line and clear it.
    std::fprintf(out_, "\r\033[K%s", text.c_str());
    std::fflush(out_);
    line_open_ = true;
    return;
  }
  const std::string kind = KindOf(text);
  if (kind == last_kind_ && clock_() - last_written_at_ < kLinePace) {
    held_ = text;
    return;
  }
  Write(text);
}

void QuietProgressPrinter::Write(std::string text) {
  held_.clear();
  last_kind_ = KindOf(text);
  last_written_at_ = clock_();
  std::fprintf(out_, "%s\n", text.c_str());
  std::fflush(out_);
}

void QuietProgressPrinter::Finish() {
  if (!held_.empty())
    Write(held_);
  if (!line_open_)
    return;
  std::fputc('\n', out_);
  std::fflush(out_);
  line_open_ = false;
}

void QuietProgressPrinter::Say(const std::string& line) {
  Finish();
  std::fprintf(out_, "%s\n", line.c_str());
  std::fflush(out_);
}
