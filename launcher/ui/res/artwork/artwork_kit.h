// What every picture of the launcher's artwork is drawn with: the palette
// and fonts, the canvas of the pass being drawn, saving, pictures of button
// states side by side, outlined text, rounded shapes and dark panels.
//
//   BeginPass(out_dir, 2);                    // scale 200
//   QImage image = Canvas(64, 64);            // 128x128 pixels
//   ...
//   SavePng(image, "IMG_X");                  // png/IMG_X_200.png
#ifndef LAUNCHER_UI_RES_ARTWORK_ARTWORK_KIT_H_
#define LAUNCHER_UI_RES_ARTWORK_ARTWORK_KIT_H_

#include <functional>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

namespace artwork {

// Palette.
inline const QColor kNight(7, 12, 24);
inline const QColor kGold(230, 194, 116);
inline const QColor kGoldLight(255, 236, 190);
inline const QColor kGoldDeep(168, 116, 46);
inline const QColor kCream(240, 228, 200);
inline const QColor kInk(10, 15, 28);

inline constexpr char kCjkFamily[] = "WenQuanYi Micro Hei";
inline constexpr char kSerifFamily[] = "DejaVu Serif";

// Starts the pass that draws into `out_dir` at `scale` pixels per design
// pixel (1 for scale 100, 2 for scale 200).
void BeginPass(const QString& out_dir, int scale);
int PassScale();

QColor Alpha(QColor c, int alpha);
QFont Font(const char* family, double pixels, int weight = QFont::Normal);
// A transparent picture of `w`x`h` design pixels at the pass's scale.
QImage Canvas(int w, int h);
// Writes `image` to `relative` under the output directory; a picture that
// cannot be written ends the program.
void Save(const QImage& image, const QString& relative);
// Writes png/<name>.png, or png/<name>_200.png in the scale 200 pass.
void SavePng(const QImage& image, const char* name);

// The states of a button, in the order of its picture's parts.
enum State { kNormal = 0, kHover = 1, kPressed = 2, kDisabled = 3 };

// A picture of `states` equal parts side by side, each drawn by `draw`.
using CellPainter = std::function<void(QPainter&, const QRectF&, int state)>;
QImage Strip(int cell_w, int cell_h, int states, const CellPainter& draw);

void CenteredText(QPainter& p,
                  const QRectF& r,
                  const QString& text,
                  const QFont& font,
                  const QColor& color,
                  QPointF nudge = QPointF());
// Text with a soft dark outline, readable over pictures.
void OutlinedText(QPainter& p,
                  const QRectF& r,
                  const QString& text,
                  const QFont& font,
                  const QColor& fill,
                  const QColor& outline,
                  double width,
                  int flags = Qt::AlignCenter);

QPainterPath Rounded(const QRectF& r, double radius);
// A soft shadow around a rounded rectangle, `spread` pixels wide.
void SoftShadow(QPainter& p, const QRectF& panel, double radius, int spread, int max_alpha);

// A dark panel with a soft shadow, a rim and a fine gold line inside it.
struct PanelStyle {
  QRectF panel;
  double radius;
  int shadow;
  int shadow_alpha;
  QColor top, bottom, rim;
  double inner_inset;
  double inner_radius;
  int inner_alpha;
};

void DarkPanel(QPainter& p, const PanelStyle& s);

}  // namespace artwork

#endif  // LAUNCHER_UI_RES_ARTWORK_ARTWORK_KIT_H_
