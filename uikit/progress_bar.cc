/*
 * Keeps a value inside a range and paints it as a skin cut off at the matching width. Attributes
 * from a layout and direct calls both end in SetValue() and SetRange(), which keep min < max and
 * the value between them; the drawing code divides by the range and relies on that. Skins are
 * remembered by name and looked up again when a name or the scale changes.
 */
#include "uikit/progress_bar.h"

#include <algorithm>

#include <QPainter>

#include "base/logging.h"
#include "uikit/application.h"
#include "uikit/skin.h"

namespace uikit {

ProgressBar::ProgressBar(QWidget* parent) : Window(parent) {
  set_text_flags(Qt::AlignCenter | Qt::TextSingleLine);
}

std::vector<std::string_view> ProgressBar::ClassChain() const {
  auto chain = Window::ClassChain();
  chain.push_back(kClassName);
  return chain;
}

// True means the name is known, even if the number was bad and the old state stays. Order matters:
// "value" is clamped to the range of that moment, so 150 set before a "max" of 200 becomes 100.
bool ProgressBar::SetAttribute(const QString& name, const QString& value, bool loading) {
  bool ok = true;
  if (name == u"min" || name == u"max" || name == u"value") {
    const int v = value.trimmed().toInt(&ok);
    if (!ok) {
      LOG(WARNING) << "progress attribute " << name.toStdString() << " is not a number";
    } else if (name == u"value") {
      SetValue(v);
    } else {
      SetRange(name == u"min" ? v : min_, name == u"max" ? v : max_);
    }
    return true;
  }
  if (name == u"showPercent") {
    show_percent_ = value.trimmed() != u"0";
    update();
    return true;
  }
  if (name == u"bkgndSkin" || name == u"posSkin") {
    (name == u"bkgndSkin" ? background_skin_name_ : bar_skin_name_) = value.trimmed();
    ResolveSkins();
    return true;
  }
  return Window::SetAttribute(name, value, loading);
}

void ProgressBar::SetValue(int value) {
  value = std::clamp(value, min_, max_);
  if (value == value_)
    return;
  value_ = value;
  update();
}

void ProgressBar::SetRange(int min, int max) {
  // An empty range would make DrawContent() divide by zero, so the old one is kept.
  if (min >= max) {
    LOG(WARNING) << "progress range " << min << ".." << max << " ignored";
    return;
  }
  min_ = min;
  max_ = max;
  // With a value of 80, a new range of 0..50 pulls it down to 50.
  value_ = std::clamp(value_, min_, max_);
  update();
}

// Needs a live Application. A name without a skin is logged and leaves the pointer null, and that
// part is then not drawn.
void ProgressBar::ResolveSkins() {
  const SkinTable& skins = Application::Get()->ui().skins();
  background_skin_ =
      background_skin_name_.isEmpty() ? nullptr : skins.Find(background_skin_name_, scale());
  bar_skin_ = bar_skin_name_.isEmpty() ? nullptr : skins.Find(bar_skin_name_, scale());
  if (!background_skin_name_.isEmpty() && !background_skin_)
    LOG(WARNING) << "no skin [" << background_skin_name_.toStdString() << "]";
  if (!bar_skin_name_.isEmpty() && !bar_skin_)
    LOG(WARNING) << "no skin [" << bar_skin_name_.toStdString() << "]";
  update();
}

void ProgressBar::OnScaleChanged(int scale) {
  Window::OnScaleChanged(scale);
  // The pointers held so far were found for the old scale.
  ResolveSkins();
}

void ProgressBar::DrawContent(QPainter* painter) {
  if (background_skin_)
    background_skin_->Draw(painter, rect(), 0);
  // Widened before the multiplication so that width times value does not overflow an int. A width
  // of 300 at 50 of 0..100 gives 150 pixels.
  const int filled =
      static_cast<int>(static_cast<long long>(width()) * (value_ - min_) / (max_ - min_));
  if (bar_skin_ && filled > 0) {
    painter->save();
    painter->setClipRect(QRect(0, 0, filled, height()));
    bar_skin_->Draw(painter, rect(), 0);
    // Lifts the clip again, or the percentage would be cut off at the value too.
    painter->restore();
  }
  // A text of the control's own takes the place of the percentage. The division rounds down: 2 of
  // 0..3 shows 66%.
  if (show_percent_ && text().isEmpty()) {
    painter->setFont(CurrentFont());
    painter->setPen(text_color().isValid() ? text_color() : QColor(Qt::black));
    painter->drawText(rect(), Qt::AlignCenter,
                      QString::number((value_ - min_) * 100 / (max_ - min_)) + u'%');
  }
}

}  // namespace uikit
