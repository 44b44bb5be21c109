// FerrowProcessDelegate: how the task manager and the download tasks drive
// the main window. The main window implements it; every operation is called
// on the UI thread, and every one has a harmless default so an implementer
// overrides only what it shows. Texts are UTF-8.
#ifndef LAUNCHER_FERROW_PROCESS_DELEGATE_H_
#define LAUNCHER_FERROW_PROCESS_DELEGATE_H_

#include <string>

#include "launcher/full_package_progress.h"

// The start button's face while it offers a download (SetStartButton).
inline constexpr char kSkinStartInstall[] = "skin_btn_start_install";

class FerrowProcessDelegate {
 public:
  // Kept for the interface's order; no task sends it.
  virtual void NotifyReserved1() {}
  virtual void AskCancelDownload() {}
  // Kept for the interface's order; no task sends it.
  virtual void NotifyReserved3() {}
  // Re-evaluates the install state and sets the start button from it.
  virtual void RefreshStartButton() {}
  virtual void SetProgress(float target, bool animate, float lead) {}
  virtual void SetProgressText(const std::string& text) {}
  // `text` is what the button says (its pictures carry no words), `skin`
  // its face.
  virtual void SetStartButton(const std::string& text, bool enabled, const std::string& skin) {}
  // Shows `text` after `ticks` frame ticks (-1: cancels a pending text).
  virtual void SetProgressTextLater(int ticks, const std::string& text) {}
  virtual void StartProgressCreep(int n) {}
  virtual void SetProgressRange(float from, float to) {}
  virtual void ShowFullPackageProgress(const FullPackageProgress& progress) {}
  virtual void ReportLaunchFailure(int code, const std::string& message) {}
  virtual void OfferDownloadRetry() {}
  virtual void ShowFullPackagePanel(bool show) {}
  // The download method: on = the new method (no cdn.flag).
  virtual void SetNewDownloadMethod(bool on) {}
  virtual bool IsNewDownloadMethod() { return true; }
  virtual void RefreshNetInfo() {}
  virtual bool IsQuietMode() { return false; }
  virtual bool IsWindowActive() { return true; }

 protected:
  virtual ~FerrowProcessDelegate() = default;
};

#endif  // LAUNCHER_FERROW_PROCESS_DELEGATE_H_
