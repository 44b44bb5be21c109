// The download panel's background, the progress bar, the pictures shown
// for the social links (patterns in the manner of a two-dimensional code),
// the age rating badge and the age tip window's picture with its close
// button.
#ifndef LAUNCHER_UI_RES_ARTWORK_PANELS_AND_BADGES_H_
#define LAUNCHER_UI_RES_ARTWORK_PANELS_AND_BADGES_H_

#include <QColor>
#include <QString>

namespace artwork {

// The download panel, its rim and rule in `accent`.
void TaskPanel(const char* name, const QColor& accent);
// The progress bar's track and its fill.
void ProgressBars();
// A pattern in the manner of a two-dimensional code with `mark` on a
// `badge` in its middle. It is artwork: it encodes nothing.
void CodePicture(const char* name, const QColor& badge, const QString& mark, unsigned seed);
void AgeBadge();
void AgeTipPicture();

}  // namespace artwork

#endif  // LAUNCHER_UI_RES_ARTWORK_PANELS_AND_BADGES_H_
