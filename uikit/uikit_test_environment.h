// The toolkit's test programs share one uikit::Application on Qt's
// offscreen platform, set up before the first test with the fixture
// resources of uikit/test_data (":/uikit_test") and pictures drawn in
// memory:
//
//   PNG:TEST_BG    20 × 20, red        (skin_bg at scale 100)
//   PNG:TEST_BG2   40 × 40, blue       (skin_bg at scale 200)
//   PNG:TEST_BTN3  30 × 10, 3 states: red, green, blue
//   PNG:TEST_BTN4  40 × 10, 4 states: red, green, blue, grey
//   ICON:ICON_TEST_16, ICON:ICON_TEST_32
//
// and the layout variable "site" = "https://example.test".
#ifndef UIKIT_UIKIT_TEST_ENVIRONMENT_H_
#define UIKIT_UIKIT_TEST_ENVIRONMENT_H_

#include <ostream>

#include <QColor>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

namespace uikit_test {

// Pictures of `width` × `height` cut into parts of the given colours.
QByteArray MakeStripPng(int width, int height, const QList<QColor>& parts);

// Input as the window system would deliver it to `widget` (events that the
// widget ignores travel to its parents).
void SendMousePress(QWidget* widget, QPoint pos);
void SendMouseMove(QWidget* widget, QPoint pos);
void SendMouseRelease(QWidget* widget, QPoint pos);
void SendEnter(QWidget* widget);
void SendLeave(QWidget* widget);

// Runs Qt's event loop for `ms` milliseconds.
void RunQtFor(int ms);

}  // namespace uikit_test

// Readable values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QRect& r, std::ostream* os) {
  *os << "QRect(" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ")";
}
inline void PrintTo(const QSize& s, std::ostream* os) {
  *os << "QSize(" << s.width() << "x" << s.height() << ")";
}
inline void PrintTo(const QPoint& p, std::ostream* os) {
  *os << "QPoint(" << p.x() << "," << p.y() << ")";
}
inline void PrintTo(const QColor& c, std::ostream* os) {
  *os << c.name(QColor::HexArgb).toStdString();
}

#endif  // UIKIT_UIKIT_TEST_ENVIRONMENT_H_
