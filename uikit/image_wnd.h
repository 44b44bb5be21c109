// ImageWnd: a picture. It shows its skin, or a picture given by code
// (SetImage, for pictures that do not come from the resources), stretched
// over the control.
//
// Thread: UI thread. Owned by its parent widget.
#ifndef UIKIT_IMAGE_WND_H_
#define UIKIT_IMAGE_WND_H_

#include <QImage>

#include "uikit/window.h"

namespace uikit {

class ImageWnd : public Window {
 public:
  static constexpr char kClassName[] = "img";

  explicit ImageWnd(QWidget* parent);

  std::vector<std::string_view> ClassChain() const override;
  QSize ContentSize() const override;

  // A null image goes back to the skin.
  void SetImage(const QImage& image);
  const QImage& image() const { return image_; }

 protected:
  void DrawContent(QPainter* painter) override;

 private:
  QImage image_;
};

}  // namespace uikit

#endif  // UIKIT_IMAGE_WND_H_
