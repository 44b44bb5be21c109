#include "uikit/qt_resource_provider.h"

#include <QFile>

#include <utility>

namespace uikit {

bool ResourceProvider::SplitName(const QString& full_name, QString* type, QString* name) {
  const qsizetype colon = full_name.indexOf(u':');
  if (colon <= 0 || colon + 1 >= full_name.size())
    return false;
  *type = full_name.left(colon).trimmed();
  *name = full_name.mid(colon + 1).trimmed();
  return !type->isEmpty() && !name->isEmpty();
}

QtResourceProvider::QtResourceProvider(QString root) : root_(std::move(root)) {}

QByteArray QtResourceProvider::Load(const QString& type, const QString& name) const {
  // Names come from layouts: a name that tries to leave its type's folder
  // is simply absent.
  if (type.contains(u'/') || name.contains(u'/') || type.startsWith(u'.') || name.startsWith(u'.'))
    return QByteArray();
  QFile file(root_ + u'/' + type.toUpper() + u'/' + name.toUpper());
  if (!file.open(QIODevice::ReadOnly))
    return QByteArray();
  return file.readAll();
}

}  // namespace uikit
