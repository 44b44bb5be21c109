/*
 * Maps an install state and the repair switch to the start button's offer, and words what a run's
 * download did. OfferFor and SkinFor depend on their arguments alone; Press stores the state and
 * switch of a download, and ResultLine reads them later.
 */
#include "launcher/ui/start_button_state.h"

#include "launcher/ferrow_process_delegate.h"

namespace {

// What the start button says when it offers the work of an install state.
constexpr char kStartFullPackage[] = "下载完整包";
constexpr char kStartRepair[] = "修复客户端";
constexpr char kStartUpdate[] = "更新";

}  // namespace

StartButtonOffer StartButtonState::OfferFor(InstallState state, bool repair_mode) {
  switch (state) {
    case NeedFullPackage:
      return {StartAction::kDownload, repair_mode ? kStartRepair : kStartFullPackage,
              kSkinStartInstall, StartShortcut::kLauncher};
    case NeedPatches:
      return {StartAction::kDownload, kStartUpdate, kSkinStartInstall, StartShortcut::kNone};
    case Ready:
      break;
  }
  return {StartAction::kStartGame, std::string(), std::string(), StartShortcut::kGame};
}

std::string StartButtonState::SkinFor(const std::string& skin, bool repair_mode) {
  return repair_mode ? kSkinRepair : skin;
}

StartAction StartButtonState::Press(InstallState state, bool repair_mode) {
  // Returns before the fields are touched: the press that starts the game after a repair must not
  // erase the record, or ResultLine would say "is current" instead of "repaired".
  if (state == Ready)
    return StartAction::kStartGame;
  download_from_ = state;
  repair_run_ = repair_mode;
  return StartAction::kDownload;
}

std::string StartButtonState::ResultLine(const std::string& version) const {
  if (download_from_ == NeedFullPackage)
    return (repair_run_ ? "repaired " : "installed ") + version;
  if (download_from_ == NeedPatches)
    return "updated to " + version;
  return version + " is current";
}
