// The value tables and the UI definition: what layouts may write, what is
// refused, and how skins are picked per scale.

#include <gtest/gtest.h>

#include "uikit/uikit_test_environment.h"

#include <QPainter>

#include "uikit/application.h"
#include "uikit/color_table.h"
#include "uikit/skin_table.h"
#include "uikit/string_table.h"
#include "uikit/ui_definition.h"

namespace uikit {
namespace {

// An invalid QColor in the table means that Parse must refuse the text. The cases cover both hex
// lengths, spaces and capitals in the function form, components outside 0 to 255, a missing
// component, a missing bracket and colour names.
TEST(ColorTableTest, ParsesTheFormsLayoutsWrite) {
  struct Case {
    const char* text;
    QColor expected;  // invalid: refused
  } cases[] = {
      {"#385e8b", QColor(0x38, 0x5e, 0x8b)},
      {"#11223380", QColor(0x11, 0x22, 0x33, 0x80)},  // alpha last
      {"rgb(255,0,0)", QColor(255, 0, 0)},
      {" RGB( 1, 2 , 3 ) ", QColor(1, 2, 3)},
      {"rgba(1,2,3,4)", QColor(1, 2, 3, 4)},
      {"#12345", QColor()},
      {"#gggggg", QColor()},
      {"rgb(256,0,0)", QColor()},
      {"rgb(-1,0,0)", QColor()},
      {"rgb(1,2)", QColor()},
      {"rgb(1,2,3", QColor()},
      {"red", QColor()},
      {"", QColor()},
  };
  for (const Case& c : cases) {
    const QColor parsed = ColorTable::Parse(QString::fromUtf8(c.text));
    // Validity is compared for every case, the colour value just where one is expected, since a
    // refused text has no meaningful value.
    EXPECT_EQ(c.expected.isValid(), parsed.isValid()) << c.text;
    if (c.expected.isValid()) {
      EXPECT_EQ(c.expected.rgba(), parsed.rgba()) << c.text;
    }
  }
}

// A value may stand in the attribute or in the element's text. One unusable entry does not fail
// the load: of three entries two remain, and the bad name then resolves to an invalid colour.
// Malformed XML, in contrast, makes LoadXml return false.
TEST(ColorTableTest, TableSkipsEntriesThatAreNotColours) {
  ColorTable table;
  ASSERT_TRUE(
      table.LoadXml("<color><white value=\"rgb(255,255,255)\"/><bad value=\"blue\"/>"
                    "<gray>#808080</gray></color>"));
  EXPECT_EQ(2, table.size());
  EXPECT_EQ(QColor(Qt::white), table.Resolve("@color/white"));
  EXPECT_EQ(QColor(0x80, 0x80, 0x80), table.Get("gray"));
  EXPECT_FALSE(table.Resolve("@color/bad").isValid());
  // Resolve also takes a literal colour, so an attribute can hold either form.
  EXPECT_EQ(QColor(1, 2, 3), table.Resolve("rgb(1,2,3)"));
  EXPECT_FALSE(table.LoadXml("<color><unclosed"));
}

TEST(StringTableTest, ResolvesReferencesAndKeepsUnknownOnesVisible) {
  StringTable table;
  ASSERT_TRUE(
      table.LoadXml("<string><title value=\"Ardune3\"/><notice value=\"公告\"/>"
                    "<body>正文</body><empty value=\"\"/></string>"));
  // The entry with an empty value counts too; it is a defined string, unlike the unknown name
  // below.
  EXPECT_EQ(4, table.size());
  EXPECT_EQ(QString("公告"), table.Resolve("@string/notice"));
  EXPECT_EQ(QString("正文"), table.Get("body"));
  // Null and empty QStrings compare equal, so this tells an empty entry from an unknown reference,
  // which would come back as its own text, but not null from empty.
  EXPECT_EQ(QString(), table.Resolve("@string/empty"));
  EXPECT_EQ(QString("@string/nope"), table.Resolve("@string/nope"));
  EXPECT_EQ(QString("plain"), table.Resolve("plain"));
  // Later tables replace entries of the same name.
  ASSERT_TRUE(table.LoadXml("<string><title value=\"Ardune4\"/></string>"));
  EXPECT_EQ(QString("Ardune4"), table.Get("title"));
  EXPECT_FALSE(table.LoadXml("not xml"));
}

// Reads the skins of the shared application, so it depends on the fixture definition and on the
// pictures the test environment draws.
TEST(SkinTableTest, PicksTheEntryOfTheScaleAndCutsStates) {
  const SkinTable& skins = Application::Get()->ui().skins();
  const Skin* at100 = skins.Find("skin_bg", 100);
  const Skin* at200 = skins.Find("skin_bg", 200);
  ASSERT_TRUE(at100 && at200);
  EXPECT_EQ(QString("PNG:TEST_BG"), at100->source());
  EXPECT_EQ(QString("PNG:TEST_BG2"), at200->source());
  // Without an entry of its own a scale gets the scale-100 one, stretched.
  EXPECT_EQ(at100, skins.Find("skin_bg", 150));
  const Skin* three = skins.Find("skin_btn3", 200);
  ASSERT_TRUE(three);
  // The picture is 30 by 10 with 3 states, so one state is 10 by 10. It has no entry for scale
  // 200, and 10 * 200 / 100 gives the 20 expected next.
  EXPECT_EQ(QSize(10, 10), three->StateSize());
  EXPECT_EQ(QSize(20, 20), three->SizeAtScale(200));
  // This entry is drawn for scale 200, so its 40 pixels are the size at 200 and 40 * 100 / 200 =
  // 20 is the size at 100.
  EXPECT_EQ(QSize(40, 40), at200->SizeAtScale(200));
  EXPECT_EQ(QSize(20, 20), at200->SizeAtScale(100));

  // Each state draws its own part; a state the picture lacks draws the
  // first one.
  QImage canvas(4, 4, QImage::Format_ARGB32_Premultiplied);
  // State 3 lies just past the last index, 2, and -1 lies before the first; both must fall back to
  // red.
  struct Case {
    int state;
    QColor color;
  } cases[] = {{0, Qt::red}, {1, Qt::green}, {2, Qt::blue}, {3, Qt::red}, {-1, Qt::red}};
  for (const Case& c : cases) {
    // Clearing keeps one case from passing on the pixels of the last. An undrawn pixel has alpha 0
    // while QColor::rgb() has full alpha, so drawing nothing fails as well.
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    three->Draw(&painter, canvas.rect(), c.state);
    painter.end();
    EXPECT_EQ(c.color.rgb(), canvas.pixel(2, 2)) << "state " << c.state;
  }
}

// A frame keeps its margins (at the drawn scale) and stretches the rest: a
// 20-pixel picture with a 5-pixel red rim around blue frames any panel.
TEST(SkinTableTest, FramesKeepTheirMarginsAtEveryScale) {
  QImage picture(20, 20, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::red);
  // The temporary painter ends with this statement, so the picture is finished before the loader
  // below returns it. The blue square spans 5 to 14 both ways, which leaves a rim of 5 on each
  // side.
  QPainter(&picture).fillRect(5, 5, 10, 10, Qt::blue);
  SkinTable table;
  // The loader returns the same picture for any source, so the two entries differ just in their
  // margins: one number is accepted, two are not.
  ASSERT_TRUE(
      table.LoadXml("<skin><imgframe name=\"frame\" src=\"PNG:F\" margin=\"5\"/>"
                    "<imgframe name=\"bad\" src=\"PNG:F\" margin=\"5,5\"/></skin>",
                    [&](const QString&) { return picture; }));
  EXPECT_EQ(QStringList{"frame"}, table.Names()) << "a malformed margin is left out";
  const Skin* frame = table.Find("frame", 100);
  ASSERT_TRUE(frame);
  // At scale 100 the rim is 5 pixels wide, so x = 7 is already blue. At scale 200 it is 10 wide,
  // so x = 7 is still red and x = 12 is blue. On the 200 by 100 canvas (197, 97) falls in the
  // bottom right corner, and (100, 2) in the stretched top edge.
  struct Case {
    int scale;
    QPoint at;
    QColor color;
  } cases[] = {
      {100, QPoint(2, 2), Qt::red},    {100, QPoint(100, 2), Qt::red},
      {100, QPoint(7, 50), Qt::blue},  {100, QPoint(100, 50), Qt::blue},
      {100, QPoint(197, 97), Qt::red}, {200, QPoint(7, 50), Qt::red},
      {200, QPoint(12, 50), Qt::blue},
  };
  for (const Case& c : cases) {
    QImage canvas(200, 100, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    frame->Draw(&painter, canvas.rect(), 0, c.scale);
    painter.end();
    EXPECT_EQ(c.color.rgb(), canvas.pixel(c.at))
        << "scale " << c.scale << " at " << c.at.x() << "," << c.at.y();
  }
}

// Separates two outcomes: an entry whose definition is unusable is dropped, while one whose
// picture cannot be loaded stays and has an empty size.
TEST(SkinTableTest, EntriesThatCannotWorkAreLeftOut) {
  const SkinTable& skins = Application::Get()->ui().skins();
  EXPECT_EQ(nullptr, skins.Find("skin_other_kind", 100)) << "only image lists are known";
  // A missing picture keeps its entry but draws nothing.
  const Skin* missing = skins.Find("skin_missing_picture", 100);
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing->image().isNull());
  EXPECT_TRUE(missing->StateSize().isEmpty());

  // No image loader is given, which shows that entries are kept or refused by their attributes
  // alone. Zero states and a negative scale are refused; both "c" entries leave out the scale and
  // so share 100.
  SkinTable table;
  ASSERT_TRUE(
      table.LoadXml("<skin><imglist name=\"a\" src=\"PNG:X\" states=\"0\"/>"
                    "<imglist name=\"b\" src=\"PNG:X\" scale=\"-100\"/>"
                    "<imglist name=\"c\" src=\"PNG:X\" states=\"2\"/>"
                    "<imglist name=\"c\" src=\"PNG:Y\" states=\"3\"/></skin>",
                    nullptr));
  EXPECT_EQ(QStringList{"c"}, table.Names());
  ASSERT_EQ(1u, table.FindAll("c").size()) << "a later entry of the same scale replaces it";
  EXPECT_EQ(QString("PNG:Y"), table.Find("c", 100)->source());
}

// Checks the fixture definition through the shared application: the plain settings first, then how
// defaults and style classes combine.
TEST(UiDefinitionTest, DefaultAttributesThenClassThenOwn) {
  const UiDefinition& ui = Application::Get()->ui();
  EXPECT_EQ(QString("微软雅黑"), ui.default_font().face);
  EXPECT_EQ(12, ui.default_font().size);
  EXPECT_EQ(QString("dp"), ui.default_unit());

  // Gives a null string when the name is absent, which the textMode check on the link relies on.
  auto value_of = [](const AttributeList& list, const char* name) {
    QString value;
    for (const auto& [n, v] : list) {
      if (n == QString(name))
        value = v;  // the last one wins, as when applied in order
    }
    return value;
  };
  // A button without a class of its own gets "normalbtn"; so does anything
  // derived from button.
  AttributeList plain = ui.InheritedAttributes({"window", "button"}, QString());
  EXPECT_EQ(QString("#385e8b"), value_of(plain, "colorText"));
  EXPECT_EQ(QString("0x25"), value_of(plain, "textMode"));
  // The extra tag at the end of the chain does not hide what button contributes.
  AttributeList image_button = ui.InheritedAttributes({"window", "button", "imgbtn"}, QString());
  EXPECT_EQ(QString("hand"), value_of(image_button, "cursor"));
  // Its own class replaces the default one.
  AttributeList link = ui.InheritedAttributes({"window", "button"}, "cls_link");
  EXPECT_EQ(QString("#000000"), value_of(link, "colorText"));
  EXPECT_EQ(QString(), value_of(link, "textMode"));
  // Neither tag has defaults and no class is named, so nothing is inherited at all.
  EXPECT_TRUE(ui.InheritedAttributes({"window", "text"}, QString()).empty());
}

}  // namespace
}  // namespace uikit
