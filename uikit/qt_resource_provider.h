// QtResourceProvider: resources compiled into the program with Qt's
// resource system. Resource "TYPE:NAME" is the file ROOT/TYPE/NAME with type
// and name in upper case, so a .qrc lists for example
//
//   <qresource prefix="/launcher">
//     <file alias="LAYOUT/XML_MAINWND">layout/main_wnd.xml</file>
//     <file alias="PNG/IMG_BTN_SHOP">png/IMG_BTN_SHOP.png</file>
//
// and the provider is QtResourceProvider(":/launcher").
//
// Thread: UI thread.
#ifndef UIKIT_QT_RESOURCE_PROVIDER_H_
#define UIKIT_QT_RESOURCE_PROVIDER_H_

#include <QString>

#include "uikit/resource_provider.h"

namespace uikit {

class QtResourceProvider : public ResourceProvider {
 public:
  // `root`: the resource folder, such as ":/launcher".
  explicit QtResourceProvider(QString root);

  QByteArray Load(const QString& type, const QString& name) const override;

 private:
  const QString root_;
};

}  // namespace uikit

#endif  // UIKIT_QT_RESOURCE_PROVIDER_H_
