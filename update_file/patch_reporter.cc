/*
 * Turns messages into text and passes them on synchronously. The printf-style calls format first
 * and then join Info or Error, which send the text through Deliver: standard output first, then
 * the callback if there is one. Applied bypasses standard output and Stdout bypasses the callback.
 */
#include "update_file/patch_reporter.h"

#include <cstdarg>
#include <cstdio>

#include "base/logging.h"
#include "base/strings/utf_string_conversions.h"
#include "update_file/exe_patch_callback.h"

namespace {

std::string VFormat(const char* format, va_list args) {
  // Measuring uses up a va_list, so the first pass runs on a copy and args stays fresh for the
  // second.
  va_list copy;
  va_copy(copy, args);
  int size = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (size <= 0)
    return std::string();
  // The extra byte holds the NUL that vsnprintf writes: a 6-character result needs a buffer of 7,
  // cut back to 6 afterwards.
  std::string out(static_cast<size_t>(size) + 1, '\0');
  vsnprintf(out.data(), out.size(), format, args);
  out.resize(static_cast<size_t>(size));
  return out;
}

}  // namespace

PatchReporter::PatchReporter(ExePatchCallbackInterface* callback, bool to_stdout)
    : callback_(callback), to_stdout_(to_stdout) {}

void PatchReporter::Info(const std::string& text) {
  Deliver(kPatchMessageInfo, text);
}

void PatchReporter::Error(const std::string& text) {
  // A text that is empty or only newlines makes no log line but is still delivered.
  size_t end = text.find_last_not_of('\n');
  if (end != std::string::npos)
    LOG(WARNING) << "patch: " << text.substr(0, end + 1);
  Deliver(kPatchMessageError, text);
}

void PatchReporter::Infof(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = VFormat(format, args);
  va_end(args);
  Info(text);
}

void PatchReporter::Errorf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = VFormat(format, args);
  va_end(args);
  Error(text);
}

void PatchReporter::Applied(const std::string& text) {
  if (callback_)
    callback_->OnPatchMessage(kPatchMessageApplied, base::UTF8ToUTF16(text));
}

void PatchReporter::Stdout(const std::string& text) {
  if (!to_stdout_)
    return;
  fwrite(text.data(), 1, text.size(), stdout);
  fflush(stdout);
}

void PatchReporter::Deliver(int kind, const std::string& text) {
  Stdout(text);
  if (callback_)
    callback_->OnPatchMessage(kind, base::UTF8ToUTF16(text));
}
