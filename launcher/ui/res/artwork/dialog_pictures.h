// The pictures of the launcher's dialogs and message boxes.
#ifndef LAUNCHER_UI_RES_ARTWORK_DIALOG_PICTURES_H_
#define LAUNCHER_UI_RES_ARTWORK_DIALOG_PICTURES_H_

namespace artwork {

// The frame of the dialogs and message boxes: a soft shadow, a dark panel
// with a gold rim and a lighter caption row. Drawn as a frame skin: its
// 20-pixel margins keep their size, the rest stretches.
void DialogFrame();
// Information, warning and error marks of the message boxes.
void MessageBoxIcons();

}  // namespace artwork

#endif  // LAUNCHER_UI_RES_ARTWORK_DIALOG_PICTURES_H_
