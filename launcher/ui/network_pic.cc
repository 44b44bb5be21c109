#include "launcher/ui/network_pic.h"

#include <QImage>

#include <utility>

#include "base/logging.h"
#include "base/task_runner.h"
#include "launcher/ui/network_pic_fetcher.h"

namespace {

QImage Decode(const std::string& bytes) {
  QImage image;
  image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()));
  return image;
}

}  // namespace

NetWorkPic::NetWorkPic(QWidget* parent) : uikit::ImageWnd(parent) {}

NetWorkPic::~NetWorkPic() = default;

std::vector<std::string_view> NetWorkPic::ClassChain() const {
  auto chain = uikit::ImageWnd::ClassChain();
  chain.push_back(kClassName);
  return chain;
}

bool NetWorkPic::SetAttribute(const QString& name, const QString& value, bool loading) {
  if (name == u"url") {
    std::string url = value.toStdString();
    if (url != url_) {
      // The pictures of the old address are not the new one's.
      url_ = std::move(url);
      normal_ = Picture();
      double_ = Picture();
    }
    if (loading) {
      // The window takes its scale once the layout is built: fetch then, so
      // a window that opens at 200 downloads only the picture it shows.
      if (base::TaskRunnerRef runner = base::TaskRunner::GetCurrentDefault())
        runner->PostTask(base::BindOnceWeak(weak_factory_.GetWeakPtr(), &NetWorkPic::Refresh));
    } else {
      Refresh();
    }
    return true;
  }
  return uikit::ImageWnd::SetAttribute(name, value, loading);
}

// static
std::string NetWorkPic::DoubleAddress(const std::string& url) {
  std::string address = url;
  const size_t png = address.find(".png");
  if (png != std::string::npos)
    address.replace(png, 4, "2.png");
  return address;
}

void NetWorkPic::OnScaleChanged(int scale) {
  uikit::ImageWnd::OnScaleChanged(scale);
  Refresh();
}

std::string NetWorkPic::AddressFor(Kind kind) const {
  return kind == Kind::kNormal ? url_ : DoubleAddress(url_);
}

void NetWorkPic::Refresh() {
  if (url_.empty())
    return;
  const Kind kind = CurrentKind();
  Picture& picture = PictureFor(kind);
  if (!picture.bytes.empty()) {
    SetImage(Decode(picture.bytes));
    return;
  }
  if (picture.fetching)
    return;
  base::TaskRunnerRef ui_runner = base::TaskRunner::GetCurrentDefault();
  if (!ui_runner)
    return;
  if (!fetcher_)
    fetcher_ = std::make_unique<NetworkPicFetcher>();
  std::string address = AddressFor(kind);
  picture.fetching = fetcher_->Fetch(
      address, std::move(ui_runner),
      [weak = weak_factory_.GetWeakPtr(), kind, address](bool ok, std::string body) {
        if (NetWorkPic* self = weak.get())
          self->OnFetched(kind, address, ok, std::move(body));
      });
}

void NetWorkPic::OnFetched(Kind kind, std::string address, bool ok, std::string body) {
  if (address != AddressFor(kind))
    return;  // for an address this control no longer shows
  Picture& picture = PictureFor(kind);
  picture.fetching = false;
  if (!ok)
    return;
  QImage image = Decode(body);
  if (image.isNull()) {
    // An error page served as 200, or a broken file: keep what is shown and
    // try again at the next refresh.
    LOG(WARNING) << "NetWorkPic " << address << ": the answer (" << body.size()
                 << " bytes) is not a picture";
    return;
  }
  picture.bytes = std::move(body);
  if (kind == CurrentKind())
    SetImage(image);
}
