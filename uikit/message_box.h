// Modal message boxes of the toolkit.
//
//   auto answer = uikit::ShowMessageBox({main_window, u"提示"_s, text,
//       uikit::MessageBoxButtons::kOkCancel});
//
// Three forms, chosen per call:
//  - a hook installed by a test answers (SetMessageBoxHookForTesting);
//  - without a display (the offscreen platform) nobody could answer: the
//    caption and text go to the log and to standard error, and the box
//    answers kClosed, as if closed without a choice;
//  - otherwise a real modal box with Chinese button texts.
//
// Thread: UI thread.
#ifndef UIKIT_MESSAGE_BOX_H_
#define UIKIT_MESSAGE_BOX_H_

#include <functional>

#include <QString>

class QWidget;

namespace uikit {

enum class MessageBoxButtons { kOk, kOkCancel, kYesNo, kYesNoCancel };
enum class MessageBoxIcon { kNone, kInformation, kWarning, kError };
enum class MessageBoxResult { kClosed, kOk, kCancel, kYes, kNo };

struct MessageBoxRequest {
  QWidget* owner = nullptr;  // Borrowed; null for none.
  QString caption;
  QString text;
  MessageBoxButtons buttons = MessageBoxButtons::kOk;
  MessageBoxIcon icon = MessageBoxIcon::kNone;
};

MessageBoxResult ShowMessageBox(const MessageBoxRequest& request);

using MessageBoxHook = std::function<MessageBoxResult(const MessageBoxRequest&)>;
// Installs `hook` (empty: none); returns the previous one.
MessageBoxHook SetMessageBoxHookForTesting(MessageBoxHook hook);

}  // namespace uikit

#endif  // UIKIT_MESSAGE_BOX_H_
