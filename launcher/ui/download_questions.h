// DownloadQuestions: the questions the main window puts to the player about
// a download: whether to repair the client, whether to cancel a running
// download, a failure to acknowledge, and whether to try a failed download
// again. Each answers with what the player chose; the window acts on it.
// A question begins a line of its own on the console of a quiet run.
//
//   DownloadQuestions questions(window, printer);
//   if (questions.ConfirmCancel(task_mgr->GetCancelPrompt(), minutes_left))
//     StopDownload();
//
// Thread: UI thread. Owned by the main window; the owner window and the
// printer are borrowed and outlive it.
#ifndef LAUNCHER_UI_DOWNLOAD_QUESTIONS_H_
#define LAUNCHER_UI_DOWNLOAD_QUESTIONS_H_

#include <string>

#include "uikit/message_box.h"

class QWidget;
class QuietProgressPrinter;

class DownloadQuestions {
 public:
  DownloadQuestions(QWidget* owner, QuietProgressPrinter& printer);
  DownloadQuestions(const DownloadQuestions&) = delete;
  DownloadQuestions& operator=(const DownloadQuestions&) = delete;

  // The repair question; true for OK. A `quiet` run has nobody to ask: the
  // switch that started it asked for the repair, which is the answer, said
  // on the console.
  bool ConfirmRepair(bool quiet);
  // The cancel question with `prompt` (its "%d" becomes `minutes_left`);
  // true for OK, and when there is no prompt to ask.
  bool ConfirmCancel(const std::string& prompt, int minutes_left);
  // A failure the player acknowledges (UTF-8).
  void TellFailure(const std::string& message);
  // After a failed download: true when the player wants another try.
  bool OfferRetry();

 private:
  uikit::MessageBoxResult Ask(const uikit::MessageBoxRequest& request);

  QWidget* const owner_;
  QuietProgressPrinter& printer_;
};

#endif  // LAUNCHER_UI_DOWNLOAD_QUESTIONS_H_
