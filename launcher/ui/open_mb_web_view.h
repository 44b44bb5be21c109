// OpenMBWebView: the web view control of layout tag "mbWebView", which shows
// a page of the game site (attribute "url", or "highUrl" at scale 200).
//
// For now it keeps both addresses and shows nothing; the web view itself
// comes with the notice window work.
//
// Thread: UI thread. Owned by its parent control.
#ifndef LAUNCHER_UI_OPEN_MB_WEB_VIEW_H_
#define LAUNCHER_UI_OPEN_MB_WEB_VIEW_H_

#include <QString>

#include "uikit/window.h"

class OpenMBWebView : public uikit::Window {
 public:
  static constexpr char kClassName[] = "mbWebView";

  explicit OpenMBWebView(QWidget* parent);

  std::vector<std::string_view> ClassChain() const override;
  bool SetAttribute(const QString& name, const QString& value, bool loading = false) override;

  const QString& url() const { return url_; }
  const QString& high_url() const { return high_url_; }

 private:
  QString url_;
  QString high_url_;
};

#endif  // LAUNCHER_UI_OPEN_MB_WEB_VIEW_H_
