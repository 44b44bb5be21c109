// CSpeedLimitDlg: the small dialog "设置限速" of the tray menu, where the
// player types the download speed limit in MB/s. OK checks the value
// (1 to 1000) and says what is wrong in a box, leaving the dialog open;
// Cancel, the close button and Escape leave without a value.
//
//   std::optional<int> value = CSpeedLimitDlg::Run(main_window, current);
//
// The dialog is modal, but the windows behind it keep painting and their
// frame ticks keep running (the download goes on meanwhile).
//
// Thread: UI thread. Run() owns the dialog for the time it is open.
#ifndef LAUNCHER_UI_SPEED_LIMIT_DLG_H_
#define LAUNCHER_UI_SPEED_LIMIT_DLG_H_

#include <optional>

#include <QString>

#include "uikit/host_dialog.h"

namespace uikit {
class Edit;
}

// What the dialog holds while it runs.
struct SpeedLimitDialogData {
  int initial_value = 0;
  int value = 0;
  bool accepted = false;
  QString initial_text;
};

class CSpeedLimitDlg : public uikit::HostDialog {
 public:
  static constexpr int kMinValue = 1;
  static constexpr int kMaxValue = 1000;

  explicit CSpeedLimitDlg(int current_value);

  // Runs the dialog over `owner` (may be null); the confirmed value, or
  // nothing when the player cancelled or the dialog could not be built.
  static std::optional<int> Run(QWidget* owner, int current_value);

  // The limit a field's text stands for: its leading digits as a number
  // from 1 to 1000. Nothing for anything else (empty, 0, over 1000, more
  // than 31 characters).
  static std::optional<int> ParseValue(const QString& text);

  const SpeedLimitDialogData& data() const { return data_; }
  uikit::Edit* edit() const;

 protected:
  // uikit::HostWindow:
  void OnInitDialog() override;
  bool OnCommand(uikit::Window* sender) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void OnOk();

  SpeedLimitDialogData data_;
};

#endif  // LAUNCHER_UI_SPEED_LIMIT_DLG_H_
