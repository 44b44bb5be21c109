// UiDefinition: what a UI definition resource ("uidef:xml_init") sets up for
// every window of the program: the default font, the string, colour and
// skin tables, style classes, and default attributes per control tag.
//
//   <uidef>
//     <font face="微软雅黑" size="12"/>
//     <unit defUnit="dp"/>
//     <string src="values:string"/>
//     <skin src="values:skin"/>
//     <color src="values:color"/>
//     <style>
//       <class name="normalbtn" colorText="#385e8b" cursor="hand"/>
//     </style>
//     <objattr>
//       <button class="normalbtn"/>
//     </objattr>
//   </uidef>
//
// A control's attributes are applied in this order: the default attributes
// of its tag, its style class (its own "class", else the class the defaults
// name), then the attributes written on the element.
//
// Thread: UI thread. Owned by the Application.
#ifndef UIKIT_UI_DEFINITION_H_
#define UIKIT_UI_DEFINITION_H_

#include <functional>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include "uikit/color_table.h"
#include "uikit/font_spec.h"
#include "uikit/skin_table.h"
#include "uikit/string_table.h"

namespace uikit {

// Attribute name and value, in the order written.
using AttributeList = std::vector<std::pair<QString, QString>>;

class UiDefinition {
 public:
  // Reads a resource by its full name ("values:skin"); null when absent.
  using ResourceLoader = std::function<QByteArray(const QString& full_name)>;

  UiDefinition();

  // Applies a UI definition resource on top of what is loaded. Tables that
  // cannot be read are logged and left out; false only when `xml` itself is
  // not a UI definition.
  bool LoadXml(const QByteArray& xml, const ResourceLoader& load, const Skin::ImageLoader& images);

  const FontSpec& default_font() const { return default_font_; }
  const QString& default_unit() const { return default_unit_; }
  const StringTable& strings() const { return strings_; }
  const ColorTable& colors() const { return colors_; }
  const SkinTable& skins() const { return skins_; }
  StringTable& strings() { return strings_; }
  ColorTable& colors() { return colors_; }
  SkinTable& skins() { return skins_; }

  // Null when there is no such class or tag.
  const AttributeList* StyleClass(const QString& name) const;
  const AttributeList* DefaultAttributes(const QString& tag) const;

  // The attributes a control starts with before its own: the defaults of
  // each tag of its class chain (base first, as Window::ClassChain gives
  // it), then one style class: `own_class`, else the class the most derived
  // defaults name.
  AttributeList InheritedAttributes(const QStringList& class_chain, const QString& own_class) const;

 private:
  FontSpec default_font_;
  QString default_unit_ = QStringLiteral("dp");
  StringTable strings_;
  ColorTable colors_;
  SkinTable skins_;
  QHash<QString, AttributeList> classes_;
  QHash<QString, AttributeList> defaults_;
};

}  // namespace uikit

#endif  // UIKIT_UI_DEFINITION_H_
