// QuietProgressPrinter: the progress line for a person who runs the
// launcher without its window ("quiet"), on standard error. On a terminal
// the line is rewritten in place; into a file or pipe every new text is a
// line of its own. Texts are printed on one line (line breaks become
// spaces); empty ones are not printed.
//
//   QuietProgressPrinter printer(stderr);
//   printer.Print("正在下载文件 42%（8MB/s）");
//   printer.Finish();   // ends a line rewritten in place
//
// Thread: UI thread.
#ifndef LAUNCHER_UI_QUIET_PROGRESS_PRINTER_H_
#define LAUNCHER_UI_QUIET_PROGRESS_PRINTER_H_

#include <cstdio>
#include <string>

class QuietProgressPrinter {
 public:
  // `out` is borrowed; whether it is a terminal is asked once.
  explicit QuietProgressPrinter(FILE* out);
  QuietProgressPrinter(FILE* out, bool terminal) : out_(out), terminal_(terminal) {}
  QuietProgressPrinter(const QuietProgressPrinter&) = delete;
  QuietProgressPrinter& operator=(const QuietProgressPrinter&) = delete;

  // Prints `text` when it differs from the last text printed.
  void Print(const std::string& raw_text);
  // Ends a line left open on a terminal.
  void Finish();

 private:
  FILE* const out_;
  const bool terminal_;
  std::string last_;
  bool line_open_ = false;
};

#endif  // LAUNCHER_UI_QUIET_PROGRESS_PRINTER_H_
