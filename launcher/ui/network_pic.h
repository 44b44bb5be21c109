// NetWorkPic: the picture control of layout tag "networkpic", whose image
// comes from a web address (attribute "url") instead of the resources; the
// main window's background uses it so the look can change without a new
// launcher.
//
// For now it keeps the address and shows nothing (the skins under it show
// through); downloading and decoding the picture comes with the network
// picture work.
//
// Thread: UI thread. Owned by its parent control.
#ifndef LAUNCHER_UI_NETWORK_PIC_H_
#define LAUNCHER_UI_NETWORK_PIC_H_

#include <string>

#include "uikit/image_wnd.h"

class NetWorkPic : public uikit::ImageWnd {
 public:
  static constexpr char kClassName[] = "networkpic";

  explicit NetWorkPic(QWidget* parent);

  std::vector<std::string_view> ClassChain() const override;
  bool SetAttribute(const QString& name, const QString& value, bool loading = false) override;

  const std::string& url() const { return url_; }

 private:
  std::string url_;
};

#endif  // LAUNCHER_UI_NETWORK_PIC_H_
