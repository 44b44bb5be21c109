/*
 * Turns a typed number into a confirmed limit, or into nothing. The constructor copies the current
 * value into data_, OnInitDialog shows it in the field, and each way out (OnOk, a cancel button,
 * Escape) writes data_.accepted before EndDialog. Run reads data_ after DoModal returns, so the
 * result travels through data_ and not through the end code alone.
 */
#include "launcher/ui/speed_limit_dlg.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

#include "uikit/edit.h"
#include "uikit/message_box.h"

namespace {

// The field's text is read as the first platform read it: at most this
// many characters.
constexpr int kLongestText = 31;

}  // namespace

CSpeedLimitDlg::CSpeedLimitDlg(int current_value)
    : uikit::HostDialog(QStringLiteral("LAYOUT:XML_SPEED_LIMIT_DLG")) {
  data_.initial_value = current_value;
  data_.value = current_value;
  data_.accepted = false;
  data_.initial_text = QString::number(current_value);
}

// static
std::optional<int> CSpeedLimitDlg::Run(QWidget* owner, int current_value) {
  // On the heap: the owner takes the dialog with it if it goes meanwhile.
  QPointer<CSpeedLimitDlg> dialog(new CSpeedLimitDlg(current_value));
  const int ended = dialog->DoModal(owner);
  std::optional<int> value;
  // The pointer is tested first: it is null when the owner deleted the dialog during DoModal, and
  // data_ is gone with it.
  if (dialog && ended >= 0 && dialog->data_.accepted)
    value = dialog->data_.value;
  delete dialog.data();
  return value;
}

// static
std::optional<int> CSpeedLimitDlg::ParseValue(const QString& text) {
  if (text.size() > kLongestText)
    return std::nullopt;
  int value = 0;
  for (QChar c : text) {
    if (c < u'0' || c > u'9')
      break;
    value = value * 10 + (c.unicode() - u'0');
    // Checked after each digit, so value is at most 1000 before the next step and 10009 after it:
    // 31 digits cannot overflow. "5a0" stops at the letter and gives 5; empty text leaves 0, which
    // the minimum refuses.
    if (value > kMaxValue)
      return std::nullopt;
  }
  if (value < kMinValue)
    return std::nullopt;
  return value;
}

uikit::Edit* CSpeedLimitDlg::edit() const {
  return FindChildByName2<uikit::Edit>(QStringLiteral("edit_speed_limit"));
}

void CSpeedLimitDlg::OnInitDialog() {
  if (auto* owner =
          dynamic_cast<uikit::HostWindow*>(parentWidget() ? parentWidget()->window() : nullptr))
    SetScale(owner->scale());
  uikit::Edit* field = edit();
  if (!field)
    return;
  field->SetEditText(data_.initial_text);
  QObject::connect(field->line_edit(), &QLineEdit::returnPressed, this, [this] { OnOk(); });
  field->FocusAndSelectAll();
}

bool CSpeedLimitDlg::OnCommand(uikit::Window* sender) {
  const QString& name = sender->name();
  if (name == u"btn_ok") {
    OnOk();
  } else if (name == u"btn_cancel" || name == u"btn_close") {
    data_.accepted = false;
    EndDialog(kCancel);
  } else {
    return false;
  }
  return true;
}

void CSpeedLimitDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    data_.accepted = false;
    EndDialog(kCancel);
    return;
  }
  uikit::HostDialog::keyPressEvent(event);
}

void CSpeedLimitDlg::OnOk() {
  uikit::Edit* field = edit();
  // A missing field is handled like bad text: the box appears and the dialog stays open.
  const std::optional<int> value = field ? ParseValue(field->GetEditText()) : std::nullopt;
  if (!value) {
    uikit::ShowMessageBox({this, QStringLiteral("输入错误"),
                           QStringLiteral("请输入有效的限速值(1-1000)!"),
                           uikit::MessageBoxButtons::kOk, uikit::MessageBoxIcon::kError});
    if (field)
      field->FocusAndSelectAll();
    return;
  }
  data_.value = *value;
  data_.accepted = true;
  EndDialog(kOk);
}
