// A FerrowProcessDelegate that stands in for the main window: it records
// every call as one line of text, and keeps the download method in
// cdn.flag as the window does.
#ifndef TESTS_TASKS_RECORDING_DELEGATE_H_
#define TESTS_TASKS_RECORDING_DELEGATE_H_

#include <algorithm>
#include <string>
#include <vector>

#include "base/strings/string_util.h"
#include "install/install_state.h"
#include "launcher/ferrow_process_delegate.h"

// Tests compare these lines as text, so the wording, spacing and number format of each are part of
// what they rely on. Lines pile up in call order and are not cleared between steps, so a match may
// come from an earlier step.
class RecordingDelegate : public FerrowProcessDelegate {
 public:
  void RefreshStartButton() override { Record("RefreshStartButton"); }
  // Two decimals are kept and `lead` is left out: a target of 0.5 with animation reads
  // "SetProgress 0.50 1".
  void SetProgress(float target, bool animate, float lead) override {
    Record(base::StringPrintf("SetProgress %.2f %d", target, animate));
  }
  void SetProgressText(const std::string& text) override { Record("SetProgressText " + text); }
  // The skin comes last, so a Count() prefix can stop at the enabled state; an empty skin leaves a
  // trailing space that Has() would need.
  void SetStartButton(const std::string& text, bool enabled, const std::string& skin) override {
    Record("SetStartButton " + text + (enabled ? " enabled " : " disabled ") + skin);
  }
  void SetProgressTextLater(int ticks, const std::string& text) override {
    Record("SetProgressTextLater " + std::to_string(ticks) + " " + text);
  }
  void StartProgressCreep(int n) override { Record("StartProgressCreep " + std::to_string(n)); }
  void SetProgressRange(float from, float to) override {
    Record(base::StringPrintf("SetProgressRange %.2f %.2f", from, to));
  }
  void ShowFullPackageProgress(const FullPackageProgress& p) override {
    Record(base::StringPrintf("ShowFullPackageProgress %lld/%lld %d ", static_cast<long long>(p.bytes_done),
                              static_cast<long long>(p.bytes_total), p.speed) +
           p.version);
  }
  void ReportLaunchFailure(int code, const std::string& message) override {
    Record("ReportLaunchFailure " + std::to_string(code) + " " + message);
  }
  void OfferDownloadRetry() override { Record("OfferDownloadRetry"); }
  void ShowFullPackagePanel(bool show) override { Record(std::string("ShowFullPackagePanel ") + (show ? "1" : "0")); }
  // The flag means the opposite of `on`: turning the new method on clears it, and
  // IsNewDownloadMethod() reads it back inverted, without recording a line.
  void SetNewDownloadMethod(bool on) override {
    Record(std::string("SetNewDownloadMethod ") + (on ? "1" : "0"));
    if (on)
      ClearCdnFlag();
    else
      SetCdnFlag();
  }
  bool IsNewDownloadMethod() override { return !HasCdnFlag(); }

  void Record(const std::string& line) { calls.push_back(line); }
  // Matches at the start of a line only, and longer names count too: "SetProgressText" also counts
  // SetProgressTextLater lines.
  size_t Count(const std::string& prefix) const {
    return std::count_if(calls.begin(), calls.end(),
                         [&](const std::string& call) { return call.rfind(prefix, 0) == 0; });
  }
  // Needs the whole line, arguments included.
  bool Has(const std::string& line) const {
    return std::find(calls.begin(), calls.end(), line) != calls.end();
  }

  std::vector<std::string> calls;
};

#endif  // TESTS_TASKS_RECORDING_DELEGATE_H_
