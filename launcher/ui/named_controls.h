// The text and visibility of a window's controls, found by their names in
// its layout. A name the layout lacks changes nothing (the lookup logs it).
//
//   SetControlText(*window, "prog_text", "正在下载文件 42%");
//   SetControlShown(*window, "text_net_info", false);
//
// Thread: UI thread.
#ifndef LAUNCHER_UI_NAMED_CONTROLS_H_
#define LAUNCHER_UI_NAMED_CONTROLS_H_

#include <string>

namespace uikit {
class HostWindow;
}

// `text` is UTF-8.
void SetControlText(const uikit::HostWindow& window, const char* name, const std::string& text);
void SetControlShown(const uikit::HostWindow& window, const char* name, bool shown);

#endif  // LAUNCHER_UI_NAMED_CONTROLS_H_
