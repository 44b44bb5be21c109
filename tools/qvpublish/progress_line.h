// ProgressLine: one status line on standard error for long runs. On a
// terminal it is rewritten in place; otherwise a line is written at most
// every few seconds, so logs stay short.
//
// Thread: the thread that owns it.
#ifndef TOOLS_QVPUBLISH_PROGRESS_LINE_H_
#define TOOLS_QVPUBLISH_PROGRESS_LINE_H_

#include <chrono>
#include <string>

namespace qvpublish {

class ProgressLine {
 public:
  ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Shows `text` now or at the next opportunity.
  void Update(const std::string& text);
  // Shows `text` as the final state of the line.
  void Finish(const std::string& text);

 private:
  const bool terminal_;
  size_t last_width_ = 0;
  std::chrono::steady_clock::time_point last_line_;
};

// "12.3 MiB" style.
std::string FormatBytes(int64_t bytes);

}  // namespace qvpublish

#endif  // TOOLS_QVPUBLISH_PROGRESS_LINE_H_
