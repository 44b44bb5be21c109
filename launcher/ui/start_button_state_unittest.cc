// What the start button offers for each install state, and the result line
// a quiet run prints after the presses of a run.

#include "launcher/ui/start_button_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/ferrow_process_delegate.h"

namespace {

// Covers both modes for each state: the repair switch changes the text for NeedFullPackage only,
// and leaves the offers for NeedPatches and Ready as they are.
TEST(StartButtonStateTest, OfferForEachStateAndMode) {
  struct Case {
    InstallState state;
    bool repair_mode;
    StartAction action;
    std::string text;
    std::string skin;
    StartShortcut shortcut;
  } cases[] = {
      {NeedFullPackage, false, StartAction::kDownload, "下载完整包", kSkinStartInstall,
       StartShortcut::kLauncher},
      {NeedFullPackage, true, StartAction::kDownload, "修复客户端", kSkinStartInstall,
       StartShortcut::kLauncher},
      {NeedPatches, false, StartAction::kDownload, "更新", kSkinStartInstall, StartShortcut::kNone},
      {NeedPatches, true, StartAction::kDownload, "更新", kSkinStartInstall, StartShortcut::kNone},
      {Ready, false, StartAction::kStartGame, "", "", StartShortcut::kGame},
      {Ready, true, StartAction::kStartGame, "", "", StartShortcut::kGame},
  };
  for (const Case& c : cases) {
    // Names the failing row, since the checks below are shared by all the rows.
    SCOPED_TRACE(testing::Message() << "state " << c.state << ", repair " << c.repair_mode);
    const StartButtonOffer offer = StartButtonState::OfferFor(c.state, c.repair_mode);
    EXPECT_EQ(c.action, offer.action);
    EXPECT_EQ(c.text, offer.text);
    EXPECT_EQ(c.skin, offer.skin);
    EXPECT_EQ(c.shortcut, offer.shortcut);
  }
}

TEST(StartButtonStateTest, RepairRunShowsTheRepairSkinWhateverTheTaskAsks) {
  // One skin comes from the shared constant and one is a plain name, to show that SkinFor passes
  // on what it is given unless the repair switch is on.
  for (const char* skin : {kSkinStartInstall, "skin_btn_start"}) {
    EXPECT_EQ(skin, StartButtonState::SkinFor(skin, false));
    EXPECT_EQ("skin_btn_start_repair", StartButtonState::SkinFor(skin, true));
  }
}

// Replays the presses of one run on a single object and then asks for its result line. The last
// press that started a download decides the wording; a Ready press changes nothing.
TEST(StartButtonStateTest, ResultLineSaysWhatTheRunsDownloadDid) {
  struct Press {
    InstallState state;
    bool repair_mode;
    StartAction expected;
  };
  // With no press, the initial Ready state gives "is current". In the last row NeedFullPackage is
  // stored first and NeedPatches replaces it, so the line says "updated to" and not "installed".
  // The repair switch alters the wording for a full package only, so an update under it is still
  // an update.
  struct Case {
    const char* what;
    std::vector<Press> presses;
    std::string result;
  } cases[] = {
      {"nothing pressed", {}, "2.1.0.5 is current"},
      {"ready at the press", {{Ready, false, StartAction::kStartGame}}, "2.1.0.5 is current"},
      {"full package", {{NeedFullPackage, false, StartAction::kDownload}}, "installed 2.1.0.5"},
      {"repair", {{NeedFullPackage, true, StartAction::kDownload}}, "repaired 2.1.0.5"},
      {"update", {{NeedPatches, false, StartAction::kDownload}}, "updated to 2.1.0.5"},
      {"update under the repair switch",
       {{NeedPatches, true, StartAction::kDownload}},
       "updated to 2.1.0.5"},
      // The repair switch is gone once the repair has finished; the game's
      // start must still call it a repair.
      {"ready after a repair",
       {{NeedFullPackage, true, StartAction::kDownload}, {Ready, false, StartAction::kStartGame}},
       "repaired 2.1.0.5"},
      {"retried as an update after a full package",
       {{NeedFullPackage, false, StartAction::kDownload},
        {NeedPatches, false, StartAction::kDownload}},
       "updated to 2.1.0.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh object for each row, because the remembered download would otherwise carry over into
    // the next one.
    StartButtonState start;
    for (const Press& press : c.presses)
      EXPECT_EQ(press.expected, start.Press(press.state, press.repair_mode));
    EXPECT_EQ(c.result, start.ResultLine("2.1.0.5"));
  }
}

}  // namespace
