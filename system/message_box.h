// Modal message boxes for code below the window toolkit (the launcher's
// entry, the download-failed dialog). The call goes through one replaceable
// implementation:
//
//  - by default the headless form: caption and text go to the process log
//    and to standard error, and the box answers kClosed, as if the player
//    had closed it without choosing;
//  - the window toolkit installs its own implementation once it is up
//    (SetMessageBoxImplementation), and puts the previous one back when it
//    shuts down;
//  - tests install one that records the boxes and answers from a script.
//
//   MessageBoxResult answer = ShowMessageBox({nullptr, u"下载失败", text,
//       MessageBoxButtons::kYesNoCancel, MessageBoxIcon::kWarning});
//
// Boxes are shown from the UI thread; the implementation may be replaced
// from any thread (the swap is locked, a box already showing finishes with
// the implementation it started with).
#ifndef SYSTEM_MESSAGE_BOX_H_
#define SYSTEM_MESSAGE_BOX_H_

#include <functional>
#include <string>

enum class MessageBoxButtons { kOk, kOkCancel, kYesNo, kYesNoCancel };
enum class MessageBoxIcon { kNone, kInformation, kWarning, kError };
// kClosed: dismissed without a choice (closed, Escape, or no display).
enum class MessageBoxResult { kClosed, kOk, kCancel, kYes, kNo };

struct MessageBoxRequest {
  // The native window that owns the box, or null for none. Borrowed.
  void* owner = nullptr;
  std::u16string caption;
  std::u16string text;
  MessageBoxButtons buttons = MessageBoxButtons::kOk;
  MessageBoxIcon icon = MessageBoxIcon::kNone;
};

using MessageBoxImplementation = std::function<MessageBoxResult(const MessageBoxRequest&)>;

// Shows a modal box and returns the player's answer.
MessageBoxResult ShowMessageBox(const MessageBoxRequest& request);

// Replaces the implementation; an empty function restores the headless
// form. Returns the previous implementation.
MessageBoxImplementation SetMessageBoxImplementation(MessageBoxImplementation implementation);

// The headless form itself.
MessageBoxResult ShowHeadlessMessageBox(const MessageBoxRequest& request);

// The line a headless box prints on standard error (UTF-8, no line end):
// "caption: text" with the text's lines joined by blanks, and for a question
// the answer the run gave itself, since nobody was there to give one.
// Shared with the window toolkit's headless boxes, so every box of a run
// without a display reads the same.
inline std::string HeadlessMessageBoxLine(const std::string& caption,
                                          const std::string& text,
                                          MessageBoxButtons buttons) {
  std::string line = caption + ":";
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    std::string part = text.substr(start, end - start);
    if (!part.empty() && part.back() == '\r')
      part.pop_back();
    if (!part.empty())
      line += " " + part;
    start = end + 1;
  }
  if (buttons != MessageBoxButtons::kOk)
    line += " -> answered: closed (nobody to ask)";
  return line;
}

#endif  // SYSTEM_MESSAGE_BOX_H_
