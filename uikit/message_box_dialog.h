// MessageBoxDialog: a message box in the program's own look, built from the
// layout "LAYOUT:XML_MSGBOX" of its resources. The layout names:
//
//   msgtitle              the caption
//   msgtext               the text; the box grows downwards to fit it
//   msgicon               the icon, skins "skin_msgbox_info", "skin_msgbox_warning",
//                         "skin_msgbox_error" (hidden without an icon)
//   btn_msg1 … btn_msg3   the buttons in order ("确定" / "取消", "是" / "否" …);
//                         the unused ones are hidden
//   btn_close             closes without a choice (optional)
//
// Keys: Enter (or Return) picks the first button, the default; Esc picks
// "取消" where the box has it, "确定" in a box that has nothing else, and
// nothing in a "是" / "否" box, which needs a choice. The box takes the
// keyboard when it shows.
//
// ShowMessageBox (message_box.h) uses it whenever the layout is there.
//
// Thread: UI thread. Owned by whoever runs it.
#ifndef UIKIT_MESSAGE_BOX_DIALOG_H_
#define UIKIT_MESSAGE_BOX_DIALOG_H_

#include <vector>

#include "uikit/host_dialog.h"
#include "uikit/message_box.h"

namespace uikit {

class MessageBoxDialog : public HostDialog {
 public:
  static constexpr char kLayoutName[] = "LAYOUT:XML_MSGBOX";

  explicit MessageBoxDialog(const MessageBoxRequest& request);

  // Whether the program's resources hold the layout.
  static bool IsAvailable();

  // Runs the box modally over the request's owner.
  MessageBoxResult Run();
  // The button that stands for `result`, or null (after Create).
  Window* ButtonFor(MessageBoxResult result) const;

 protected:
  // HostWindow:
  void OnInitDialog() override;
  bool OnCommand(Window* sender) override;
  // HostDialog: the answer Esc stands for; nothing in a box without one.
  void OnEscape() override;
  // QWidget:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct Choice {
    const char16_t* text;
    MessageBoxResult result;
  };

  void FitText();
  // Answers as the button of choice `index` does.
  void Choose(size_t index);
  // The choice Esc stands for, or none (-1).
  int EscapeChoice() const;

  const MessageBoxRequest request_;
  std::vector<Choice> choices_;
  MessageBoxResult answer_ = MessageBoxResult::kClosed;
};

}  // namespace uikit

#endif  // UIKIT_MESSAGE_BOX_DIALOG_H_
