/*
 * Paints small finished pictures: the download panel, the progress bar, the code-like patterns,
 * the age badge and the age tip window. Each is made the same way: a canvas of fixed size, shapes
 * laid on it from back to front, the painter ended, then the image saved under its name. Positions
 * are absolute within each picture, and the functions share no state, so they can run in any
 * order. The only random part depends on a seed passed in by the caller.
 */
#include "launcher/ui/res/artwork/panels_and_badges.h"

#include <algorithm>
#include <random>
#include <utility>

#include <QLinearGradient>

#include "launcher/ui/res/artwork/artwork_kit.h"

namespace artwork {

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
  // The body keeps 1 pixel free around it, and the further half pixel puts the rim on whole
  // pixels, where it stays sharp.
  p.drawPath(Rounded(body.adjusted(0.5, 0.5, -0.5, -0.5), 6));
  p.setPen(Qt::NoPen);
  p.setBrush(accent);
  // The radius is half the width of 3, so the ends of the bar are fully round.
  p.drawRoundedRect(QRectF(12, 14, 3, 94), 1.5, 1.5);
  // Fades out at both ends of the line drawn with it. The gradient and the line share the range 12
  // to 242 and have to be changed together.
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
    // The inner block ends the painter before the image is saved; the same goes for the fill
    // below.
    QPainter p(&track);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 170));
    p.drawRoundedRect(QRectF(0, 0, 600, 6), 3, 3);
    p.setBrush(QColor(255, 255, 255, 22));
    // The light strip lies at the bottom of the track and makes it look sunken. On the fill it
    // lies at the top, which makes that look raised.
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

void CodePicture(const char* name, const QColor& badge, const QString& mark, unsigned seed) {
  QImage image = Canvas(64, 64);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(0, 0, 64, 64), 4, 4);
  // The modules are small squares that should keep hard edges. Smoothing comes back on for the
  // rounded plate in the middle.
  p.setRenderHint(QPainter::Antialiasing, false);
  // 25 modules of 2 pixels take 50, and 7 pixels of white on either side make up the 64 of the
  // canvas.
  constexpr int kModules = 25, kCell = 2, kOrigin = 7;
  std::mt19937 random(seed);
  // Tells what a corner mark, 7 by 7 modules with its top left at (fx, fy), wants at a module: 1
  // for dark, 0 for light, -1 when the module lies outside it.
  auto finder = [](int x, int y, int fx, int fy) {
    const int dx = x - fx, dy = y - fy;
    if (dx < 0 || dy < 0 || dx > 6 || dy > 6)
      return -1;
    // Distance to the nearest edge of the mark, 0 to 3. Only ring 1 is light, which leaves a dark
    // frame around a dark core of 3 by 3. For dx = 1, dy = 3 the result is 1, so light.
    const int ring = std::min(std::min(dx, dy), std::min(6 - dx, 6 - dy));
    return ring == 1 ? 0 : 1;
  };
  p.setBrush(QColor(20, 20, 24));
  for (int y = 0; y < kModules; ++y) {
    for (int x = 0; x < kModules; ++x) {
      int on = -1;
      // Top left, top right and bottom left. The marks do not overlap, so at most one of them
      // decides a module.
      for (auto [fx, fy] : {std::pair{0, 0}, {kModules - 7, 0}, {0, kModules - 7}}) {
        const int f = finder(x, y, fx, fy);
        if (f >= 0)
          on = f;
      }
      if (on < 0) {
        // A light border, one module wide, on the inner sides of each mark. It keeps the random
        // modules from running into the marks.
        const bool separator = (x == 7 && y < 8) || (y == 7 && x < 8) ||
                               (x == kModules - 8 && y < 8) || (y == 7 && x >= kModules - 8) ||
                               (x == 7 && y >= kModules - 8) || (y == kModules - 8 && x < 8);
        // The order of the tests counts: borders first, then row and column 6, which alternate, so
        // (8, 6) is dark and (9, 6) light. The rest is dark in 48 of 100 cases. Only these modules
        // draw a random number, so a change to the rules above alters the pattern after it.
        on = separator ? 0 : (x == 6 || y == 6) ? ((x + y) % 2 == 0) : (random() % 100 < 48);
      }
      if (on)
        p.drawRect(kOrigin + x * kCell, kOrigin + y * kCell, kCell, kCell);
    }
  }
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::white);
  // Covers the middle 7 by 7 modules, 9 to 15 each way. The coloured badge sits 1.5 pixels further
  // in, so a white edge parts it from the pattern.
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
  // The shadow is the white card's shape moved 1 right and 2 down. It ends at 49 by 64, just
  // inside the canvas.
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
  // The 70 units left free at the bottom hold the words: their box starts 62 above the badge's
  // lower edge and ends 10 above it.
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
  // Has to be set before the loop, because the measuring there uses the painter's current font.
  p.setFont(Font(kCjkFamily, 19));
  p.setPen(QColor(232, 222, 200));
  double y = 146;
  for (const QString& line : lines) {
    QRectF box(250, y, 490, 200);
    // Measured with the same box and flags as the drawing, so the height is that of the wrapped
    // text. The next paragraph starts 30 below it: one 50 high at y = 146 puts the next at 226.
    // The box height of 200 is only an upper limit.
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

  // The close button is a separate picture, so it gets its own canvas and painter. The cross runs
  // from 11.5 to 22.5 both ways, centred on 17 like the circle.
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

}  // namespace artwork
