// Draws every picture of the launcher's UI resources: the main window's
// background and frame, the buttons with their states side by side, panels,
// badges, dialog frames and icons, and the application icon. Every picture
// is drawn twice: at scale 100 ("IMG_X.png") and at scale 200
// ("IMG_X_200.png", twice the pixels, for windows shown at scale 200); the
// main background has its own large picture, IMG_MAIN_QV_BG2. The start
// buttons carry no words: the button draws the text it is given. The
// pictures in ../png and ../icon are this program's output and are
// committed with it; run it again after a change:
//
//   ninja -C build launcher_ui_artwork
//   build/tools/launcher_ui_artwork launcher/ui/res
//
// Output is the same on every run (fixed random seeds). Text needs the fonts
// "WenQuanYi Micro Hei" and "DejaVu Serif" (fonts-wqy-microhei,
// fonts-dejavu-core).

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

// Palette.
const QColor kNight(7, 12, 24);
const QColor kGold(230, 194, 116);
const QColor kGoldLight(255, 236, 190);
const QColor kGoldDeep(168, 116, 46);
const QColor kCream(240, 228, 200);
const QColor kInk(10, 15, 28);

const char kCjkFamily[] = "WenQuanYi Micro Hei";
const char kSerifFamily[] = "DejaVu Serif";

QString g_out_dir;
// The pass being drawn: 1 for scale 100, 2 for scale 200. Pictures are
// drawn in design pixels; the canvas holds `g_scale` pixels per design
// pixel.
int g_scale = 1;

QColor Alpha(QColor c, int alpha) {
  c.setAlpha(alpha);
  return c;
}

QFont Font(const char* family, double pixels, int weight = QFont::Normal) {
  QFont font(QString::fromUtf8(family));
  font.setPixelSize(static_cast<int>(std::lround(pixels)));
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setStyleStrategy(QFont::PreferAntialias);
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

QImage Canvas(int w, int h) {
  QImage image(w * g_scale, h * g_scale, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(g_scale);
  image.fill(Qt::transparent);
  return image;
}

void Save(const QImage& image, const QString& relative) {
  const QString path = g_out_dir + u'/' + relative;
  QDir().mkpath(QFileInfo(path).absolutePath());
  if (!image.convertToFormat(QImage::Format_ARGB32).save(path, "PNG", 9)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    std::exit(1);
  }
  std::printf("%s %dx%d\n", qPrintable(relative), image.width(), image.height());
}

void SavePng(const QImage& image, const char* name) {
  const QString suffix = g_scale == 1 ? QString() : QStringLiteral("_200");
  Save(image, QStringLiteral("png/%1%2.png").arg(QString::fromUtf8(name), suffix));
}

// A picture of `states` equal parts side by side, each drawn by `draw`.
using CellPainter = std::function<void(QPainter&, const QRectF&, int state)>;
QImage Strip(int cell_w, int cell_h, int states, const CellPainter& draw) {
  QImage image = Canvas(cell_w * states, cell_h);
  for (int s = 0; s < states; ++s) {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setClipRect(QRect(cell_w * s, 0, cell_w, cell_h));
    draw(p, QRectF(cell_w * s, 0, cell_w, cell_h), s);
  }
  return image;
}

enum State { kNormal = 0, kHover = 1, kPressed = 2, kDisabled = 3 };

void CenteredText(QPainter& p,
                  const QRectF& r,
                  const QString& text,
                  const QFont& font,
                  const QColor& color,
                  QPointF nudge = QPointF()) {
  p.setFont(font);
  p.setPen(color);
  p.drawText(r.translated(nudge), Qt::AlignCenter, text);
}

// Text with a soft dark outline, readable over pictures.
void OutlinedText(QPainter& p,
                  const QRectF& r,
                  const QString& text,
                  const QFont& font,
                  const QColor& fill,
                  const QColor& outline,
                  double width,
                  int flags = Qt::AlignCenter) {
  QPainterPath path;
  const QFontMetricsF metrics(font);
  const QSizeF size(metrics.horizontalAdvance(text), metrics.ascent() + metrics.descent());
  double x = r.left();
  if (flags & Qt::AlignHCenter)
    x = r.center().x() - size.width() / 2;
  else if (flags & Qt::AlignRight)
    x = r.right() - size.width();
  const double y = r.center().y() - size.height() / 2 + metrics.ascent();
  path.addText(QPointF(x, y), font, text);
  p.save();
  p.setPen(QPen(outline, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawPath(path);
  p.restore();
}

QPainterPath Rounded(const QRectF& r, double radius) {
  QPainterPath path;
  path.addRoundedRect(r, radius, radius);
  return path;
}

// A soft shadow around a rounded rectangle, `spread` pixels wide.
void SoftShadow(QPainter& p, const QRectF& panel, double radius, int spread, int max_alpha) {
  p.save();
  p.setPen(Qt::NoPen);
  for (int i = spread; i >= 1; --i) {
    const double t = 1.0 - static_cast<double>(i) / (spread + 1);
    p.setBrush(QColor(0, 0, 0, static_cast<int>(max_alpha * t * t / spread * 2.2)));
    p.drawPath(Rounded(panel.adjusted(-i, -i, i, i), radius + i));
  }
  p.restore();
}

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

void DarkPanel(QPainter& p, const PanelStyle& s) {
  SoftShadow(p, s.panel, s.radius, s.shadow, s.shadow_alpha);
  QLinearGradient fill(0, s.panel.top(), 0, s.panel.bottom());
  fill.setColorAt(0, s.top);
  fill.setColorAt(1, s.bottom);
  p.setPen(QPen(s.rim, 1));
  p.setBrush(fill);
  p.drawPath(Rounded(s.panel.adjusted(0.5, 0.5, -0.5, -0.5), s.radius));
  const double inset = s.inner_inset + 0.5;
  p.setPen(QPen(Alpha(kGold, s.inner_alpha), 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(Rounded(s.panel.adjusted(inset, inset, -inset, -inset), s.inner_radius));
}

// ---------------------------------------------------------------------------
// Main window.

constexpr double kFrameRadius = 8;
const QRectF kPanel(8, 8, 1264, 752);

void DrawBorder(QPainter& p) {
  SoftShadow(p, kPanel, kFrameRadius, 8, 150);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(11, 18, 34));
  p.drawPath(Rounded(kPanel, kFrameRadius));
  p.setPen(QPen(QColor(107, 85, 48), 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(Rounded(kPanel.adjusted(0.5, 0.5, -0.5, -0.5), kFrameRadius));
}

// Ridge line of a mountain layer: a few sines plus seeded roughness.
std::vector<QPointF> Ridge(double base, double amplitude, unsigned seed, double step) {
  std::mt19937 random(seed);
  auto unit = [&random] { return (random() % 10000) / 10000.0; };
  const double p1 = unit() * 6.28, p2 = unit() * 6.28, p3 = unit() * 6.28;
  std::vector<QPointF> points;
  double rough = 0;
  for (double x = 0; x <= 1280 + step; x += step) {
    rough = rough * 0.7 + (unit() - 0.5) * 0.6;
    const double y =
        base - amplitude * (0.55 * std::sin(x / 173.0 + p1) + 0.3 * std::sin(x / 71.0 + p2) +
                            0.15 * std::sin(x / 29.0 + p3) + 0.12 * rough);
    points.emplace_back(x, y);
  }
  return points;
}

void MountainLayer(QPainter& p,
                   const std::vector<QPointF>& ridge,
                   const QColor& top,
                   const QColor& bottom,
                   const QColor& rim) {
  QPainterPath path;
  path.moveTo(0, 768);
  for (const QPointF& pt : ridge)
    path.lineTo(pt);
  path.lineTo(1280, 768);
  path.closeSubpath();
  double highest = 768;
  for (const QPointF& pt : ridge)
    highest = std::min(highest, pt.y());
  QLinearGradient fill(0, highest, 0, 768);
  fill.setColorAt(0, top);
  fill.setColorAt(1, bottom);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawPath(path);
  QPainterPath line;
  line.moveTo(ridge.front());
  for (const QPointF& pt : ridge)
    line.lineTo(pt);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(rim, 1.4));
  p.drawPath(line);
}

void Castle(QPainter& p, const QColor& body) {
  p.setPen(Qt::NoPen);
  p.setBrush(body);
  struct Tower {
    double x, w, top, roof;
  } towers[] = {
      {1018, 22, 488, 34}, {1046, 30, 458, 46}, {1082, 18, 500, 28},
      {1106, 26, 474, 40}, {1138, 16, 508, 24},
  };
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  path.addRect(QRectF(1010, 512, 150, 80));  // the wall
  for (int i = 0; i < 9; ++i)
    path.addRect(QRectF(1010 + i * 17, 505, 9, 8));  // battlements
  for (const Tower& t : towers) {
    path.addRect(QRectF(t.x, t.top, t.w, 600 - t.top));
    QPainterPath roof;
    roof.moveTo(t.x - 3, t.top);
    roof.lineTo(t.x + t.w / 2, t.top - t.roof);
    roof.lineTo(t.x + t.w + 3, t.top);
    roof.closeSubpath();
    path.addPath(roof);
  }
  p.drawPath(path.simplified());
  // Banners and lit windows.
  p.setPen(QPen(body, 1.2));
  p.drawLine(QPointF(1061, 412), QPointF(1061, 398));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(196, 72, 52));
  QPainterPath flag;
  flag.moveTo(1061, 398);
  flag.lineTo(1075, 402);
  flag.lineTo(1061, 406);
  flag.closeSubpath();
  p.drawPath(flag);
  const QPointF windows[] = {{1027, 500}, {1058, 472}, {1058, 490}, {1115, 488}, {1088, 512},
                             {1031, 530}, {1120, 530}, {1062, 540}, {1144, 520}};
  for (const QPointF& w : windows) {
    QRadialGradient glow(w + QPointF(1.5, 2.5), 7);
    glow.setColorAt(0, QColor(255, 196, 110, 120));
    glow.setColorAt(1, QColor(255, 196, 110, 0));
    p.setBrush(glow);
    p.drawEllipse(w + QPointF(1.5, 2.5), 7, 7);
    p.setBrush(QColor(255, 214, 140));
    p.drawRect(QRectF(w, QSizeF(3, 5)));
  }
}

void Logo(QPainter& p) {
  // "ARDUNE" in gold with a dark outline, and the 3 in a ring beside it.
  const QFont title = Font(kSerifFamily, 92, QFont::Bold);
  QPainterPath word;
  word.addText(QPointF(112, 268), title, QStringLiteral("ARDUNE"));
  const QRectF bounds = word.boundingRect();
  for (int i = 6; i >= 1; --i) {
    p.setPen(QPen(QColor(0, 0, 0, 28), i * 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(word.translated(0, 3));
  }
  p.setPen(QPen(QColor(40, 24, 8), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(word);
  QLinearGradient gold(0, bounds.top(), 0, bounds.bottom());
  gold.setColorAt(0, QColor(255, 244, 204));
  gold.setColorAt(0.45, kGold);
  gold.setColorAt(0.55, QColor(196, 142, 62));
  gold.setColorAt(1, QColor(250, 214, 140));
  p.setPen(Qt::NoPen);
  p.setBrush(gold);
  p.drawPath(word);

  const QPointF ring_centre(bounds.right() + 62, bounds.center().y() + 2);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(40, 24, 8), 9));
  p.drawEllipse(ring_centre, 44, 44);
  p.setPen(QPen(gold, 5));
  p.drawEllipse(ring_centre, 44, 44);
  p.setPen(QPen(Alpha(kGold, 120), 1.2));
  p.drawEllipse(ring_centre, 36, 36);
  QPainterPath three;
  const QFont digit = Font(kSerifFamily, 70, QFont::Bold);
  const QRectF digit_box = QFontMetricsF(digit).tightBoundingRect(QStringLiteral("3"));
  three.addText(ring_centre - digit_box.center(), digit, QStringLiteral("3"));
  p.setPen(QPen(QColor(40, 24, 8), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(three);
  p.setPen(Qt::NoPen);
  p.setBrush(gold);
  p.drawPath(three);

  // Tag lines.
  p.setPen(QPen(Alpha(kGold, 150), 1));
  p.drawLine(QPointF(116, 306), QPointF(250, 306));
  p.drawLine(QPointF(448, 306), QPointF(ring_centre.x() + 44, 306));
  QFont caps = Font(kSerifFamily, 15, QFont::DemiBold);
  caps.setLetterSpacing(QFont::AbsoluteSpacing, 5);
  p.setFont(caps);
  p.setPen(QColor(238, 222, 180));
  p.drawText(QRectF(250, 296, 198, 20), Qt::AlignCenter, QStringLiteral("SUNFOLD"));
  QFont cjk = Font(kCjkFamily, 24);
  cjk.setLetterSpacing(QFont::AbsoluteSpacing, 8);
  OutlinedText(p, QRectF(112, 322, ring_centre.x() + 44 - 112, 36),
               QStringLiteral("奇幻大陆 · 再启征程"), cjk, QColor(246, 236, 214),
               QColor(10, 8, 20, 180), 3);
}

void DrawMainArt(QPainter& p) {
  const QRectF area = kPanel.adjusted(1, 1, -1, -1);
  p.setClipPath(Rounded(area, kFrameRadius - 1));

  // Dusk sky.
  QLinearGradient sky(0, area.top(), 0, 620);
  sky.setColorAt(0.0, QColor(6, 10, 24));
  sky.setColorAt(0.38, QColor(18, 32, 70));
  sky.setColorAt(0.66, QColor(58, 60, 108));
  sky.setColorAt(0.82, QColor(164, 96, 88));
  sky.setColorAt(0.93, QColor(232, 150, 88));
  sky.setColorAt(1.0, QColor(246, 190, 120));
  p.fillRect(area, sky);

  QRadialGradient glow(QPointF(940, 540), 460);
  glow.setColorAt(0, QColor(255, 196, 128, 150));
  glow.setColorAt(0.5, QColor(255, 160, 100, 50));
  glow.setColorAt(1, QColor(255, 160, 100, 0));
  p.fillRect(area, glow);

  // Stars, fewer towards the glowing horizon.
  std::mt19937 random(20240531);
  auto unit = [&random] { return (random() % 100000) / 100000.0; };
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 260; ++i) {
    const double x = 10 + unit() * 1260;
    const double y = 10 + std::pow(unit(), 1.6) * 430;
    const double size = 0.5 + std::pow(unit(), 3) * 1.6;
    const int alpha = static_cast<int>((60 + unit() * 190) * (1.0 - y / 520));
    p.setBrush(QColor(255, 248, 230, std::max(0, alpha)));
    p.drawEllipse(QPointF(x, y), size, size);
    if (size > 1.6) {
      p.setBrush(QColor(255, 248, 230, alpha / 6));
      p.drawEllipse(QPointF(x, y), size * 3, size * 3);
    }
  }

  // Moon with a halo.
  const QPointF moon(1012, 168);
  QRadialGradient halo(moon, 170);
  halo.setColorAt(0, QColor(255, 244, 214, 90));
  halo.setColorAt(0.35, QColor(255, 244, 214, 28));
  halo.setColorAt(1, QColor(255, 244, 214, 0));
  p.setBrush(halo);
  p.drawEllipse(moon, 170, 170);
  QRadialGradient face(moon + QPointF(-12, -12), 60);
  face.setColorAt(0, QColor(255, 250, 232));
  face.setColorAt(1, QColor(232, 218, 184));
  p.setBrush(face);
  p.drawEllipse(moon, 44, 44);
  p.setBrush(QColor(190, 172, 138, 60));
  p.drawEllipse(moon + QPointF(-14, 8), 9, 7);
  p.drawEllipse(moon + QPointF(12, -14), 6, 5);
  p.drawEllipse(moon + QPointF(16, 16), 5, 5);

  // Mountains, far to near; the castle stands on the third ridge.
  MountainLayer(p, Ridge(468, 58, 11, 4), QColor(86, 82, 128), QColor(120, 96, 120),
                QColor(255, 200, 150, 70));
  MountainLayer(p, Ridge(522, 66, 23, 4), QColor(52, 56, 98), QColor(66, 58, 92),
                QColor(255, 186, 132, 60));
  QLinearGradient mist(0, 500, 0, 600);
  mist.setColorAt(0, QColor(255, 210, 170, 0));
  mist.setColorAt(0.5, QColor(255, 210, 170, 40));
  mist.setColorAt(1, QColor(255, 210, 170, 0));
  p.fillRect(QRectF(area.left(), 500, area.width(), 100), mist);
  Castle(p, QColor(26, 30, 58));
  MountainLayer(p, Ridge(590, 46, 37, 3), QColor(26, 30, 58), QColor(18, 20, 40),
                QColor(255, 170, 120, 50));
  MountainLayer(p, Ridge(662, 34, 41, 3), QColor(12, 16, 32), QColor(8, 10, 20),
                QColor(255, 170, 120, 35));

  // Bar behind the link buttons.
  const QRectF bar(124, 44, 744, 44);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(6, 10, 22, 150));
  p.drawPath(Rounded(bar, 6));
  QLinearGradient line(bar.left(), 0, bar.right(), 0);
  line.setColorAt(0, Alpha(kGold, 0));
  line.setColorAt(0.5, Alpha(kGold, 150));
  line.setColorAt(1, Alpha(kGold, 0));
  p.setPen(QPen(QBrush(line), 1));
  p.drawLine(QPointF(bar.left() + 10, bar.top() + 0.5), QPointF(bar.right() - 10, bar.top() + 0.5));
  p.drawLine(QPointF(bar.left() + 10, bar.bottom() - 0.5),
             QPointF(bar.right() - 10, bar.bottom() - 0.5));

  Logo(p);

  // Darker ground for the controls at the bottom.
  QLinearGradient ground(0, 560, 0, 768);
  ground.setColorAt(0, QColor(4, 6, 14, 0));
  ground.setColorAt(0.45, QColor(4, 6, 14, 170));
  ground.setColorAt(1, QColor(4, 6, 14, 235));
  p.fillRect(QRectF(area.left(), 560, area.width(), 208), ground);
  p.setPen(QPen(QBrush(line), 1));
  QLinearGradient rule(60, 0, 900, 0);
  rule.setColorAt(0, Alpha(kGold, 0));
  rule.setColorAt(0.3, Alpha(kGold, 90));
  rule.setColorAt(1, Alpha(kGold, 0));
  p.setPen(QPen(QBrush(rule), 1));
  p.drawLine(QPointF(60, 606.5), QPointF(900, 606.5));

  // Vignette and a fine inner rim.
  QRadialGradient vignette(QPointF(640, 360), 820);
  vignette.setColorAt(0.55, QColor(0, 0, 0, 0));
  vignette.setColorAt(1, QColor(0, 0, 0, 120));
  p.fillRect(area, vignette);
  p.setClipping(false);
  p.setPen(QPen(Alpha(kGold, 60), 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(Rounded(area.adjusted(0.5, 0.5, -0.5, -0.5), kFrameRadius - 1));
}

// `scale` on top of the pass's own.
QImage MainPicture(double scale, const std::function<void(QPainter&)>& draw) {
  QImage image = Canvas(static_cast<int>(1280 * scale), static_cast<int>(768 * scale));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.scale(scale, scale);
  draw(p);
  return image;
}

// ---------------------------------------------------------------------------
// Buttons.

void LinkButton(const char* name, const QString& label) {
  SavePng(Strip(89, 32, 3,
                [&](QPainter& p, const QRectF& r, int s) {
                  const QRectF body = r.adjusted(3, 3, -3, -3);
                  if (s == kHover) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(Alpha(kGold, 38));
                    p.drawPath(Rounded(body, 4));
                    p.setBrush(kGold);
                    p.drawRoundedRect(QRectF(r.center().x() - 18, r.bottom() - 5, 36, 2), 1, 1);
                  } else if (s == kPressed) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(QColor(0, 0, 0, 70));
                    p.drawPath(Rounded(body, 4));
                  }
                  const QColor colors[] = {QColor(236, 226, 200), QColor(255, 224, 150),
                                           QColor(206, 160, 86)};
                  OutlinedText(p, r.translated(0, s == kPressed ? 1 : 0), label,
                               Font(kCjkFamily, 15), colors[s], QColor(0, 0, 0, 110), 2.2);
                }),
          name);
}

void SystemButton(const char* name, bool close) {
  SavePng(Strip(26, 26, 3,
                [&](QPainter& p, const QRectF& r, int s) {
                  const QPointF c = r.center();
                  p.setPen(Qt::NoPen);
                  if (s != kNormal) {
                    const QColor fill =
                        close ? (s == kHover ? QColor(200, 70, 58) : QColor(150, 46, 38))
                              : (s == kHover ? QColor(255, 255, 255, 44) : QColor(0, 0, 0, 90));
                    p.setBrush(fill);
                    p.drawEllipse(c, 12, 12);
                  } else {
                    p.setBrush(QColor(0, 0, 0, 70));
                    p.drawEllipse(c, 12, 12);
                  }
                  p.setPen(QPen(Alpha(kGold, s == kNormal ? 120 : 60), 1));
                  p.setBrush(Qt::NoBrush);
                  p.drawEllipse(c, 11.5, 11.5);
                  const QColor glyph = s == kNormal ? QColor(226, 212, 180) : QColor(255, 255, 255);
                  p.setPen(QPen(glyph, 2, Qt::SolidLine, Qt::RoundCap));
                  if (close) {
                    p.drawLine(c + QPointF(-4.5, -4.5), c + QPointF(4.5, 4.5));
                    p.drawLine(c + QPointF(4.5, -4.5), c + QPointF(-4.5, 4.5));
                  } else {
                    p.drawLine(c + QPointF(-5, 0.5), c + QPointF(5, 0.5));
                  }
                }),
          name);
}

void FamousButton() {
  SavePng(Strip(110, 30, 3,
                [&](QPainter& p, const QRectF& r, int s) {
                  const QRectF pill = r.adjusted(1.5, 1.5, -1.5, -1.5);
                  QLinearGradient fill(0, pill.top(), 0, pill.bottom());
                  const int a = s == kHover ? 150 : s == kPressed ? 200 : 110;
                  fill.setColorAt(0, QColor(60, 44, 20, a));
                  fill.setColorAt(1, QColor(24, 16, 8, a));
                  p.setBrush(fill);
                  p.setPen(QPen(s == kHover ? kGoldLight : kGold, 1.2));
                  p.drawPath(Rounded(pill, pill.height() / 2));
                  const double shift = s == kPressed ? 1 : 0;
                  // A small four-pointed star.
                  const QPointF c(r.left() + 17, r.center().y() + shift);
                  QPainterPath star;
                  for (int i = 0; i < 8; ++i) {
                    const double radius = i % 2 ? 2.2 : 6;
                    const double angle = i * std::numbers::pi / 4 - std::numbers::pi / 2;
                    const QPointF pt =
                        c + QPointF(std::cos(angle) * radius, std::sin(angle) * radius);
                    i ? star.lineTo(pt) : star.moveTo(pt);
                  }
                  star.closeSubpath();
                  p.setPen(Qt::NoPen);
                  p.setBrush(s == kHover ? kGoldLight : kGold);
                  p.drawPath(star);
                  // The name between the star and the rim, with room to
                  // spare on both sides in any of the UI fonts.
                  CenteredText(p, QRectF(r.left() + 25, r.top(), r.width() - 31, r.height()),
                               QStringLiteral("Ardune名人"), Font(kCjkFamily, 12),
                               s == kHover ? QColor(255, 240, 200) : kCream, QPointF(0, shift));
                }),
          "IMG_BTN_FAMOUS");
}

void SocialButton(const char* name,
                  const QString& mark,
                  const QColor& mark_color,
                  const QString& label) {
  SavePng(Strip(115, 18, 3,
                [&](QPainter& p, const QRectF& r, int s) {
                  const QPointF c(r.left() + 9, r.center().y());
                  p.setPen(Qt::NoPen);
                  p.setBrush(s == kPressed ? mark_color.darker(130)
                             : s == kHover ? mark_color.lighter(115)
                                           : mark_color);
                  p.drawEllipse(c, 8, 8);
                  CenteredText(p, QRectF(c.x() - 8, c.y() - 8, 16, 16), mark,
                               Font(kCjkFamily, 10, QFont::Bold), Qt::white, QPointF(0, -0.5));
                  const QColor text = s == kHover     ? QColor(255, 255, 255)
                                      : s == kPressed ? QColor(196, 160, 96)
                                                      : QColor(222, 210, 182);
                  QFont font = Font(kCjkFamily, 12);
                  font.setUnderline(s == kHover);
                  p.setFont(font);
                  p.setPen(text);
                  p.drawText(QRectF(r.left() + 22, r.top(), r.width() - 22, r.height()),
                             Qt::AlignLeft | Qt::AlignVCenter, label);
                }),
          name);
}

void TileButton(const char* name, const QString& label, bool question) {
  SavePng(
      Strip(65, 64, 4,
            [&](QPainter& p, const QRectF& r, int s) {
              const bool off = s == kDisabled;
              const QColor accent = off ? QColor(120, 120, 120) : s == kHover ? kGoldLight : kGold;
              const QRectF tile(r.center().x() - 21, r.top() + 3, 42, 40);
              QLinearGradient fill(0, tile.top(), 0, tile.bottom());
              fill.setColorAt(0, off           ? QColor(50, 50, 54, 200)
                                 : s == kHover ? QColor(70, 56, 30, 230)
                                               : QColor(20, 26, 44, 220));
              fill.setColorAt(1, off             ? QColor(34, 34, 38, 200)
                                 : s == kPressed ? QColor(8, 10, 18, 240)
                                                 : QColor(10, 14, 26, 230));
              p.setBrush(fill);
              p.setPen(QPen(Alpha(accent, 190), 1.2));
              p.drawPath(Rounded(tile, 8));
              const QPointF c = tile.center() + QPointF(0, s == kPressed ? 1 : 0);
              p.setPen(QPen(accent, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
              p.setBrush(Qt::NoBrush);
              if (question) {
                p.drawEllipse(c, 11, 11);
                CenteredText(p, QRectF(c.x() - 11, c.y() - 12, 22, 22), QStringLiteral("?"),
                             Font(kSerifFamily, 16, QFont::Bold), accent);
              } else {
                QPainterPath bubble;
                bubble.addRoundedRect(QRectF(c.x() - 13, c.y() - 10, 26, 18), 5, 5);
                QPainterPath tail;
                tail.moveTo(c.x() - 5, c.y() + 8);
                tail.lineTo(c.x() - 9, c.y() + 14);
                tail.lineTo(c.x() + 2, c.y() + 8);
                p.drawPath(bubble.united(tail));
                p.drawLine(c + QPointF(-6, -3), c + QPointF(6, -3));
                p.drawLine(c + QPointF(-6, 2), c + QPointF(3, 2));
              }
              const QColor text = off           ? QColor(128, 128, 128)
                                  : s == kHover ? QColor(255, 240, 206)
                                                : kCream;
              OutlinedText(p, QRectF(r.left(), r.top() + 45, r.width(), 17), label,
                           Font(kCjkFamily, 12), text, QColor(0, 0, 0, 120), 2);
            }),
      name);
}

struct BigButtonStyle {
  QColor top, bottom, edge;
};

// A large button without words, in four states.
void BigButton(const char* name, const BigButtonStyle& style, int w = 200, int h = 47) {
  SavePng(Strip(w, h, 4,
                [&](QPainter& p, const QRectF& r, int s) {
                  const QRectF body = r.adjusted(2, 2, -2, -3);
                  // Drop shadow.
                  p.setPen(Qt::NoPen);
                  p.setBrush(QColor(0, 0, 0, 90));
                  p.drawPath(Rounded(body.translated(0, 2), 7));
                  QColor top = style.top, bottom = style.bottom;
                  if (s == kHover) {
                    top = top.lighter(112);
                    bottom = bottom.lighter(112);
                  } else if (s == kPressed) {
                    top = top.darker(118);
                    bottom = bottom.darker(112);
                  } else if (s == kDisabled) {
                    const int gt = qGray(top.rgb()), gb = qGray(bottom.rgb());
                    top = QColor(gt * 6 / 10, gt * 6 / 10, gt * 6 / 10 + 6);
                    bottom = QColor(gb * 5 / 10, gb * 5 / 10, gb * 5 / 10 + 6);
                  }
                  QLinearGradient fill(0, body.top(), 0, body.bottom());
                  fill.setColorAt(0, top);
                  fill.setColorAt(1, bottom);
                  p.setBrush(fill);
                  p.setPen(QPen(s == kDisabled ? QColor(70, 70, 76) : style.edge, 1.4));
                  p.drawPath(Rounded(body, 7));
                  // Gloss on the upper half.
                  QLinearGradient gloss(0, body.top(), 0, body.center().y());
                  gloss.setColorAt(0, QColor(255, 255, 255, s == kPressed ? 30 : 90));
                  gloss.setColorAt(1, QColor(255, 255, 255, 0));
                  p.setPen(Qt::NoPen);
                  p.setBrush(gloss);
                  p.drawPath(Rounded(body.adjusted(2, 2, -2, -body.height() / 2), 5));
                }),
          name);
}

void SmallRoundButton(const char* name, bool close) {
  SavePng(
      Strip(18, 18, 3,
            [&](QPainter& p, const QRectF& r, int s) {
              const QPointF c = r.center();
              p.setPen(QPen(s == kHover ? kGoldLight : kGold, 1));
              p.setBrush(s == kHover     ? QColor(70, 54, 28, 230)
                         : s == kPressed ? QColor(6, 8, 16, 240)
                                         : QColor(16, 22, 38, 230));
              p.drawEllipse(c, 8, 8);
              p.setPen(QPen(s == kHover ? Qt::white : kCream, 1.6, Qt::SolidLine, Qt::RoundCap));
              if (close) {
                p.drawLine(c + QPointF(-3, -3), c + QPointF(3, 3));
                p.drawLine(c + QPointF(3, -3), c + QPointF(-3, 3));
              } else {
                // Three lines: the details panel.
                for (double y : {-3.0, 0.0, 3.0})
                  p.drawLine(c + QPointF(-3.5, y), c + QPointF(3.5, y));
              }
            }),
      name);
}

// ---------------------------------------------------------------------------
// Panels, badges and pictures.

void TaskPanel(const char* name, const QColor& accent) {
  QImage image = Canvas(254, 149);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF body(1, 1, 252, 147);
  QLinearGradient fill(0, 0, 0, 149);
  fill.setColorAt(0, QColor(16, 24, 44));
  fill.setColorAt(1, QColor(8, 12, 24));
  p.setBrush(fill);
  p.setPen(QPen(Alpha(accent, 190), 1));
  p.drawPath(Rounded(body.adjusted(0.5, 0.5, -0.5, -0.5), 6));
  p.setPen(Qt::NoPen);
  p.setBrush(accent);
  p.drawRoundedRect(QRectF(12, 14, 3, 94), 1.5, 1.5);
  QLinearGradient rule(12, 0, 242, 0);
  rule.setColorAt(0, Alpha(accent, 0));
  rule.setColorAt(0.5, Alpha(accent, 140));
  rule.setColorAt(1, Alpha(accent, 0));
  p.setPen(QPen(QBrush(rule), 1));
  p.drawLine(QPointF(12, 116.5), QPointF(242, 116.5));
  p.end();
  SavePng(image, name);
}

void ProgressBars() {
  QImage track = Canvas(600, 6);
  {
    QPainter p(&track);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 170));
    p.drawRoundedRect(QRectF(0, 0, 600, 6), 3, 3);
    p.setBrush(QColor(255, 255, 255, 22));
    p.drawRoundedRect(QRectF(1, 4, 598, 1.5), 0.75, 0.75);
  }
  SavePng(track, "IMG_PROGRESS_BG_BAR");
  QImage bar = Canvas(600, 6);
  {
    QPainter p(&bar);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 600, 0);
    fill.setColorAt(0, QColor(196, 120, 40));
    fill.setColorAt(0.6, QColor(236, 178, 72));
    fill.setColorAt(1, QColor(255, 226, 140));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0, 0, 600, 6), 3, 3);
    p.setBrush(QColor(255, 255, 255, 90));
    p.drawRoundedRect(QRectF(2, 1, 596, 1.4), 0.7, 0.7);
  }
  SavePng(bar, "IMG_PROGRESS_FG_BAR");
}

// A pattern in the manner of a two-dimensional code. It is artwork: it
// encodes nothing.
void CodePicture(const char* name, const QColor& badge, const QString& mark, unsigned seed) {
  QImage image = Canvas(64, 64);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(0, 0, 64, 64), 4, 4);
  p.setRenderHint(QPainter::Antialiasing, false);
  constexpr int kModules = 25, kCell = 2, kOrigin = 7;
  std::mt19937 random(seed);
  auto finder = [](int x, int y, int fx, int fy) {
    const int dx = x - fx, dy = y - fy;
    if (dx < 0 || dy < 0 || dx > 6 || dy > 6)
      return -1;
    const int ring = std::min(std::min(dx, dy), std::min(6 - dx, 6 - dy));
    return ring == 1 ? 0 : 1;
  };
  p.setBrush(QColor(20, 20, 24));
  for (int y = 0; y < kModules; ++y) {
    for (int x = 0; x < kModules; ++x) {
      int on = -1;
      for (auto [fx, fy] : {std::pair{0, 0}, {kModules - 7, 0}, {0, kModules - 7}}) {
        const int f = finder(x, y, fx, fy);
        if (f >= 0)
          on = f;
      }
      if (on < 0) {
        const bool separator = (x == 7 && y < 8) || (y == 7 && x < 8) ||
                               (x == kModules - 8 && y < 8) || (y == 7 && x >= kModules - 8) ||
                               (x == 7 && y >= kModules - 8) || (y == kModules - 8 && x < 8);
        on = separator ? 0 : (x == 6 || y == 6) ? ((x + y) % 2 == 0) : (random() % 100 < 48);
      }
      if (on)
        p.drawRect(kOrigin + x * kCell, kOrigin + y * kCell, kCell, kCell);
    }
  }
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(25, 25, 14, 14), 3, 3);
  p.setBrush(badge);
  p.drawRoundedRect(QRectF(26.5, 26.5, 11, 11), 2.5, 2.5);
  CenteredText(p, QRectF(26.5, 26.5, 11, 11), mark, Font(kCjkFamily, 8, QFont::Bold), Qt::white);
  p.end();
  SavePng(image, name);
}

void AgeBadge() {
  QImage image = Canvas(50, 65);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 80));
  p.drawRoundedRect(QRectF(1, 2, 48, 62), 5, 5);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(0, 0, 48, 62), 5, 5);
  p.setBrush(QColor(46, 160, 84));
  p.drawRoundedRect(QRectF(3, 3, 42, 40), 3.5, 3.5);
  CenteredText(p, QRectF(3, 3, 42, 40), QStringLiteral("12+"), Font(kSerifFamily, 20, QFont::Bold),
               Qt::white);
  CenteredText(p, QRectF(0, 44, 48, 16), QStringLiteral("适龄提示"), Font(kCjkFamily, 10),
               QColor(46, 120, 70));
  p.end();
  SavePng(image, "IMG_AGE");
}

void AgeTipPicture() {
  QImage image = Canvas(798, 591);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  DarkPanel(p, {QRectF(8, 8, 782, 575), 8, 8, 150, QColor(20, 30, 56), QColor(10, 14, 28),
                QColor(107, 85, 48), 6, 5, 60});

  QFont title = Font(kCjkFamily, 28, QFont::Bold);
  title.setLetterSpacing(QFont::AbsoluteSpacing, 10);
  OutlinedText(p, QRectF(8, 40, 782, 44), QStringLiteral("适龄提示"), title, kGold,
               QColor(0, 0, 0, 150), 3);
  QLinearGradient rule(80, 0, 718, 0);
  rule.setColorAt(0, Alpha(kGold, 0));
  rule.setColorAt(0.5, Alpha(kGold, 160));
  rule.setColorAt(1, Alpha(kGold, 0));
  p.setPen(QPen(QBrush(rule), 1));
  p.drawLine(QPointF(80, 104.5), QPointF(718, 104.5));

  // The rating badge, large.
  const QRectF badge(64, 140, 150, 196);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(badge, 12, 12);
  p.setBrush(QColor(46, 160, 84));
  p.drawRoundedRect(badge.adjusted(9, 9, -9, -70), 8, 8);
  CenteredText(p, badge.adjusted(9, 9, -9, -70), QStringLiteral("12+"),
               Font(kSerifFamily, 56, QFont::Bold), Qt::white);
  CenteredText(p, QRectF(badge.left(), badge.bottom() - 62, badge.width(), 52),
               QStringLiteral("适龄提示"), Font(kCjkFamily, 24, QFont::Bold), QColor(46, 120, 70));

  const QString lines[] = {
      QStringLiteral(
          "1. 本游戏是一款以奇幻大陆为背景的多人在线角色扮演游戏，适用于年满12周岁及以上的用户。"),
      QStringLiteral("2. 游戏中的战斗以角色扮演和策略配合为主，画面中没有血腥与恐怖的表现。"),
      QStringLiteral("3. 游戏提供玩家之间的文字交流和组队功能，请文明交流，注意保护个人信息。"),
      QStringLiteral(
          "4. 本游戏已接入未成年人防沉迷系统。请合理安排游戏时间，劳逸结合，享受健康生活。"),
  };
  p.setFont(Font(kCjkFamily, 19));
  p.setPen(QColor(232, 222, 200));
  double y = 146;
  for (const QString& line : lines) {
    QRectF box(250, y, 490, 200);
    QRectF used = p.boundingRect(box, Qt::TextWordWrap, line);
    p.drawText(box, Qt::TextWordWrap, line);
    y += used.height() + 30;
  }
  p.setFont(Font(kCjkFamily, 14));
  p.setPen(QColor(160, 150, 130));
  p.drawText(
      QRectF(8, 520, 782, 30), Qt::AlignCenter,
      QStringLiteral("健康游戏忠告：抵制不良游戏，拒绝盗版游戏。注意自我保护，谨防受骗上当。"));
  p.end();
  SavePng(image, "IMG_AGE_TIP_BG");

  QImage close = Canvas(34, 34);
  QPainter c(&close);
  c.setRenderHint(QPainter::Antialiasing);
  c.setPen(QPen(kGold, 1.4));
  c.setBrush(QColor(30, 20, 12, 220));
  c.drawEllipse(QPointF(17, 17), 15, 15);
  c.setPen(QPen(kGoldLight, 2.4, Qt::SolidLine, Qt::RoundCap));
  c.drawLine(QPointF(11.5, 11.5), QPointF(22.5, 22.5));
  c.drawLine(QPointF(22.5, 11.5), QPointF(11.5, 22.5));
  c.end();
  SavePng(close, "IMG_AGE_TIP_CLOSE_BTN");
}

void DrawEmblem(QPainter& p, double size) {
  // A shield with the A of Ardune and a small 3.
  const double k = size / 256.0;
  p.save();
  p.scale(k, k);
  QPainterPath shield;
  shield.moveTo(128, 12);
  shield.cubicTo(176, 34, 212, 36, 236, 34);
  shield.cubicTo(236, 140, 206, 206, 128, 246);
  shield.cubicTo(50, 206, 20, 140, 20, 34);
  shield.cubicTo(44, 36, 80, 34, 128, 12);
  QLinearGradient metal(0, 12, 0, 246);
  metal.setColorAt(0, QColor(255, 240, 196));
  metal.setColorAt(0.5, kGold);
  metal.setColorAt(1, kGoldDeep);
  p.setPen(QPen(QColor(40, 24, 8), 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(metal);
  p.drawPath(shield);
  QPainterPath inner;
  inner.moveTo(128, 38);
  inner.cubicTo(166, 54, 196, 58, 214, 56);
  inner.cubicTo(212, 140, 188, 190, 128, 222);
  inner.cubicTo(68, 190, 44, 140, 42, 56);
  inner.cubicTo(60, 58, 90, 54, 128, 38);
  QLinearGradient night(0, 38, 0, 222);
  night.setColorAt(0, QColor(30, 46, 92));
  night.setColorAt(1, kNight);
  p.setPen(Qt::NoPen);
  p.setBrush(night);
  p.drawPath(inner);
  QPainterPath letter;
  const QFont font = Font(kSerifFamily, 150, QFont::Bold);
  const QRectF box = QFontMetricsF(font).tightBoundingRect(QStringLiteral("A"));
  letter.addText(QPointF(128, 136) - box.center(), font, QStringLiteral("A"));
  p.setBrush(metal);
  p.drawPath(letter);
  if (size >= 32) {
    p.setBrush(kGoldLight);
    const QFont digit = Font(kSerifFamily, 54, QFont::Bold);
    const QRectF dbox = QFontMetricsF(digit).tightBoundingRect(QStringLiteral("3"));
    QPainterPath three;
    three.addText(QPointF(176, 188) - dbox.center(), digit, QStringLiteral("3"));
    p.setPen(QPen(kNight, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(three);
    p.setPen(Qt::NoPen);
    p.drawPath(three);
  }
  p.restore();
}

void Icons() {
  // The icon group has its own sizes for every screen.
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    if (g_scale != 1)
      break;
    QImage image = Canvas(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    DrawEmblem(p, size);
    p.end();
    Save(image, QStringLiteral("icon/ICON_LOGO_%1.png").arg(size));
  }
  QImage corner = Canvas(48, 48);
  QPainter p(&corner);
  p.setRenderHint(QPainter::Antialiasing);
  DrawEmblem(p, 48);
  p.end();
  SavePng(corner, "IMG_MAIN_QV_CORNER_ICON");
}

// Pictures of the floating panel of other screens of the same artwork.
void FloatingPanelPictures() {
  BigButtonStyle plain{QColor(40, 54, 92), QColor(18, 26, 48), kGold};
  auto small_button = [&](const char* name, const QString& label) {
    SavePng(Strip(120, 32, 3,
                  [&](QPainter& p, const QRectF& r, int s) {
                    const QRectF body = r.adjusted(1.5, 1.5, -1.5, -1.5);
                    QLinearGradient fill(0, body.top(), 0, body.bottom());
                    fill.setColorAt(0, s == kHover ? plain.top.lighter(130) : plain.top);
                    fill.setColorAt(1, s == kPressed ? plain.bottom.darker(130) : plain.bottom);
                    p.setBrush(fill);
                    p.setPen(QPen(Alpha(kGold, s == kHover ? 220 : 150), 1));
                    p.drawPath(Rounded(body, 5));
                    CenteredText(p, r, label, Font(kCjkFamily, 13),
                                 s == kHover ? Qt::white : kCream,
                                 QPointF(0, s == kPressed ? 1 : 0));
                  }),
            name);
  };
  small_button("IMG_XUANFU_QV2_MULTI_WIN", QStringLiteral("二代多开"));
  small_button("IMG_XUANFU_QV3_MULTI_WIN", QStringLiteral("三代多开"));
  small_button("IMG_XUANFU_QV2_REG", QStringLiteral("二代注册"));
  small_button("IMG_XUANFU_QV3_REG", QStringLiteral("三代注册"));

  auto label_picture = [&](const char* name, const QString& label) {
    QImage image = Canvas(120, 32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(8, 12, 24, 200));
    p.drawPath(Rounded(QRectF(0.5, 0.5, 119, 31), 5));
    p.setBrush(kGold);
    p.drawEllipse(QPointF(14, 16), 3, 3);
    p.setFont(Font(kCjkFamily, 13));
    p.setPen(kCream);
    p.drawText(QRectF(24, 0, 96, 32), Qt::AlignLeft | Qt::AlignVCenter, label);
    p.end();
    SavePng(image, name);
  };
  label_picture("IMG_XUANFU_GAME_NOTICE", QStringLiteral("游戏公告"));
  label_picture("IMG_XUANFU_TIPS", QStringLiteral("温馨提示"));

  auto panel = [&](const char* name, int w, int h) {
    QImage image = Canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, h);
    fill.setColorAt(0, QColor(18, 26, 48, 236));
    fill.setColorAt(1, QColor(8, 12, 24, 244));
    p.setBrush(fill);
    p.setPen(QPen(Alpha(kGold, 170), 1));
    p.drawPath(Rounded(QRectF(0.5, 0.5, w - 1, h - 1), 6));
    p.end();
    SavePng(image, name);
  };
  panel("IMG_XUANFU_LIST_BG", 200, 300);
  panel("IMG_XUANFU_TIP_BG", 240, 120);

  auto arrow = [&](const char* name, bool up) {
    QImage image = Canvas(24, 12);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.moveTo(4, up ? 9 : 3);
    path.lineTo(12, up ? 3 : 9);
    path.lineTo(20, up ? 9 : 3);
    p.setPen(QPen(kGold, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.end();
    SavePng(image, name);
  };
  arrow("IMG_XUANFU_SHANG", true);
  arrow("IMG_XUANFU_XIA", false);

  SavePng(Strip(26, 26, 3,
                [&](QPainter& p, const QRectF& r, int s) {
                  const QPointF c = r.center();
                  p.setPen(Qt::NoPen);
                  p.setBrush(s == kHover ? QColor(255, 255, 255, 44)
                                         : QColor(0, 0, 0, s == kPressed ? 110 : 70));
                  p.drawEllipse(c, 12, 12);
                  // A gear.
                  QPainterPath gear;
                  for (int i = 0; i < 32; ++i) {
                    const double radius = i % 4 < 2 ? 7.6 : 5.4;
                    const double angle = i * std::numbers::pi / 16;
                    const QPointF pt =
                        c + QPointF(std::cos(angle) * radius, std::sin(angle) * radius);
                    i ? gear.lineTo(pt) : gear.moveTo(pt);
                  }
                  gear.closeSubpath();
                  QPainterPath hole;
                  hole.addEllipse(c, 2.4, 2.4);
                  p.setBrush(s == kNormal ? QColor(226, 212, 180) : Qt::white);
                  p.drawPath(gear.subtracted(hole));
                }),
          "IMG_BTN_OPTIONS");
}

// The frame of the launcher's dialogs and message boxes: a soft shadow, a
// dark panel with a gold rim and a lighter caption row. Drawn as a frame
// skin: its 20-pixel margins keep their size, the rest stretches.
void DialogFrame() {
  constexpr int kSize = 64;
  QImage image = Canvas(kSize, kSize);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  DarkPanel(p, {QRectF(6, 6, kSize - 12, kSize - 12), 6, 6, 160, QColor(22, 32, 58),
                QColor(12, 18, 34), QColor(150, 112, 52), 3, 4, 50});
  p.end();
  SavePng(image, "IMG_DLG_FRAME");
}

// Information, warning and error marks of the message boxes.
void MessageBoxIcons() {
  struct Mark {
    const char* name;
    QColor color;
    QString glyph;
    bool triangle;
  } marks[] = {
      {"IMG_MSGBOX_INFO", QColor(70, 140, 210), QStringLiteral("i"), false},
      {"IMG_MSGBOX_WARNING", QColor(226, 160, 40), QStringLiteral("!"), true},
      {"IMG_MSGBOX_ERROR", QColor(200, 62, 50), QStringLiteral("×"), false},
  };
  for (const Mark& m : marks) {
    QImage image = Canvas(36, 36);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QPainterPath shape;
    if (m.triangle) {
      shape.moveTo(18, 3);
      shape.lineTo(34, 32);
      shape.lineTo(2, 32);
      shape.closeSubpath();
    } else {
      shape.addEllipse(QPointF(18, 18), 15.5, 15.5);
    }
    QLinearGradient fill(0, 2, 0, 34);
    fill.setColorAt(0, m.color.lighter(125));
    fill.setColorAt(1, m.color.darker(120));
    p.setPen(QPen(Alpha(kGoldLight, 200), 1.2));
    p.setBrush(fill);
    p.drawPath(shape);
    const QRectF box = m.triangle ? QRectF(2, 10, 32, 22) : QRectF(2, 2, 32, 32);
    CenteredText(p, box, m.glyph, Font(kSerifFamily, m.triangle ? 18 : 22, QFont::Bold), Qt::white);
    p.end();
    SavePng(image, m.name);
  }
}

// One pass: every picture at the scale `g_scale` stands for.
void DrawPictures() {
  SavePng(MainPicture(1, DrawBorder), "IMG_MAIN_BG_BORDER");
  if (g_scale == 1) {
    // The background is large enough to have names of its own per scale.
    SavePng(MainPicture(1, DrawMainArt), "IMG_MAIN_QV_BG");
    SavePng(MainPicture(2, DrawMainArt), "IMG_MAIN_QV_BG2");
  }

  LinkButton("IMG_BTN_MAIN_PAGE", QStringLiteral("官方网站"));
  LinkButton("IMG_BTN_SHOP", QStringLiteral("周边商城"));
  LinkButton("IMG_BTN_GUIDE", QStringLiteral("新手指引"));
  LinkButton("IMG_BTN_GONGLUE", QStringLiteral("游戏攻略"));
  LinkButton("IMG_BTN_FORUM", QStringLiteral("玩家论坛"));
  LinkButton("IMG_BTN_PATCH", QStringLiteral("补丁下载"));
  LinkButton("IMG_BTN_MONEY", QStringLiteral("充值中心"));
  LinkButton("IMG_BTN_WALLPAPER", QStringLiteral("精美壁纸"));
  FamousButton();
  SystemButton("IMG_MAIN_SYS_BTN_MINIMIZE", false);
  SystemButton("IMG_MAIN_SYS_BTN_CLOSE", true);

  SocialButton("IMG_BTN_WEIBO", QStringLiteral("微"), QColor(214, 52, 52),
               QStringLiteral("官方微博"));
  SocialButton("IMG_BTN_WEIXIN", QStringLiteral("信"), QColor(40, 168, 82),
               QStringLiteral("官方微信"));
  SocialButton("IMG_BTN_CUSTOMSERVICE", QStringLiteral("客"), QColor(46, 128, 206),
               QStringLiteral("在线客服"));
  CodePicture("IMG_WEIBO", QColor(214, 52, 52), QStringLiteral("微"), 7);
  CodePicture("IMG_WEIXIN", QColor(40, 168, 82), QStringLiteral("信"), 13);
  TileButton("IMG_BTN_FEEDBACK", QStringLiteral("问题反馈"), false);
  TileButton("IMG_BTN_FAQ", QStringLiteral("常见问题"), true);
  AgeBadge();

  // Deep enough for white text in every state.
  const BigButtonStyle gold{QColor(240, 172, 60), QColor(186, 98, 16), QColor(110, 58, 8)};
  const BigButtonStyle blue{QColor(96, 168, 222), QColor(30, 92, 160), QColor(14, 46, 84)};
  const BigButtonStyle green{QColor(118, 196, 96), QColor(40, 124, 50), QColor(18, 62, 22)};
  const BigButtonStyle slate{QColor(62, 78, 120), QColor(26, 36, 64), kGold};
  // Wordless: the buttons draw the text the window gives them.
  BigButton("IMG_INSTALL_BTN", gold);
  BigButton("IMG_REPAIRER_BTN", blue);
  BigButton("IMG_INSTALL_DOWNLOAD_BTN", green);
  BigButton("IMG_DEFAULT_BTN", slate, 100, 30);
  BigButton("IMG_START_BTN_QV2", blue);
  BigButton("IMG_START_BTN_QV3", gold);

  TaskPanel("IMG_TASK_TIP", kGold);
  TaskPanel("IMG_TASK_REPAIR_TIP", QColor(111, 179, 217));
  SmallRoundButton("IMG_BTN_TASK_CLOSE", true);
  SmallRoundButton("IMG_BTN_TASK_DETAIL", false);
  ProgressBars();
  AgeTipPicture();
  Icons();
  FloatingPanelPictures();
  DialogFrame();
  MessageBoxIcons();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <launcher/ui/res>\n", argv[0]);
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  for (const char* family : {kCjkFamily, kSerifFamily}) {
    if (!QFontDatabase::families().contains(QString::fromUtf8(family))) {
      std::fprintf(stderr, "font \"%s\" is not installed\n", family);
      return 1;
    }
  }
  g_out_dir = QString::fromLocal8Bit(argv[1]);
  for (int scale : {1, 2}) {
    g_scale = scale;
    DrawPictures();
  }
  return 0;
}
