// The buttons of the launcher's windows, each a picture of its states side
// by side (normal, hover, pressed, and disabled where it has one): the
// link buttons of the main window's bar, the system buttons, the hall of
// fame's button, the social links, the tiles, the large wordless buttons
// and the small round ones of the download panel.
#ifndef LAUNCHER_UI_RES_ARTWORK_BUTTONS_H_
#define LAUNCHER_UI_RES_ARTWORK_BUTTONS_H_

#include <QColor>
#include <QString>

namespace artwork {

// A link of the bar over the main picture, saying `label`.
void LinkButton(const char* name, const QString& label);
// Minimise, or close when `close`.
void SystemButton(const char* name, bool close);
void FamousButton();
// A round `mark` in `mark_color` beside `label`.
void SocialButton(const char* name,
                  const QString& mark,
                  const QColor& mark_color,
                  const QString& label);
// A tile with a question mark (`question`) or a speech bubble over `label`.
void TileButton(const char* name, const QString& label, bool question);

struct BigButtonStyle {
  QColor top, bottom, edge;
};
// A large button without words, in four states.
void BigButton(const char* name, const BigButtonStyle& style, int w = 200, int h = 47);
// Close (`close`) or details of the download panel.
void SmallRoundButton(const char* name, bool close);

}  // namespace artwork

#endif  // LAUNCHER_UI_RES_ARTWORK_BUTTONS_H_
