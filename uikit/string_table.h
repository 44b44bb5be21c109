// StringTable: the named texts of the UI ("values:string"), referred to from
// layouts as "@string/name".
//
//   <string>
//     <title value="Ardune3"/>
//   </string>
//
// Thread: UI thread. Owned by the UiDefinition.
#ifndef UIKIT_STRING_TABLE_H_
#define UIKIT_STRING_TABLE_H_

#include <QByteArray>
#include <QHash>
#include <QString>

namespace uikit {

class StringTable {
 public:
  // Adds the entries of a table resource (later entries replace earlier
  // ones of the same name). False, with one log line, when it is not XML.
  bool LoadXml(const QByteArray& xml);

  // The text of `name`, or null when there is none.
  QString Get(const QString& name) const { return values_.value(name); }
  bool Has(const QString& name) const { return values_.contains(name); }
  qsizetype size() const { return values_.size(); }

  // "@string/name" → the entry (kept as written when missing, so a missing
  // entry shows up on screen instead of an empty control); other text as is.
  QString Resolve(const QString& text) const;

 private:
  QHash<QString, QString> values_;
};

}  // namespace uikit

#endif  // UIKIT_STRING_TABLE_H_
