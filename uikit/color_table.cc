/*
 * Turns colour text into QColor values and keeps the named ones in a hash. Parse reads literals
 * only; LoadXml passes each table entry through it, and Resolve chooses between a lookup and
 * Parse. An invalid QColor stands for failure throughout, so results are tested with isValid().
 */
#include "uikit/color_table.h"

#include <tinyxml2.h>

#include <QStringList>

#include "base/logging.h"

namespace uikit {

namespace {

// Components of "rgb(...)"/"rgba(...)": `count` integers from 0 to 255.
bool ParseComponents(QStringView inner, qsizetype count, int* out) {
  const QList<QStringView> parts = inner.split(u',');
  if (parts.size() != count)
    return false;
  for (qsizetype i = 0; i < count; ++i) {
    bool ok = false;
    const int v = parts[i].trimmed().toInt(&ok);
    if (!ok || v < 0 || v > 255)
      return false;
    out[i] = v;
  }
  return true;
}

}  // namespace

// static
QColor ColorTable::Parse(const QString& raw) {
  const QString text = raw.trimmed();
  if (text.startsWith(u'#')) {
    const QStringView hex = QStringView(text).mid(1);
    if (hex.size() != 6 && hex.size() != 8)
      return QColor();
    bool ok = false;
    const uint value = hex.toUInt(&ok, 16);
    if (!ok)
      return QColor();
    if (hex.size() == 6)
      return QColor((value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff);
    // Alpha is the lowest byte: "#11223380" gives red 0x11, green 0x22, blue 0x33 and alpha 0x80.
    return QColor((value >> 24) & 0xff, (value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff);
  }
  int c[4] = {0, 0, 0, 255};
  const QString lower = text.toLower();
  if (lower.startsWith(u"rgba(") && lower.endsWith(u')')) {
    // The prefix takes 5 characters and the closing bracket one, hence size - 6: "rgba(1,2,3,4)"
    // has 13 characters, which leaves the 7 of "1,2,3,4".
    if (!ParseComponents(QStringView(lower).mid(5, lower.size() - 6), 4, c))
      return QColor();
    return QColor(c[0], c[1], c[2], c[3]);
  }
  if (lower.startsWith(u"rgb(") && lower.endsWith(u')')) {
    if (!ParseComponents(QStringView(lower).mid(4, lower.size() - 5), 3, c))
      return QColor();
    return QColor(c[0], c[1], c[2]);
  }
  return QColor();
}

bool ColorTable::LoadXml(const QByteArray& xml) {
  tinyxml2::XMLDocument doc;
  if (doc.Parse(xml.constData(), static_cast<size_t>(xml.size())) != tinyxml2::XML_SUCCESS ||
      !doc.RootElement()) {
    LOG(WARNING) << "colour table is not XML: " << doc.ErrorStr();
    return false;
  }
  for (const tinyxml2::XMLElement* e = doc.RootElement()->FirstChildElement(); e;
       e = e->NextSiblingElement()) {
    const char* value = e->Attribute("value");
    // The attribute wins over the element's text. With neither, the empty string fails to parse
    // and the entry is skipped.
    if (!value)
      value = e->GetText() ? e->GetText() : "";
    const QColor color = Parse(QString::fromUtf8(value));
    if (!color.isValid()) {
      LOG(WARNING) << "colour [" << e->Name() << "] has no colour value: " << value;
      continue;
    }
    // A name that comes again, here or in a table loaded later, replaces the earlier colour.
    values_.insert(QString::fromUtf8(e->Name()), color);
  }
  return true;
}

QColor ColorTable::Resolve(const QString& text) const {
  static const QString kPrefix = QStringLiteral("@color/");
  if (text.startsWith(kPrefix))
    return values_.value(text.mid(kPrefix.size()));
  return Parse(text);
}

}  // namespace uikit
