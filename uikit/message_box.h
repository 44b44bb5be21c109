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
//  - otherwise a real modal box with Chinese button texts: in the program's
//    own look when its resources hold the layout "LAYOUT:XML_MSGBOX"
//    (MessageBoxDialog), else the platform's stock box.
//
// Thread: UI thread.
#ifndef UIKIT_MESSAGE_BOX_H_
#define UIKIT_MESSAGE_BOX_H_

#include <functional>

#include <QString>

#include "system/message_box.h"

class QWidget;

namespace uikit {

// The choices and answers are those of every message box of the program
// (system/message_box.h), so requests pass between the two as they are.
using ::MessageBoxButtons;
using ::MessageBoxIcon;
using ::MessageBoxResult;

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
