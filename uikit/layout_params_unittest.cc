// Positions as layouts write them, and the scale rule.

#include <gtest/gtest.h>

#include "uikit/uikit_test_environment.h"

#include "uikit/dpi_scale.h"
#include "uikit/layout_params.h"

namespace uikit {
namespace {

// Applies the attributes in the order given and returns the rectangle that Compute() makes of
// them. The defaults are the ones the table below counts on: a 400 x 300 parent, scale 100, and a
// 30 x 10 content size that shows up in the result where no size is given.
QRect Place(std::initializer_list<std::pair<const char*, const char*>> attributes,
            QSize parent = QSize(400, 300),
            int scale = 100,
            QSize content = QSize(30, 10)) {
  LayoutParams params;
  for (const auto& [name, value] : attributes)
    EXPECT_TRUE(params.SetAttribute(name, value)) << name;
  return params.Compute(parent, scale, content);
}

// Each row is one way to write a place. In "10,-20,-10,-14" a negative number counts back from the
// far edge: top 300-20=280, right 400-10=390, bottom 300-14=286, hence 380 x 6. "-0" is the far
// edge itself, so the sign counts even on zero. "|0,|-5" starts from the centre (200,145), and the
// offset of -0.5 widths then moves x by -50 to 150. A width of -2 fills what is left: 400-200=200.
TEST(LayoutParamsTest, PlacesByEdgesCentreAndShare) {
  struct Case {
    std::initializer_list<std::pair<const char*, const char*>> attributes;
    int scale;
    QRect expected;
  } cases[] = {
      {{{"pos", "10,20"}, {"size", "50,40"}}, 100, QRect(10, 20, 50, 40)},
      {{{"pos", "10,20"}, {"size", "50,40"}}, 200, QRect(20, 40, 100, 80)},
      {{{"pos", "0,0,-0,-0"}}, 100, QRect(0, 0, 400, 300)},
      {{{"pos", "0,0,-0,-0"}}, 200, QRect(0, 0, 400, 300)},  // edges do not scale
      {{{"pos", "10,-20,-10,-14"}}, 100, QRect(10, 280, 380, 6)},
      {{{"pos", "-40,10"}}, 100, QRect(360, 10, 30, 10)},  // wraps the content
      {{{"pos", "|0,|-5"}, {"size", "100,20"}, {"offset", "-0.5,0"}},
       100,
       QRect(150, 145, 100, 20)},
      {{{"pos", "50%,10%"}, {"width", "-2"}, {"height", "10"}}, 100, QRect(200, 30, 200, 10)},
      {{{"size", "-2,-2"}}, 100, QRect(0, 0, 400, 300)},
      {{{"pos", "100,100,50,50"}}, 100, QRect(100, 100, 0, 0)},  // inverted: empty, not negative
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, Place(c.attributes, QSize(400, 300), c.scale))
        << c.expected.x() << "," << c.expected.y();
}

// The return value of SetAttribute() tells whether the name is known, not whether the value was
// usable. A bad "pos" is therefore still accepted, and the earlier position and size must both
// survive it.
TEST(LayoutParamsTest, MalformedValuesLeaveThePlaceAsItWas) {
  for (const char* bad : {"1,2,3", "a,b", "10,", "-5x,3", "1e9,0", "", "10,20,30,40,50", "--1,0"}) {
    LayoutParams params;
    ASSERT_TRUE(params.SetAttribute("pos", "7,8"));
    ASSERT_TRUE(params.SetAttribute("size", "5,6"));
    EXPECT_TRUE(params.SetAttribute("pos", bad)) << "known attribute, bad value: " << bad;
    EXPECT_EQ(QRect(7, 8, 5, 6), params.Compute(QSize(100, 100), 100, QSize())) << bad;
  }
  LayoutParams params;
  EXPECT_TRUE(params.SetAttribute("size", "-3,5"));
  EXPECT_TRUE(params.SetAttribute("offset", "100,0"));
  EXPECT_EQ(LayoutParams::kWrapContent, params.width_spec());
  EXPECT_FALSE(params.SetAttribute("skin", "x")) << "not a layout attribute";
}

// The two columns come from separate functions: the design scale from the work area alone, the
// window scale from the dpi alone. That is why 3840 x 2100 at 96 dpi expects 200 and 100.
TEST(DpiScaleTest, ScaleRule) {
  struct Case {
    QSize work_area;
    double dpi;
    int design;
    int window;
  } cases[] = {
      {QSize(1920, 1040), 96, 100, 100},  {QSize(1920, 1040), 143, 100, 100},  // 149 %
      {QSize(1920, 1040), 144, 100, 200},                                      // 150 %
      {QSize(2560, 1400), 144, 100, 200},  // the doubled window would not fit
      {QSize(3840, 2100), 192, 200, 200}, {QSize(3840, 2100), 96, 200, 100},
      {QSize(1921, 1921), 96, 200, 100},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.design, DesignScaleForScreen(c.work_area))
        << c.work_area.width() << "x" << c.work_area.height();
    EXPECT_EQ(c.window, ScaleForDpi(c.dpi)) << c.dpi;
  }
}

}  // namespace
}  // namespace uikit
