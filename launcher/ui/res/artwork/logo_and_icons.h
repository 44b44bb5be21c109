// The game's marks: the word mark "ARDUNE 3" with its tag lines, drawn
// into the main window's background, and the shield emblem of the
// application icon (every icon size, and the window's corner icon).
#ifndef LAUNCHER_UI_RES_ARTWORK_LOGO_AND_ICONS_H_
#define LAUNCHER_UI_RES_ARTWORK_LOGO_AND_ICONS_H_

#include <QPainter>

namespace artwork {

// The word mark, at its place in the main window's background.
void Logo(QPainter& p);
// The emblem in a square of `size` pixels; from 32 pixels up with its 3.
void DrawEmblem(QPainter& p, double size);
// Saves icon/ICON_LOGO_<size>.png (in the scale 100 pass only) and the
// corner icon.
void Icons();

}  // namespace artwork

#endif  // LAUNCHER_UI_RES_ARTWORK_LOGO_AND_ICONS_H_
