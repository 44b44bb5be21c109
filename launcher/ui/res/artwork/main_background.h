// The main window's background: its frame with a soft shadow, and the
// picture inside it (a dusk sky with stars and the moon, the landscape, the
// bar behind the link buttons, the word mark and a darker ground for the
// controls).
//
//   SavePng(MainPicture(1, DrawMainArt), "IMG_MAIN_QV_BG");
#ifndef LAUNCHER_UI_RES_ARTWORK_MAIN_BACKGROUND_H_
#define LAUNCHER_UI_RES_ARTWORK_MAIN_BACKGROUND_H_

#include <functional>

#include <QImage>
#include <QPainter>

namespace artwork {

// The frame: the rounded panel with its shadow and rim.
void DrawBorder(QPainter& p);
// The picture inside the frame.
void DrawMainArt(QPainter& p);
// A picture of the window's size drawn by `draw`, `scale` on top of the
// pass's own.
QImage MainPicture(double scale, const std::function<void(QPainter&)>& draw);

}  // namespace artwork

#endif  // LAUNCHER_UI_RES_ARTWORK_MAIN_BACKGROUND_H_
