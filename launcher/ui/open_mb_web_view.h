// OpenMBWebView: the web view control of layout tag "mbWebView", which shows
// a page of the game site: attribute "url", or "highUrl" (when given) while
// the control is at a scale above 100. A change of scale loads the other
// page when that changes the address.
//
// The pages speak to the launcher through their query function
// (window.mbQuery, see uikit::WebView):
//
//   "DragWnd"           the window follows the mouse until the button is up
//   "CloseWnd"          the window is asked to close; answers "ok"
//   "openNotice"        the main window opens or closes the notice window
//   "isHighResolution"  "True" when the last scale given to any web view
//                       was above 100, else "False"
//
// Anything else gets no answer. Links and new windows open in the player's
// browser (system/misc_utils.h's OpenUrlInBrowser, as the main window's links do).
//
// Thread: UI thread. Owned by its parent control.
#ifndef LAUNCHER_UI_OPEN_MB_WEB_VIEW_H_
#define LAUNCHER_UI_OPEN_MB_WEB_VIEW_H_

#include <QString>

#include "uikit/web_view.h"

class OpenMBWebView : public uikit::WebView {
 public:
  static constexpr char kClassName[] = "mbWebView";

  explicit OpenMBWebView(QWidget* parent);

  std::vector<std::string_view> ClassChain() const override;
  bool SetAttribute(const QString& name, const QString& value, bool loading = false) override;

  const QString& url() const { return url_; }
  const QString& high_url() const { return high_url_; }

  // Process-wide: the answer to "isHighResolution".
  static bool is_high_resolution();

 protected:
  // uikit::Window:
  void OnScaleChanged(int scale) override;
  // uikit::WebView:
  std::optional<QString> OnQuery(int custom_msg, const QString& request) override;
  void OpenLink(const QUrl& url) override;

 private:
  QString url_;
  QString high_url_;
};

#endif  // LAUNCHER_UI_OPEN_MB_WEB_VIEW_H_
