/*
 * Parses a font description, merges it over a base and builds the QFont. Parse leaves open what it
 * cannot read, Over fills those gaps from the base, and ToFont supplies defaults for what is still
 * open.
 */
#include "uikit/font_spec.h"

#include <QStringList>

namespace uikit {

// static
FontSpec FontSpec::Parse(const QString& text) {
  FontSpec spec;
  for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
    const qsizetype colon = part.indexOf(u':');
    if (colon <= 0)
      continue;
    const QString key = part.left(colon).trimmed().toLower();
    const QString value = part.mid(colon + 1).trimmed();
    // Any value other than "0" switches a flag on, so "bold:" counts as bold.
    const bool flag = value != u"0";
    if (key == u"face") {
      spec.face = value;
    } else if (key == u"size") {
      bool ok = false;
      const int size = value.toInt(&ok);
      if (ok && size > 0 && size <= 200)
        spec.size = size;
    } else if (key == u"bold") {
      spec.bold = flag;
    } else if (key == u"italic") {
      spec.italic = flag;
    } else if (key == u"underline") {
      spec.underline = flag;
    } else if (key == u"strike") {
      spec.strike = flag;
    }
  }
  return spec;
}

FontSpec FontSpec::Over(const FontSpec& base) const {
  FontSpec merged = *this;
  if (merged.face.isEmpty())
    merged.face = base.face;
  if (merged.size == 0)
    merged.size = base.size;
  // Tests whether the flag was given, not its value: an explicit "bold:0" stays off over a bold
  // base.
  if (!merged.bold)
    merged.bold = base.bold;
  if (!merged.italic)
    merged.italic = base.italic;
  if (!merged.underline)
    merged.underline = base.underline;
  if (!merged.strike)
    merged.strike = base.strike;
  return merged;
}

QFont FontSpec::ToFont(int scale) const {
  QFont font;
  if (!face.isEmpty())
    font.setFamilies({face});
  // Size 14 at scale 200 gives 28 pixels, and an open size counts as 12. Qt needs a pixel size
  // above zero, hence the lower bound.
  font.setPixelSize(std::max(1, (size > 0 ? size : 12) * scale / 100));
  font.setBold(bold.value_or(false));
  font.setItalic(italic.value_or(false));
  font.setUnderline(underline.value_or(false));
  font.setStrikeOut(strike.value_or(false));
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

}  // namespace uikit
