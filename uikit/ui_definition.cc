/*
 * Turns a UI definition document into lookup data for controls. Top-level elements are read in
 * document order, and each known one updates a setting, fills a value table through the resource
 * loader, or stores attribute lists under a class name or a tag. InheritedAttributes later joins
 * the stored lists into one, ordered so that a later value overrides an earlier one when they are
 * applied in turn. Loading again adds to what is there, but a list stored under an existing name
 * replaces the old one whole.
 */
#include "uikit/ui_definition.h"

#include <tinyxml2.h>

#include <cstring>

#include "base/logging.h"

namespace uikit {

namespace {

AttributeList AttributesOf(const tinyxml2::XMLElement* e) {
  AttributeList list;
  for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a; a = a->Next())
    list.emplace_back(QString::fromUtf8(a->Name()), QString::fromUtf8(a->Value()));
  return list;
}

}  // namespace

UiDefinition::UiDefinition() {
  default_font_.size = 12;
}

bool UiDefinition::LoadXml(const QByteArray& xml,
                           const ResourceLoader& load,
                           const Skin::ImageLoader& images) {
  tinyxml2::XMLDocument doc;
  // A failed parse returns before any member is touched, so earlier settings stay as they were. A
  // document can also parse and still have no root element, for example one that holds just a
  // comment.
  if (doc.Parse(xml.constData(), static_cast<size_t>(xml.size())) != tinyxml2::XML_SUCCESS ||
      !doc.RootElement()) {
    LOG(WARNING) << "UI definition is not XML: " << doc.ErrorStr();
    return false;
  }
  for (const tinyxml2::XMLElement* e = doc.RootElement()->FirstChildElement(); e;
       e = e->NextSiblingElement()) {
    const char* tag = e->Name();
    if (std::strcmp(tag, "font") == 0) {
      if (const char* face = e->Attribute("face"))
        default_font_.face = QString::fromUtf8(face);
      // A missing or non-numeric size falls back to the current one, and the range check drops the
      // rest: 0 or 300 leaves the initial 12 in place.
      const int size = e->IntAttribute("size", default_font_.size);
      if (size > 0 && size <= 200)
        default_font_.size = size;
    } else if (std::strcmp(tag, "unit") == 0) {
      if (const char* unit = e->Attribute("defUnit"))
        default_unit_ = QString::fromUtf8(unit);
    } else if (std::strcmp(tag, "string") == 0 || std::strcmp(tag, "color") == 0 ||
               std::strcmp(tag, "skin") == 0) {
      const QString src = QString::fromUtf8(e->Attribute("src") ? e->Attribute("src") : "");
      // An empty src becomes a null table, so it takes the same warning path as a resource the
      // loader does not have.
      const QByteArray table = src.isEmpty() ? QByteArray() : load(src);
      if (table.isNull()) {
        LOG(WARNING) << "UI definition: no " << tag << " table " << src.toStdString();
        continue;
      }
      if (std::strcmp(tag, "string") == 0)
        strings_.LoadXml(table);
      else if (std::strcmp(tag, "color") == 0)
        colors_.LoadXml(table);
      else
        skins_.LoadXml(table, images);
    } else if (std::strcmp(tag, "style") == 0) {
      for (const tinyxml2::XMLElement* c = e->FirstChildElement("class"); c;
           c = c->NextSiblingElement("class")) {
        const char* name = c->Attribute("name");
        if (!name || !*name)
          continue;
        AttributeList attributes = AttributesOf(c);
        // The name is the key of the class, not an attribute to apply to a control.
        std::erase_if(attributes, [](const auto& a) { return a.first == u"name"; });
        classes_.insert(QString::fromUtf8(name), std::move(attributes));
      }
    } else if (std::strcmp(tag, "objattr") == 0) {
      for (const tinyxml2::XMLElement* d = e->FirstChildElement(); d; d = d->NextSiblingElement())
        defaults_.insert(QString::fromUtf8(d->Name()), AttributesOf(d));
    } else {
      VLOG(1) << "UI definition: ignoring <" << tag << ">";
    }
  }
  return true;
}

const AttributeList* UiDefinition::StyleClass(const QString& name) const {
  // The pointer handed out refers into the hash, so do not keep it across another LoadXml, which
  // may insert and move entries.
  auto it = classes_.find(name);
  return it == classes_.end() ? nullptr : &*it;
}

const AttributeList* UiDefinition::DefaultAttributes(const QString& tag) const {
  auto it = defaults_.find(tag);
  return it == defaults_.end() ? nullptr : &*it;
}

AttributeList UiDefinition::InheritedAttributes(const QStringList& class_chain,
                                                const QString& own_class) const {
  AttributeList result;
  QString class_name;
  for (const QString& tag : class_chain) {
    const AttributeList* defaults = DefaultAttributes(tag);
    if (!defaults)
      continue;
    // A default "class" is held back rather than emitted, and a more derived tag overwrites it.
    // Other names may occur twice in the result, base value first.
    for (const auto& [name, value] : *defaults) {
      if (name == u"class")
        class_name = value;
      else
        result.emplace_back(name, value);
    }
  }
  if (!own_class.isEmpty())
    class_name = own_class;
  if (!class_name.isEmpty()) {
    // The style goes after all defaults so that its values win over theirs; an unknown class
    // leaves just the defaults.
    if (const AttributeList* style = StyleClass(class_name))
      result.insert(result.end(), style->begin(), style->end());
    else
      LOG(WARNING) << "no style class [" << class_name.toStdString() << "]";
  }
  return result;
}

}  // namespace uikit
