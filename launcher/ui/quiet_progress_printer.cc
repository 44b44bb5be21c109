#include "launcher/ui/quiet_progress_printer.h"

#include <unistd.h>

QuietProgressPrinter::QuietProgressPrinter(FILE* out)
    : QuietProgressPrinter(out, isatty(fileno(out)) == 1) {}

namespace {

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

}  // namespace

void QuietProgressPrinter::Print(const std::string& raw_text) {
  const std::string text = OneLine(raw_text);
  if (text == last_)
    return;
  last_ = text;
  if (text.empty())
    return;
  if (terminal_) {
    // Back to the start of the line and clear it.
    std::fprintf(out_, "\r\033[K%s", text.c_str());
    line_open_ = true;
  } else {
    std::fprintf(out_, "%s\n", text.c_str());
  }
  std::fflush(out_);
}

void QuietProgressPrinter::Finish() {
  if (!line_open_)
    return;
  std::fputc('\n', out_);
  std::fflush(out_);
  line_open_ = false;
}
