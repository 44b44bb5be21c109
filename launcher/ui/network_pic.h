// NetWorkPic: the picture control of layout tag "networkpic", whose image
// comes from a web address (attribute "url") instead of the resources; the
// main window's background uses it so the look can change without a new
// launcher.
//
// At scale 100 it shows the picture at the address; above 100 a picture of
// double resolution, whose address has the first ".png" replaced by
// "2.png" (bg.png -> bg2.png; an address without ".png" is used as it is).
// Each picture is downloaded once and kept, so switching scales back and
// forth costs no second download; a failed download (transport error, a
// status outside 2xx, bytes that are no picture) is tried again at the next
// refresh (a new address or a new scale). Until a picture arrives the
// control keeps what it showed (at first nothing: the skins under it show
// through).
//
// The downloads run on the fetcher's thread (network_pic_fetcher.h); the
// answer comes back as a posted task through a weak pointer, so an answer
// for a control that is gone is dropped, and one for an address that is no
// longer the control's is ignored. An answer for the other scale's picture
// is kept for later but not shown. Without a message loop on the UI thread
// (layout tests) nothing is fetched.
//
// Thread: UI thread. Owned by its parent control; owns its fetcher.
#ifndef LAUNCHER_UI_NETWORK_PIC_H_
#define LAUNCHER_UI_NETWORK_PIC_H_

#include <memory>
#include <string>

#include "base/weak_ptr.h"
#include "uikit/image_wnd.h"

class NetworkPicFetcher;

class NetWorkPic : public uikit::ImageWnd {
 public:
  static constexpr char kClassName[] = "networkpic";

  explicit NetWorkPic(QWidget* parent);
  ~NetWorkPic() override;

  std::vector<std::string_view> ClassChain() const override;
  bool SetAttribute(const QString& name, const QString& value, bool loading = false) override;

  const std::string& url() const { return url_; }
  // The address of the picture for scales above 100.
  static std::string DoubleAddress(const std::string& url);

  // A download is under way.
  bool fetch_pending() const { return normal_.fetching || double_.fetching; }

 protected:
  void OnScaleChanged(int scale) override;

 private:
  enum class Kind { kNormal, kDouble };
  struct Picture {
    std::string bytes;  // empty until downloaded
    bool fetching = false;
  };

  Picture& PictureFor(Kind kind) { return kind == Kind::kNormal ? normal_ : double_; }
  Kind CurrentKind() const { return scale() > 100 ? Kind::kDouble : Kind::kNormal; }
  std::string AddressFor(Kind kind) const;

  void Refresh();
  void OnFetched(Kind kind, std::string address, bool ok, std::string body);

  std::string url_;
  Picture normal_;
  Picture double_;
  std::unique_ptr<NetworkPicFetcher> fetcher_;
  base::WeakPtrFactory<NetWorkPic> weak_factory_{this};
};

#endif  // LAUNCHER_UI_NETWORK_PIC_H_
