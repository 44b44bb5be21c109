/*
 * Fills a hash of texts from XML, using each element's tag as the name, and replaces references to
 * those names with their text.
 */
#include "uikit/string_table.h"

#include <tinyxml2.h>

#include "base/logging.h"

namespace uikit {

bool StringTable::LoadXml(const QByteArray& xml) {
  tinyxml2::XMLDocument doc;
  if (doc.Parse(xml.constData(), static_cast<size_t>(xml.size())) != tinyxml2::XML_SUCCESS ||
      !doc.RootElement()) {
    LOG(WARNING) << "string table is not XML: " << doc.ErrorStr();
    return false;
  }
  for (const tinyxml2::XMLElement* e = doc.RootElement()->FirstChildElement(); e;
       e = e->NextSiblingElement()) {
    const char* value = e->Attribute("value");
    // The attribute wins over the element's content. With neither, an empty text is stored, and
    // Has() is still true.
    if (!value)
      value = e->GetText() ? e->GetText() : "";
    values_.insert(QString::fromUtf8(e->Name()), QString::fromUtf8(value));
  }
  return true;
}

QString StringTable::Resolve(const QString& text) const {
  static const QString kPrefix = QStringLiteral("@string/");
  if (!text.startsWith(kPrefix))
    return text;
  // Only one lookup is made: an entry that is itself a reference comes back unresolved.
  auto it = values_.find(text.mid(kPrefix.size()));
  return it == values_.end() ? text : *it;
}

}  // namespace uikit
