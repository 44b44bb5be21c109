#include "uikit/host_dialog.h"

#include <QEventLoop>
#include <QPointer>

namespace uikit {

HostDialog::HostDialog(QString layout_name) : HostWindow(std::move(layout_name)) {}

HostDialog::~HostDialog() {
  if (modal_loop_)
    modal_loop_->quit();
}

int HostDialog::DoModal(QWidget* owner) {
  if (!Create(owner))
    return -1;
  InitDialog();
  CenterWindow(owner);
  setWindowModality(Qt::ApplicationModal);
  if (!ended_) {
    show();
    QEventLoop loop;
    modal_loop_ = &loop;
    QPointer<HostDialog> self(this);
    loop.exec();
    if (!self)
      return kCancel;  // Deleted while running (its owner went away).
    modal_loop_ = nullptr;
  }
  setWindowModality(Qt::NonModal);
  return result_;
}

// static
int HostDialog::RunAndDelete(std::unique_ptr<HostDialog> dialog, QWidget* owner) {
  QPointer<HostDialog> running(dialog.release());
  const int result = running->DoModal(owner);
  delete running.data();
  return result;
}

void HostDialog::EndDialog(int result) {
  if (ended_)
    return;
  ended_ = true;
  result_ = result;
  hide();
  if (modal_loop_)
    modal_loop_->quit();
}

void HostDialog::OnCloseRequested() {
  EndDialog(kCancel);
}

}  // namespace uikit
