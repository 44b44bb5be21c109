// QuietProgressPrinter: the progress line for a person who runs the
// launcher without its window ("quiet"), on standard error. On a terminal
// the line is rewritten in place; into a file or pipe every new text is a
// line of its own, paced so that a log stays readable: a text of the same
// kind as the last line (the same leading words, as in "正在下载文件 41%"
// and "正在下载文件 42%", or one "解压：<file>" after another) waits until a
// second has passed, while a new kind of text is printed at once. Texts are printed on one line
// (line breaks become spaces); empty ones are not printed, and neither are texts that end in a line
// break: those are the update applier's console trace ("new_file_len: 82 82\n"), which the
// launcher's log keeps, while its texts for the player
// ("解压：data/a.pak") never end in one.
//
//   QuietProgressPrinter printer(stderr);
//   printer.Print("正在下载文件 42%（8MB/s）");
//   printer.Say("提示: ... -> answered: OK");   // a line of its own
//   printer.Finish();   // ends the line, prints a text still held back
//
// Thread: UI thread.
#ifndef LAUNCHER_UI_QUIET_PROGRESS_PRINTER_H_
#define LAUNCHER_UI_QUIET_PROGRESS_PRINTER_H_

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

class QuietProgressPrinter {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // `out` is borrowed; whether it is a terminal is asked once.
  explicit QuietProgressPrinter(FILE* out);
  QuietProgressPrinter(FILE* out, bool terminal, Clock clock = &std::chrono::steady_clock::now);
  QuietProgressPrinter(const QuietProgressPrinter&) = delete;
  QuietProgressPrinter& operator=(const QuietProgressPrinter&) = delete;

  // Prints `text` when it differs from the last text given.
  void Print(const std::string& raw_text);
  // Ends a line left open on a terminal; prints a text held back.
  void Finish();
  // Prints `line` on a line of its own (Finish() first): the answer to a
  // question, never glued to the progress line.
  void Say(const std::string& line);

 private:
  // By value: the text may be the held one, which writing clears.
  void Write(std::string text);

  FILE* const out_;
  const bool terminal_;
  const Clock clock_;
  std::string last_;
  std::string last_kind_;
  std::chrono::steady_clock::time_point last_written_at_;
  // A text held back by the pacing of lines.
  std::string held_;
  bool line_open_ = false;
};

#endif  // LAUNCHER_UI_QUIET_PROGRESS_PRINTER_H_
