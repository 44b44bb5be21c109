// ColorTable: the named colours of the UI ("values:color"), referred to as
// "@color/name", and the parser of every colour a layout writes:
// "#RRGGBB", "#RRGGBBAA" (alpha last), "rgb(r,g,b)", "rgba(r,g,b,a)"
// (a from 0 to 255).
//
// Thread: UI thread. Owned by the UiDefinition.
#ifndef UIKIT_COLOR_TABLE_H_
#define UIKIT_COLOR_TABLE_H_

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QString>

namespace uikit {

class ColorTable {
 public:
  // Adds the entries of a table resource; entries whose value is not a
  // colour are skipped with a log line. False when it is not XML.
  bool LoadXml(const QByteArray& xml);

  // An invalid QColor when absent.
  QColor Get(const QString& name) const { return values_.value(name); }
  qsizetype size() const { return values_.size(); }

  // A colour literal or "@color/name"; an invalid QColor when neither.
  QColor Resolve(const QString& text) const;

  // A colour literal alone; an invalid QColor for anything else.
  static QColor Parse(const QString& text);

 private:
  QHash<QString, QColor> values_;
};

}  // namespace uikit

#endif  // UIKIT_COLOR_TABLE_H_
