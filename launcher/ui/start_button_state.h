// StartButtonState: what the main window's start button offers for an
// install state, and what the download it started came to. It holds no
// window: the main window asks it what to show and what a press does, and
// carries that out (button text and skin, the desktop shortcut, the game
// start or the download).
//
//   StartButtonState start;
//   StartButtonOffer offer = StartButtonState::OfferFor(QueryInstallState(), IsRepairMode());
//   if (start.Press(QueryInstallState(), IsRepairMode()) == StartAction::kDownload) ...
//   start.ResultLine("1.0.3.7");   // "updated to 1.0.3.7" after an update
//
// Thread: UI thread.
#ifndef LAUNCHER_UI_START_BUTTON_STATE_H_
#define LAUNCHER_UI_START_BUTTON_STATE_H_

#include <string>

#include "install/install_state.h"

// What a press of the start button does.
enum class StartAction {
  kStartGame,
  kDownload,
};

// Which desktop shortcut the window makes when it offers a state.
enum class StartShortcut {
  kNone,
  // To the launcher: the game is not there yet.
  kLauncher,
  // To the game's starter.
  kGame,
};

struct StartButtonOffer {
  // Ready: there is nothing to offer, the game starts at once.
  StartAction action = StartAction::kStartGame;
  std::string text;
  std::string skin;
  StartShortcut shortcut = StartShortcut::kNone;
};

class StartButtonState {
 public:
  // The skin every start button shows in a repair run.
  static constexpr char kSkinRepair[] = "skin_btn_start_repair";

  // The offer for `state`; a repair run offers the repair where a full
  // package would be downloaded.
  static StartButtonOffer OfferFor(InstallState state, bool repair_mode);
  // The skin the button shows when a task asks for `skin`.
  static std::string SkinFor(const std::string& skin, bool repair_mode);

  // The player pressed the button (or the run pressed it for them) in
  // `state`: a download is remembered with what it had to do.
  StartAction Press(InstallState state, bool repair_mode);

  // A quiet run's one-line result once the game starts at `version`: what
  // the download of this run did, or that nothing had to be done.
  std::string ResultLine(const std::string& version) const;

 private:
  // What the download started in this run had to do (Ready: none ran).
  InstallState download_from_ = Ready;
  // The repair flag goes once the repair has finished: remembered here.
  bool repair_run_ = false;
};

#endif  // LAUNCHER_UI_START_BUTTON_STATE_H_
