// The pictures of the floating panel of other screens of the same
// artwork: its buttons and labels, its list and tip backgrounds, the
// scroll arrows and the options button.
#ifndef LAUNCHER_UI_RES_ARTWORK_FLOATING_PANEL_H_
#define LAUNCHER_UI_RES_ARTWORK_FLOATING_PANEL_H_

namespace artwork {

void FloatingPanelPictures();

}  // namespace artwork

#endif  // LAUNCHER_UI_RES_ARTWORK_FLOATING_PANEL_H_
