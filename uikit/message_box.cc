/*
 * Shows a modal message and turns whatever ends it into a MessageBoxResult. Each call goes down a
 * fixed ladder: the test hook, the headless report, the dialog in the program's look, then the
 * stock Qt box. The first rung that applies answers, and the later ones are not touched. The hook
 * is the only state kept between calls.
 */
#include "uikit/message_box.h"

#include <cstdio>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>

#include "base/logging.h"
#include "uikit/application.h"
#include "uikit/message_box_dialog.h"

namespace uikit {

namespace {

// Allocated once and never deleted, so no destructor runs at exit. Returned by reference because
// the setter below assigns through it.
MessageBoxHook& Hook() {
  static auto* hook = new MessageBoxHook;
  return *hook;
}

// Nobody can press a button here, so the request is only reported and kClosed comes back at once,
// without blocking.
MessageBoxResult ShowHeadless(const MessageBoxRequest& request) {
  const std::string caption = request.caption.toStdString();
  const std::string text = request.text.toStdString();
  LOG(WARNING) << "message box \"" << caption << "\": " << text;
  const std::string line = HeadlessMessageBoxLine(caption, text, request.buttons) + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  return MessageBoxResult::kClosed;
}

}  // namespace

// Returning the old hook lets a test put it back when it is done.
MessageBoxHook SetMessageBoxHookForTesting(MessageBoxHook hook) {
  MessageBoxHook previous = std::move(Hook());
  Hook() = std::move(hook);
  return previous;
}

// The hook is asked first, so it answers even when no Application exists. The application check
// must precede the two real boxes, which need one.
MessageBoxResult ShowMessageBox(const MessageBoxRequest& request) {
  if (Hook())
    return Hook()(request);
  if (!Application::Get() || Application::IsHeadless())
    return ShowHeadless(request);
  if (MessageBoxDialog::IsAvailable()) {
    // On the heap: the owner takes the box with it if it goes meanwhile.
    QPointer<MessageBoxDialog> box(new MessageBoxDialog(request));
    const MessageBoxResult answer = box->Run();
    // If the owner destroyed the box while it ran, the QPointer is null by now and this delete
    // does nothing.
    delete box.data();
    return answer;
  }

  QMessageBox box(request.owner);
  box.setWindowTitle(request.caption);
  box.setText(request.text);
  switch (request.icon) {
    case MessageBoxIcon::kNone:
      box.setIcon(QMessageBox::NoIcon);
      break;
    case MessageBoxIcon::kInformation:
      box.setIcon(QMessageBox::Information);
      break;
    case MessageBoxIcon::kWarning:
      box.setIcon(QMessageBox::Warning);
      break;
    case MessageBoxIcon::kError:
      box.setIcon(QMessageBox::Critical);
      break;
  }
  // One row ties a button to its label and its answer, so the same list creates the buttons, names
  // them and translates the result back.
  struct Choice {
    QMessageBox::StandardButton button;
    const char16_t* text;
    MessageBoxResult result;
  };
  std::vector<Choice> choices;
  switch (request.buttons) {
    case MessageBoxButtons::kOk:
      choices = {{QMessageBox::Ok, u"确定", MessageBoxResult::kOk}};
      break;
    case MessageBoxButtons::kOkCancel:
      choices = {{QMessageBox::Ok, u"确定", MessageBoxResult::kOk},
                 {QMessageBox::Cancel, u"取消", MessageBoxResult::kCancel}};
      break;
    case MessageBoxButtons::kYesNo:
      choices = {{QMessageBox::Yes, u"是", MessageBoxResult::kYes},
                 {QMessageBox::No, u"否", MessageBoxResult::kNo}};
      break;
    case MessageBoxButtons::kYesNoCancel:
      choices = {{QMessageBox::Yes, u"是", MessageBoxResult::kYes},
                 {QMessageBox::No, u"否", MessageBoxResult::kNo},
                 {QMessageBox::Cancel, u"取消", MessageBoxResult::kCancel}};
      break;
  }
  QMessageBox::StandardButtons buttons;
  for (const Choice& c : choices)
    buttons |= c.button;
  // Creates the buttons. It must come before button() below, which finds only buttons the box
  // already has.
  box.setStandardButtons(buttons);
  for (const Choice& c : choices)
    box.button(c.button)->setText(QString::fromUtf16(c.text));
  // The first choice is the default, so the order of the rows above matters: Enter means OK or
  // Yes.
  box.setDefaultButton(choices.front().button);
  const int answer = box.exec();
  // exec() returns the value of the standard button; one that matches no row counts as closed
  // without a choice.
  for (const Choice& c : choices) {
    if (answer == c.button)
      return c.result;
  }
  return MessageBoxResult::kClosed;
}

}  // namespace uikit
