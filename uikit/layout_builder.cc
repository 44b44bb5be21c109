/*
 * Walks an XML element tree depth first and creates a control for each recognised tag, under the
 * control made for the enclosing element. A control receives its attributes before its children
 * are built. The attributes are gathered in one list, inherited ones first and the element's own
 * after them, and applied in that order, so a name given twice reaches the control twice, with the
 * element's own value last.
 */
#include "uikit/layout_builder.h"

#include <tinyxml2.h>

#include "base/logging.h"
#include "uikit/application.h"
#include "uikit/window.h"

namespace uikit {

namespace {

// Layouts nest a few levels; a deeper one is a broken or hostile resource.
constexpr int kMaxDepth = 64;

void Build(const tinyxml2::XMLElement& element,
           Window* parent,
           const QString& skip_tag,
           int depth) {
  // Depth starts at 0 and the test is strict, so 65 levels of controls can be built.
  if (depth > kMaxDepth) {
    LOG(WARNING) << "layout nests deeper than " << kMaxDepth << " levels; the rest is left out";
    return;
  }
  Application* app = Application::Get();
  for (const tinyxml2::XMLElement* e = element.FirstChildElement(); e;
       e = e->NextSiblingElement()) {
    const QString tag = QString::fromUtf8(e->Name());
    if (!skip_tag.isEmpty() && tag == skip_tag)
      continue;
    Window* window = app->CreateControl(tag, parent);
    if (!window) {
      LOG(WARNING) << "layout: no control of tag <" << e->Name() << ">";
      continue;
    }
    LayoutBuilder::ApplyAttributes(*e, window);
    // The skip tag is not passed down: it filters only direct children of the element given to
    // BuildChildren.
    Build(*e, window, QString(), depth + 1);
  }
}

}  // namespace

// static
void LayoutBuilder::BuildChildren(const tinyxml2::XMLElement& element,
                                  Window* parent,
                                  const QString& skip_tag) {
  Build(element, parent, skip_tag, 0);
}

// static
void LayoutBuilder::ApplyAttributes(const tinyxml2::XMLElement& element, Window* window) {
  Application* app = Application::Get();
  const char* class_attribute = element.Attribute("class");
  const QString own_class = QString::fromUtf8(class_attribute ? class_attribute : "");
  QStringList chain;
  for (std::string_view tag : window->ClassChain())
    chain.append(QString::fromUtf8(tag.data(), static_cast<qsizetype>(tag.size())));
  AttributeList attributes = app->ui().InheritedAttributes(chain, own_class);
  for (const tinyxml2::XMLAttribute* a = element.FirstAttribute(); a; a = a->Next())
    attributes.emplace_back(QString::fromUtf8(a->Name()), QString::fromUtf8(a->Value()));
  // Text counts only in an element without child elements, and is applied after any "text"
  // attribute.
  if (!element.FirstChildElement() && element.GetText())
    attributes.emplace_back(QStringLiteral("text"), QString::fromUtf8(element.GetText()).trimmed());
  for (const auto& [name, value] : attributes) {
    if (!window->SetAttribute(name, app->ExpandVariables(value), true))
      VLOG(1) << "<" << element.Name() << ">: attribute " << name.toStdString() << " not used";
  }
}

}  // namespace uikit
