/*
 * Runs a host window as a modal dialog on a nested event loop and returns its result. DoModal
 * creates and shows the window, then blocks in the loop; EndDialog, which close requests also
 * reach, records the result and quits the loop. A static list of the running dialogs lets them be
 * ended from outside.
 */
#include "uikit/host_dialog.h"

#include <algorithm>

#include <QEventLoop>
#include <QKeySequence>
#include <QPointer>
#include <QShortcut>

#include "uikit/application.h"

namespace uikit {

namespace {

// The dialogs whose DoModal() runs, outermost first.
std::vector<QPointer<HostDialog>>& RunningDialogs() {
  static auto* running = new std::vector<QPointer<HostDialog>>;
  return *running;
}

}  // namespace

HostDialog::HostDialog(QString layout_name) : HostWindow(std::move(layout_name)) {
  // A shortcut, not a key handler: a web page in the dialog takes the keys
  // and would keep Escape to itself.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WindowShortcut);
  QObject::connect(escape, &QShortcut::activated, this, [this] { OnEscape(); });
}

void HostDialog::OnEscape() {
  close();
}

HostDialog::~HostDialog() {
  // A dialog deleted while it runs must still end its loop, or DoModal would not return.
  if (modal_loop_)
    modal_loop_->quit();
}

int HostDialog::DoModal(QWidget* owner) {
  if (!Create(owner))
    return -1;
  InitDialog();
  CenterWindow(owner);
  setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
  // InitDialog may already have ended the dialog. No loop exists then for EndDialog to quit, so
  // starting one here would block.
  if (!ended_) {
    show();
    if (!Application::IsHeadless()) {
      raise();
      activateWindow();
    }
    QEventLoop loop;
    modal_loop_ = &loop;
    QPointer<HostDialog> self(this);
    RunningDialogs().push_back(self);
    loop.exec();
    auto& running = RunningDialogs();
    running.erase(std::find(running.begin(), running.end(), self));
    // The object may be gone once the loop returns, so no member is touched before this check.
    if (!self)
      return kCancel;  // Deleted while running (its owner went away).
    modal_loop_ = nullptr;
  }
  setWindowModality(Qt::NonModal);
  return result_;
}

// static
int HostDialog::RunAndDelete(std::unique_ptr<HostDialog> dialog, QWidget* owner) {
  // If the dialog is deleted while it runs, the pointer becomes null and the delete below does
  // nothing.
  QPointer<HostDialog> running(dialog.release());
  const int result = running->DoModal(owner);
  delete running.data();
  return result;
}

void HostDialog::EndDialog(int result) {
  // The first result stands; later calls change nothing.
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

// static
std::vector<HostDialog*> HostDialog::RunningModalDialogs() {
  std::vector<HostDialog*> dialogs;
  for (const QPointer<HostDialog>& dialog : RunningDialogs()) {
    if (dialog)
      dialogs.push_back(dialog.data());
  }
  return dialogs;
}

// static
void HostDialog::EndRunningModalDialogs() {
  std::vector<HostDialog*> dialogs = RunningModalDialogs();
  // Innermost first: an outer loop cannot return before the loops nested in it have.
  for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it)
    (*it)->EndDialog(kCancel);
}

}  // namespace uikit
