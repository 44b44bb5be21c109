// The seam through which the patch applier reports progress and errors to
// whoever runs it (the patch task in the launcher, qvpatch on a console).
//
// Calls arrive synchronously on the thread that runs ApplyUpdateFile; an
// implementation that touches windows forwards the text to its own thread.
// The applier borrows the pointer for the duration of one ApplyUpdateFile call.
#ifndef UPDATE_FILE_EXE_PATCH_CALLBACK_H_
#define UPDATE_FILE_EXE_PATCH_CALLBACK_H_

#include <string>

// Kinds of OnPatchMessage.
inline constexpr int kPatchMessageInfo = 0;     // progress or information
inline constexpr int kPatchMessageApplied = 1;  // the update file was applied completely
inline constexpr int kPatchMessageError = 2;    // a step failed

class ExePatchCallbackInterface {
 public:
  virtual ~ExePatchCallbackInterface() = default;

  // `text` is the message as the applier wrote it to standard output, as wide
  // text for the window that shows it. Messages keep their trailing "\n" when
  // their format has one.
  virtual void OnPatchMessage(int kind, const std::u16string& text) {}

  // Whether the applier also writes every message to standard output. A
  // console tool wants that; a windowed program whose standard output is the
  // player's terminal in a quiet run keeps its own record (its log) instead.
  virtual bool NarratesToStdout() const { return true; }
};

#endif  // UPDATE_FILE_EXE_PATCH_CALLBACK_H_
