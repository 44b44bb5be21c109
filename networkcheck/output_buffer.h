// The tool's printed report: every line is collected first and written once
// at the end, to standard output and to network_check.log beside the
// executable (UTF-8 with a byte-order mark, CR LF line ends), so a run the
// launcher ends early leaves no half-written log and the console shows the
// report in one piece.
//
// Owned by the run; used on the tool's only thread.
#ifndef NETWORKCHECK_OUTPUT_BUFFER_H_
#define NETWORKCHECK_OUTPUT_BUFFER_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace networkcheck {

class OutputBuffer {
 public:
  OutputBuffer() = default;
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  // Appends `line` and CR LF.
  void AppendLine(std::string_view line = {});

  const std::string& text() const { return text_; }

  // Writes the text to standard output, then replaces `log_path` with the
  // byte-order mark and the text. A log that cannot be written is skipped
  // silently (false), as the report has already reached the console.
  bool Flush(const std::filesystem::path& log_path) const;

 private:
  std::string text_;
};

// The log beside the running executable.
std::filesystem::path NetworkCheckLogPath();

}  // namespace networkcheck

#endif  // NETWORKCHECK_OUTPUT_BUFFER_H_
