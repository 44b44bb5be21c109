// FontSpec: a font as layouts write it, "face:微软雅黑,size:14,bold:1,
// underline:1,italic:1,strike:1"; every part is optional and an absent part
// is inherited from the default font of the UI definition. Sizes are design
// pixels, multiplied by the window's scale when the font is made.
#ifndef UIKIT_FONT_SPEC_H_
#define UIKIT_FONT_SPEC_H_

#include <optional>

#include <QFont>
#include <QString>

namespace uikit {

struct FontSpec {
  QString face;
  int size = 0;  // 0: inherited
  std::optional<bool> bold;
  std::optional<bool> italic;
  std::optional<bool> underline;
  std::optional<bool> strike;

  // Unknown parts are ignored; an empty text is the default font.
  static FontSpec Parse(const QString& text);
  // This spec with the parts it leaves open taken from `base`.
  FontSpec Over(const FontSpec& base) const;
  QFont ToFont(int scale) const;
};

}  // namespace uikit

#endif  // UIKIT_FONT_SPEC_H_
