/*
 * Keeps the output directory and scale of the current pass and gives the picture functions their
 * shared drawing tools. BeginPass has to run first, because Canvas sizes its image from the scale
 * and Save builds its path from the directory. A picture then goes from Canvas or Strip, through a
 * QPainter, to SavePng, which picks the file name and hands over to Save. The text, shape and
 * panel helpers work in design pixels on the painter they are given, so they need not know the
 * scale.
 */
#include "launcher/ui/res/artwork/artwork_kit.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLinearGradient>

namespace artwork {

namespace {

QString g_out_dir;
// The pass being drawn: 1 for scale 100, 2 for scale 200. Pictures are
// drawn in design pixels; the canvas holds `g_scale` pixels per design
// pixel.
int g_scale = 1;

}  // namespace

void BeginPass(const QString& out_dir, int scale) {
  g_out_dir = out_dir;
  g_scale = scale;
}

int PassScale() {
  return g_scale;
}

QColor Alpha(QColor c, int alpha) {
  c.setAlpha(alpha);
  return c;
}

QFont Font(const char* family, double pixels, int weight) {
  QFont font(QString::fromUtf8(family));
  // QFont takes whole pixels, so a fractional size is rounded: 12.5 becomes 13. A size in pixels
  // rather than points keeps the text independent of the screen's DPI.
  font.setPixelSize(static_cast<int>(std::lround(pixels)));
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setStyleStrategy(QFont::PreferAntialias);
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

QImage Canvas(int w, int h) {
  QImage image(w * g_scale, h * g_scale, QImage::Format_ARGB32_Premultiplied);
  // With this ratio a QPainter opened on the image maps design coordinates to device pixels, so
  // the drawing code is the same in both passes.
  image.setDevicePixelRatio(g_scale);
  // A new QImage holds uninitialised pixels, so it has to be cleared before anything translucent
  // is painted on it.
  image.fill(Qt::transparent);
  return image;
}

void Save(const QImage& image, const QString& relative) {
  const QString path = g_out_dir + u'/' + relative;
  // Creates missing parent directories, including those named in `relative`. The result is not
  // tested here; a directory that could not be made shows up as a failed save.
  QDir().mkpath(QFileInfo(path).absolutePath());
  // PNG stores straight alpha while the canvas is premultiplied, hence the conversion. The low
  // quality number asks for strong compression; PNG loses nothing by it.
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

// Opens a new painter for each state, so pen, brush and font set by one call of `draw` do not
// carry over to the next. The painter is not translated: `draw` must place everything relative to
// the rectangle it gets. With 89-pixel cells, state 2 starts at x = 178.
QImage Strip(int cell_w, int cell_h, int states, const CellPainter& draw) {
  QImage image = Canvas(cell_w * states, cell_h);
  for (int s = 0; s < states; ++s) {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Keeps wide strokes and long labels from spilling into the neighbouring state.
    p.setClipRect(QRect(cell_w * s, 0, cell_w, cell_h));
    draw(p, QRectF(cell_w * s, 0, cell_w, cell_h), s);
  }
  return image;
}

void CenteredText(QPainter& p,
                  const QRectF& r,
                  const QString& text,
                  const QFont& font,
                  const QColor& color,
                  QPointF nudge) {
  p.setFont(font);
  p.setPen(color);
  p.drawText(r.translated(nudge), Qt::AlignCenter, text);
}

void OutlinedText(QPainter& p,
                  const QRectF& r,
                  const QString& text,
                  const QFont& font,
                  const QColor& fill,
                  const QColor& outline,
                  double width,
                  int flags) {
  QPainterPath path;
  const QFontMetricsF metrics(font);
  const QSizeF size(metrics.horizontalAdvance(text), metrics.ascent() + metrics.descent());
  double x = r.left();
  if (flags & Qt::AlignHCenter)
    x = r.center().x() - size.width() / 2;
  else if (flags & Qt::AlignRight)
    x = r.right() - size.width();
  // addText wants the baseline, not the top of the text. With ascent 12, descent 4 and a centre at
  // 16, the baseline is 16 - 8 + 12 = 20. Vertical flags are not looked at; the text is centred
  // vertically in any case.
  const double y = r.center().y() - size.height() / 2 + metrics.ascent();
  path.addText(QPointF(x, y), font, text);
  p.save();
  // The stroke is centred on the glyph edge and the fill drawn afterwards covers its inner half,
  // so a width of 2.2 shows about 1.1 pixels of outline.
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

void SoftShadow(QPainter& p, const QRectF& panel, double radius, int spread, int max_alpha) {
  p.save();
  p.setPen(Qt::NoPen);
  // Layers run from the widest to the narrowest and overlap, so darkness builds up towards the
  // panel. For spread 6 and max_alpha 160 the outermost layer has alpha 1 and the innermost 43. A
  // spread of 0 draws nothing.
  for (int i = spread; i >= 1; --i) {
    const double t = 1.0 - static_cast<double>(i) / (spread + 1);
    p.setBrush(QColor(0, 0, 0, static_cast<int>(max_alpha * t * t / spread * 2.2)));
    p.drawPath(Rounded(panel.adjusted(-i, -i, i, i), radius + i));
  }
  p.restore();
}

void DarkPanel(QPainter& p, const PanelStyle& s) {
  SoftShadow(p, s.panel, s.radius, s.shadow, s.shadow_alpha);
  QLinearGradient fill(0, s.panel.top(), 0, s.panel.bottom());
  fill.setColorAt(0, s.top);
  fill.setColorAt(1, s.bottom);
  p.setPen(QPen(s.rim, 1));
  p.setBrush(fill);
  // The half-pixel inset puts the 1-pixel rim on one row of pixels instead of blurring it over
  // two.
  p.drawPath(Rounded(s.panel.adjusted(0.5, 0.5, -0.5, -0.5), s.radius));
  const double inset = s.inner_inset + 0.5;
  p.setPen(QPen(Alpha(kGold, s.inner_alpha), 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(Rounded(s.panel.adjusted(inset, inset, -inset, -inset), s.inner_radius));
}

}  // namespace artwork
