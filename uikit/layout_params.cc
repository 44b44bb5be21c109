/*
 * Parses the position and size attributes of a control and later turns them into pixels for a
 * given parent size, scale and content size. SetAttribute checks a whole value in local variables
 * before it touches the fields, so a malformed one changes nothing. The fields keep unscaled
 * design values, so Compute can run again for another parent size or scale without new parsing.
 */
#include "uikit/layout_params.h"

#include <algorithm>
#include <cmath>

#include <QStringList>

#include "base/logging.h"

namespace uikit {

namespace {

// Design values beyond this are typing errors, not windows.
constexpr double kLargestDesignValue = 100000;

// Accepts whole numbers from -2 (kMatchParent) up to the limit, so both negative markers pass and
// -3 fails. The output is written only on success.
bool ParseSizeSpec(const QString& text, int* out) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  if (!ok || v < LayoutParams::kMatchParent || v > kLargestDesignValue)
    return false;
  *out = v;
  return true;
}

void LogBad(const QString& name, const QString& value) {
  LOG(WARNING) << "layout attribute " << name.toStdString() << "=\"" << value.toStdString()
               << "\" is malformed";
}

}  // namespace

// static
int LayoutParams::Scale(double design_pixels, int scale) {
  // The scale is a percentage and halves round away from zero: 15 at scale 150 is 22.5 and gives
  // 23, -15 gives -23.
  return static_cast<int>(std::lround(design_pixels * scale / 100.0));
}

// static
bool LayoutParams::ParseCoord(const QString& raw, Coord* coord) {
  QString text = raw.trimmed();
  Coord c;
  // The markers exclude each other. "-10%" is taken as an end reference, and the "10%" left over
  // then fails to parse as a number.
  if (text.startsWith(u'-')) {
    c.reference = Coord::kEnd;
    text = text.mid(1);
  } else if (text.startsWith(u'|')) {
    c.reference = Coord::kCenter;
    text = text.mid(1);
  } else if (text.endsWith(u'%')) {
    c.reference = Coord::kPercent;
    text.chop(1);
  }
  bool ok = false;
  c.value = text.trimmed().toDouble(&ok);
  // The finite test is needed for "nan", which would pass both range comparisons.
  if (!ok || !std::isfinite(c.value) || std::fabs(c.value) > kLargestDesignValue)
    return false;
  // Only the centre reference takes a signed offset.
  if (c.reference != Coord::kCenter && c.value < 0)
    return false;
  *coord = c;
  return true;
}

// True means that the name is handled here, even if its value was rejected.
bool LayoutParams::SetAttribute(const QString& name, const QString& value) {
  if (name == u"pos") {
    const QStringList parts = value.split(u',');
    if (parts.size() != 2 && parts.size() != 4) {
      LogBad(name, value);
      return true;
    }
    Coord parsed[4];
    for (qsizetype i = 0; i < parts.size(); ++i) {
      if (!ParseCoord(parts[i], &parsed[i])) {
        LogBad(name, value);
        return true;
      }
    }
    // A pos of two parts leaves older values in the last two entries; the count keeps Compute from
    // reading them.
    pos_count_ = static_cast<int>(parts.size());
    std::copy(parsed, parsed + pos_count_, pos_);
    return true;
  }
  if (name == u"size") {
    const QStringList parts = value.split(u',');
    int w = 0, h = 0;
    if (parts.size() != 2 || !ParseSizeSpec(parts[0], &w) || !ParseSizeSpec(parts[1], &h)) {
      LogBad(name, value);
      return true;
    }
    width_ = w;
    height_ = h;
    return true;
  }
  if (name == u"width" || name == u"height") {
    int v = 0;
    if (!ParseSizeSpec(value, &v)) {
      LogBad(name, value);
      return true;
    }
    (name == u"width" ? width_ : height_) = v;
    return true;
  }
  if (name == u"offset") {
    const QStringList parts = value.split(u',');
    bool ok_x = false, ok_y = false;
    // With a wrong number of parts both flags stay false, so the check below rejects the value.
    const double x = parts.size() == 2 ? parts[0].trimmed().toDouble(&ok_x) : 0;
    const double y = parts.size() == 2 ? parts[1].trimmed().toDouble(&ok_y) : 0;
    if (!ok_x || !ok_y || std::fabs(x) > 10 || std::fabs(y) > 10) {
      LogBad(name, value);
      return true;
    }
    offset_ = QPointF(x, y);
    return true;
  }
  return false;
}

// static
int LayoutParams::Resolve(const Coord& coord, int parent_length, int scale) {
  // In a parent 400 pixels long at scale 150, "10" gives 15, "-10" gives 385, "|-20" gives 170 and
  // "25%" gives 100. The percentage ignores the scale because the parent's length is already in
  // pixels.
  switch (coord.reference) {
    case Coord::kStart:
      return Scale(coord.value, scale);
    case Coord::kEnd:
      return parent_length - Scale(coord.value, scale);
    case Coord::kCenter:
      return parent_length / 2 + Scale(coord.value, scale);
    case Coord::kPercent:
      return static_cast<int>(std::lround(parent_length * coord.value / 100.0));
  }
  return 0;
}

// static
int LayoutParams::ResolveSize(int spec, int available, int scale, int content) {
  // Both markers must be dealt with before Scale, which would treat them as lengths.
  if (spec == kMatchParent)
    return std::max(0, available);
  if (spec == kWrapContent)
    return std::max(0, content);
  return Scale(spec, scale);
}

int LayoutParams::ResolveWidth(int available, int scale, int content) const {
  return ResolveSize(width_, available, scale, content);
}

int LayoutParams::ResolveHeight(int available, int scale, int content) const {
  return ResolveSize(height_, available, scale, content);
}

QRect LayoutParams::Compute(const QSize& parent, int scale, const QSize& content) const {
  QRect rect;
  // Two corners fix the size, so the width and height specs are not read. Corners in the wrong
  // order give a size of zero, not a negative one.
  if (pos_count_ == 4) {
    const int left = Resolve(pos_[0], parent.width(), scale);
    const int top = Resolve(pos_[1], parent.height(), scale);
    const int right = Resolve(pos_[2], parent.width(), scale);
    const int bottom = Resolve(pos_[3], parent.height(), scale);
    rect = QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
  } else {
    // A size that fills the parent takes what remains after the position: left 100 in a parent 400
    // wide leaves 300.
    const int left = pos_count_ == 2 ? Resolve(pos_[0], parent.width(), scale) : 0;
    const int top = pos_count_ == 2 ? Resolve(pos_[1], parent.height(), scale) : 0;
    rect = QRect(left, top, ResolveSize(width_, parent.width() - left, scale, content.width()),
                 ResolveSize(height_, parent.height() - top, scale, content.height()));
  }
  // The shift is a share of the final size, so it has to come last: -0.5 at width 101 moves the
  // control by -51.
  rect.translate(static_cast<int>(std::lround(offset_.x() * rect.width())),
                 static_cast<int>(std::lround(offset_.y() * rect.height())));
  return rect;
}

}  // namespace uikit
