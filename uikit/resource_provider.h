// ResourceProvider: where the toolkit reads layouts, value tables and
// pictures. Resources are named "TYPE:NAME" ("LAYOUT:XML_MAINWND",
// "values:skin", "PNG:IMG_BTN_SHOP"); type and name compare without regard
// to case, as the resource names of the launcher's first platform did.
//
// Thread: UI thread. Owned by the Application once added.
#ifndef UIKIT_RESOURCE_PROVIDER_H_
#define UIKIT_RESOURCE_PROVIDER_H_

#include <QByteArray>
#include <QString>

namespace uikit {

class ResourceProvider {
 public:
  virtual ~ResourceProvider() = default;

  // The bytes of the resource, or a null array when this provider lacks it.
  virtual QByteArray Load(const QString& type, const QString& name) const = 0;

  // Splits "TYPE:NAME" (the type is everything before the first colon).
  // False when either part is empty.
  static bool SplitName(const QString& full_name, QString* type, QString* name);
};

}  // namespace uikit

#endif  // UIKIT_RESOURCE_PROVIDER_H_
