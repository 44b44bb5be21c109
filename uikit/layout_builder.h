// LayoutBuilder: turns the elements of a layout into controls. Each element
// names a control by its tag ("imgbtn", "text", or a tag registered with
// Application::RegisterControlFactory); its attributes are applied after
// the defaults and style class of the UI definition, "${name}" in a value is
// replaced by the application's layout variable, and the element's own text
// becomes the control's text. Elements of unknown tags are logged and left
// out together with their content.
//
// Thread: UI thread.
#ifndef UIKIT_LAYOUT_BUILDER_H_
#define UIKIT_LAYOUT_BUILDER_H_

#include <QString>

namespace tinyxml2 {
class XMLElement;
}

namespace uikit {

class Window;

class LayoutBuilder {
 public:
  LayoutBuilder() = delete;

  // Creates the controls of `element`'s child elements under `parent`,
  // except children tagged `skip_tag`.
  static void BuildChildren(const tinyxml2::XMLElement& element,
                            Window* parent,
                            const QString& skip_tag = QString());
  // Applies the attributes (and text) of `element` to `window`.
  static void ApplyAttributes(const tinyxml2::XMLElement& element, Window* window);
};

}  // namespace uikit

#endif  // UIKIT_LAYOUT_BUILDER_H_
