/*
 * Sends message boxes through one process-wide replaceable function. While that function is empty,
 * which is how it starts, the box takes the headless form: a log entry and a line on standard
 * error.
 */
#include "system/message_box.h"

#include <cstdio>
#include <mutex>

#include "base/logging.h"
#include "base/strings/utf_string_conversions.h"

namespace {

std::mutex g_mutex;

MessageBoxImplementation& Implementation() {
  static auto* implementation = new MessageBoxImplementation;
  return *implementation;
}

}  // namespace

MessageBoxResult ShowHeadlessMessageBox(const MessageBoxRequest& request) {
  const std::string caption = base::UTF16ToUTF8(request.caption);
  const std::string text = base::UTF16ToUTF8(request.text);
  LOG(WARNING) << "message box \"" << caption << "\": " << text;
  const std::string line = HeadlessMessageBoxLine(caption, text, request.buttons) + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  return MessageBoxResult::kClosed;
}

MessageBoxResult ShowMessageBox(const MessageBoxRequest& request) {
  // Copied under the lock but called without it: a modal box can stay open for long, and code it
  // runs may show or replace boxes itself, which would deadlock on this non-recursive mutex.
  MessageBoxImplementation implementation;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    implementation = Implementation();
  }
  return implementation ? implementation(request) : ShowHeadlessMessageBox(request);
}

MessageBoxImplementation SetMessageBoxImplementation(MessageBoxImplementation implementation) {
  std::lock_guard<std::mutex> lock(g_mutex);
  MessageBoxImplementation previous = std::move(Implementation());
  Implementation() = std::move(implementation);
  return previous;
}
