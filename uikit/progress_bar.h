// ProgressBar: a horizontal bar from "min" to "max" (0 and 100 unless set)
// showing "value". The background skin ("bkgndSkin") is stretched over the
// control; the bar skin ("posSkin") is stretched over the whole control too
// and cut off at the value, so a gradient keeps its shape as the bar grows.
// "showPercent" adds the percentage as text.
//
// Thread: UI thread. Owned by its parent widget.
#ifndef UIKIT_PROGRESS_BAR_H_
#define UIKIT_PROGRESS_BAR_H_

#include "uikit/window.h"

namespace uikit {

class ProgressBar : public Window {
 public:
  static constexpr char kClassName[] = "progress";

  explicit ProgressBar(QWidget* parent);

  std::vector<std::string_view> ClassChain() const override;
  bool SetAttribute(const QString& name, const QString& value, bool loading = false) override;

  // Clamped to the range.
  void SetValue(int value);
  int value() const { return value_; }
  // Ignored unless min < max; the value is clamped again.
  void SetRange(int min, int max);
  int min() const { return min_; }
  int max() const { return max_; }

 protected:
  void OnScaleChanged(int scale) override;
  void DrawContent(QPainter* painter) override;

 private:
  void ResolveSkins();

  int min_ = 0;
  int max_ = 100;
  int value_ = 0;
  bool show_percent_ = false;
  QString background_skin_name_;
  QString bar_skin_name_;
  const Skin* background_skin_ = nullptr;
  const Skin* bar_skin_ = nullptr;
};

}  // namespace uikit

#endif  // UIKIT_PROGRESS_BAR_H_
