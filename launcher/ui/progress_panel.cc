/*
 * Writes progress, download figures and the network line into a window's controls, found by name
 * at each use. SetProgress() lets the animator choose a value and ShowProgress() records and draws
 * it. The flag shown_ links the rest: figures are written only while it is set, and a network line
 * that has text gets the opposite visibility.
 */
#include "launcher/ui/progress_panel.h"

#include <optional>

#include <QString>

#include "base/logging.h"
#include "launcher/ui/failure_line.h"
#include "launcher/ui/full_package_panel_text.h"
#include "launcher/ui/named_controls.h"
#include "uikit/host_window.h"
#include "uikit/progress_bar.h"

ProgressPanel::ProgressPanel(const uikit::HostWindow& window) : window_(window) {}

ProgressPanel::~ProgressPanel() = default;

void ProgressPanel::SetProgress(float target, bool animate, float lead) {
  if (std::optional<float> x = animator_.SetProgress(target, animate, lead))
    ShowProgress(*x);
}

void ProgressPanel::ShowProgress(float x) {
  // Recorded before the early return, so the animator keeps its place even when there is no bar or
  // nothing to draw.
  animator_.set_shown(x);
  uikit::ProgressBar* bar =
      window_.FindChildByName2<uikit::ProgressBar>(QStringLiteral("prog_bar"));
  if (!bar || x <= 0)
    return;
  const int value = animator_.BarValue(x);
  bar->SetValue(value);
  // The value is the position within the current range: with a range of 0 to 0.5, x = 1 gives 50
  // and the taskbar progress stays. At 100 it is dropped, and a later lower value makes a new one.
  if (value >= 100) {
    taskbar_progress_.reset();
    return;
  }
  if (!taskbar_progress_)
    taskbar_progress_ = std::make_unique<TaskbarProgress>();
  taskbar_progress_->SetValue(value);
}

void ProgressPanel::SetText(const std::string& text) {
  if (!text.empty())
    last_text_ = text;
  SetControlText(window_, "prog_text", text);
}

void ProgressPanel::ShowPanel(bool show) {
  const QString value = show ? QStringLiteral("1") : QStringLiteral("0");
  for (const char16_t* name : {u"tip_download_full_bag_btns", u"tip_download_full_bag_info"}) {
    if (uikit::Window* w = window_.FindChildByName2<uikit::Window>(QString::fromUtf16(name)))
      w->SetAttribute(QStringLiteral("show"), value);
  }
  shown_ = show;
  // With no network text the control is left alone, so hiding the panel does not uncover an empty
  // line.
  if (!net_info_.empty())
    SetControlShown(window_, "text_net_info", !show);
}

void ProgressPanel::ToggleDetails() {
  // Only the figures are switched here; the panel's buttons keep their state, unlike in
  // ShowPanel().
  shown_ = !shown_;
  SetControlShown(window_, "tip_download_full_bag_info", shown_);
  if (!net_info_.empty())
    SetControlShown(window_, "text_net_info", !shown_);
}

void ProgressPanel::ShowFigures(const FullPackageProgress& progress) {
  // Kept even while the panel is hidden, so last_figures() stays current. The controls are filled
  // by the next call made while it shows.
  last_figures_ = progress;
  if (!shown_)
    return;
  SetControlText(window_, "start_dfb_left_time", LeftTimeText(progress));
  SetControlText(window_, "start_dfb_progress", ProgressAmountText(progress));
  SetControlText(window_, "start_dfb_speed", SpeedText(progress));
  SetControlText(window_, "start_dfb_version", progress.version);
}

void ProgressPanel::ShowRepairLook() {
  SetControlText(window_, "s_start_dfb_version", "修复版本：");
  SetControlText(window_, "s_start_dfb_speed", "当前修复速度：");
  if (uikit::Window* panel =
          window_.FindChildByName2<uikit::Window>(QStringLiteral("tip_download_full_bag_info")))
    panel->SetAttribute(QStringLiteral("skin"), QStringLiteral("skin_task_repair_tip"));
}

void ProgressPanel::ShowFailedState() {
  LOG(WARNING) << "the download failed: " << last_text_;
  // The figures of the failed run would read as if it went on.
  last_figures_ = FullPackageProgress();
  for (const char* figure :
       {"start_dfb_left_time", "start_dfb_progress", "start_dfb_speed", "start_dfb_version"})
    SetControlText(window_, figure, std::string());
  // The panel lies over the start button, which offers the retry.
  ShowPanel(false);
  // Written straight to the control, not through SetText(), which would replace the full cause in
  // last_text_ with the short line.
  SetControlText(window_, "prog_text", ShortFailureLine(last_text_));
}

void ProgressPanel::SetNetInfo(std::string net_info) {
  net_info_ = std::move(net_info);
  if (net_info_.empty()) {
    SetControlShown(window_, "text_net_info", false);
    return;
  }
  // Sets the texts only; ShowPanel() and ToggleDetails() decide when the line shows.
  SetControlText(window_, "text_net_info", net_info_);
  SetControlText(window_, "text_net_info_tip", net_info_);
}
