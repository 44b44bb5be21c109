/*
 * Fills a layout from the resources with a message and waits for one of up to three answers. The
 * constructor turns the requested button set into an ordered list of choices, and the position in
 * that list ties everything together: choice i is shown on, and answered by, the i-th button name.
 * Run() blocks in DoModal(), during which OnInitDialog() fills the controls and clicks and keys
 * lead to Choose(). Choose() stores the answer that Run() returns; ending the dialog by any other
 * path leaves it at kClosed.
 */
#include "uikit/message_box_dialog.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPointer>

#include "uikit/application.h"

namespace uikit {

namespace {

// Indexed in parallel with choices_, so the order here is the order of the buttons.
constexpr const char* kButtonNames[] = {"btn_msg1", "btn_msg2", "btn_msg3"};

// Null means that there is no icon to show, and OnInitDialog() then hides the control.
const char* IconSkin(MessageBoxIcon icon) {
  switch (icon) {
    case MessageBoxIcon::kNone:
      break;
    case MessageBoxIcon::kInformation:
      return "skin_msgbox_info";
    case MessageBoxIcon::kWarning:
      return "skin_msgbox_warning";
    case MessageBoxIcon::kError:
      return "skin_msgbox_error";
  }
  return nullptr;
}

}  // namespace

// Keeps its own copy of the request, but the owner in it stays a borrowed pointer. The first
// choice is the one Enter picks, so its place in the list is behaviour, not just layout.
MessageBoxDialog::MessageBoxDialog(const MessageBoxRequest& request)
    : HostDialog(QString::fromLatin1(kLayoutName)), request_(request) {
  switch (request.buttons) {
    case MessageBoxButtons::kOk:
      choices_ = {{u"确定", MessageBoxResult::kOk}};
      break;
    case MessageBoxButtons::kOkCancel:
      choices_ = {{u"确定", MessageBoxResult::kOk}, {u"取消", MessageBoxResult::kCancel}};
      break;
    case MessageBoxButtons::kYesNo:
      choices_ = {{u"是", MessageBoxResult::kYes}, {u"否", MessageBoxResult::kNo}};
      break;
    case MessageBoxButtons::kYesNoCancel:
      choices_ = {{u"是", MessageBoxResult::kYes},
                  {u"否", MessageBoxResult::kNo},
                  {u"取消", MessageBoxResult::kCancel}};
      break;
  }
}

// static
bool MessageBoxDialog::IsAvailable() {
  Application* app = Application::Get();
  return app && !app->LoadResource(QString::fromLatin1(kLayoutName)).isNull();
}

MessageBoxResult MessageBoxDialog::Run() {
  // The box may be destroyed while the modal loop runs. answer_ can be read only if this pointer
  // is still set afterwards.
  QPointer<MessageBoxDialog> self(this);
  const int ended = DoModal(request_.owner);
  if (!self || ended < 0)
    return MessageBoxResult::kClosed;
  return answer_;
}

// Null when the box does not offer `result`. In a kYesNoCancel box kCancel is choice 2, hence
// "btn_msg3"; in a kYesNo box it has no button.
Window* MessageBoxDialog::ButtonFor(MessageBoxResult result) const {
  for (size_t i = 0; i < choices_.size() && i < std::size(kButtonNames); ++i) {
    if (choices_[i].result == result)
      return FindChildByName(QString::fromLatin1(kButtonNames[i]));
  }
  return nullptr;
}

// The scale is set first because the icon skin is looked up for it, and FitText() comes last, once
// the controls are filled. Apart from the owner's scale, each control is optional: a layout
// without it just skips that step.
void MessageBoxDialog::OnInitDialog() {
  // The box takes the scale of the window it speaks for.
  if (auto* owner = dynamic_cast<HostWindow*>(request_.owner ? request_.owner->window() : nullptr))
    SetScale(owner->scale());
  setWindowTitle(request_.caption);
  if (Window* title = FindChildByName(QStringLiteral("msgtitle")))
    title->SetText(request_.caption);
  if (Window* icon = FindChildByName(QStringLiteral("msgicon"))) {
    const char* skin = IconSkin(request_.icon);
    // An icon whose skin is not found at this scale is hidden like no icon at all.
    const bool shown = skin && Application::Get()->ui().skins().Find(QString::fromLatin1(skin),
                                                                     scale()) != nullptr;
    if (shown)
      icon->SetSkin(QString::fromLatin1(skin));
    icon->SetShown(shown);
  }
  for (size_t i = 0; i < std::size(kButtonNames); ++i) {
    Window* button = FindChildByName(QString::fromLatin1(kButtonNames[i]));
    if (!button)
      continue;
    if (i < choices_.size())
      button->SetText(QString::fromUtf16(choices_[i].text));
    // A kOkCancel box has two choices, so the first two buttons show and the third is hidden.
    button->SetShown(i < choices_.size());
  }
  if (Window* text = FindChildByName(QStringLiteral("msgtext")))
    text->SetText(request_.text);
  FitText();
}

// Measures the text wrapped at the control's present width, with practically unlimited height, and
// adds the shortfall to the window. A control 40 high whose text needs 100 makes the box 60
// taller; a shorter text never shrinks it.
void MessageBoxDialog::FitText() {
  Window* text = FindChildByName(QStringLiteral("msgtext"));
  if (!text || text->width() <= 0)
    return;
  const QRect needed = QFontMetrics(text->CurrentFont())
                           .boundingRect(QRect(0, 0, text->width(), 100000),
                                         Qt::TextWordWrap | Qt::AlignLeft, request_.text);
  const int grow = needed.height() - text->height();
  if (grow > 0)
    setFixedSize(width(), height() + grow);
}

bool MessageBoxDialog::OnCommand(Window* sender) {
  if (sender->name() == u"btn_close") {
    // answer_ is left alone, so Run() reports kClosed rather than kCancel.
    EndDialog(kCancel);
    return true;
  }
  for (size_t i = 0; i < choices_.size() && i < std::size(kButtonNames); ++i) {
    if (sender->name() == QLatin1StringView(kButtonNames[i])) {
      Choose(i);
      return true;
    }
  }
  return false;
}

// `index` must be below choices_.size(). The answer is stored before the dialog ends because Run()
// reads it afterwards. The end code only separates cancel from the rest: a "否" also ends with kOk,
// and answer_ tells them apart.
void MessageBoxDialog::Choose(size_t index) {
  answer_ = choices_[index].result;
  EndDialog(choices_[index].result == MessageBoxResult::kCancel ? kCancel : kOk);
}

// Gives 0 for kOk, 1 for kOkCancel, 2 for kYesNoCancel and -1 for kYesNo, where OnEscape() then
// leaves the box open.
int MessageBoxDialog::EscapeChoice() const {
  for (size_t i = 0; i < choices_.size(); ++i) {
    if (choices_[i].result == MessageBoxResult::kCancel)
      return static_cast<int>(i);
  }
  if (choices_.size() == 1 && choices_[0].result == MessageBoxResult::kOk)
    return 0;
  return -1;
}

void MessageBoxDialog::OnEscape() {
  if (const int escape = EscapeChoice(); escape >= 0)
    Choose(static_cast<size_t>(escape));
}

// Focus goes to the box itself, not to a button, so that keyPressEvent() below receives Enter and
// Escape.
void MessageBoxDialog::showEvent(QShowEvent* event) {
  HostDialog::showEvent(event);
  setFocusPolicy(Qt::StrongFocus);
  activateWindow();
  setFocus(Qt::ActiveWindowFocusReason);
}

void MessageBoxDialog::keyPressEvent(QKeyEvent* event) {
  // The Enter of the number pad arrives with KeypadModifier, so that one is let through. With
  // another modifier, as in Shift+Enter, the key is not an answer.
  if (event->modifiers() & ~Qt::KeypadModifier) {
    HostDialog::keyPressEvent(event);
    return;
  }
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (!choices_.empty())
        Choose(0);
      event->accept();
      return;
    case Qt::Key_Escape:
      // Real input meets the dialog's Escape shortcut first; a key sent to
      // the box itself lands here.
      OnEscape();
      event->accept();
      return;
    default:
      HostDialog::keyPressEvent(event);
  }
}

}  // namespace uikit
