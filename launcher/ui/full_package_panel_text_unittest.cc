/*
 * Checks the panel's figures, the link button table and the quiet progress printer. The first two
 * are plain comparisons of input and output. The printer writes into a memory stream, and where
 * pacing matters the test hands it a clock of its own. The order at the end is fixed: the printer
 * goes out of scope, the stream is closed, the buffer is compared, then freed.
 */
#include "launcher/ui/full_package_panel_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "launcher/ui/link_button_table.h"
#include "launcher/ui/quiet_progress_printer.h"

namespace {

constexpr int64_t kGiB = int64_t{1} << 30;

FullPackageProgress Progress(int64_t done, int64_t total, int speed, float seconds) {
  FullPackageProgress p;
  p.bytes_done = done;
  p.bytes_total = total;
  p.speed = speed;
  p.seconds_left = seconds;
  return p;
}

// The rows walk the edges: one byte done is enough to leave the "10分钟" default, 60 is still
// seconds while 61 is minutes, fractions are cut and not rounded (59.9 gives 59), and a negative
// or non-finite time counts as zero.
TEST(FullPackagePanelTextTest, LeftTime) {
  struct Case {
    FullPackageProgress progress;
    const char* text;
  } cases[] = {
      {Progress(0, 0, 0, 0), "10分钟"},  // nothing known yet
      {Progress(1, 0, 0, 0), "0秒"},
      {Progress(1, 2, 0, 60), "60秒"},
      {Progress(1, 2, 0, 61), "1分钟"},
      {Progress(1, 2, 0, 59.9f), "59秒"},
      {Progress(1, 2, 0, 600.5f), "10分钟"},
      {Progress(1, 2, 0, -1), "0秒"},
      {Progress(1, 2, 0, std::numeric_limits<float>::quiet_NaN()), "0秒"},
      {Progress(1, 2, 0, std::numeric_limits<float>::infinity()), "0秒"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.text, LeftTimeText(c.progress)) << c.progress.seconds_left;
}

TEST(FullPackagePanelTextTest, AmountAndSpeed) {
  EXPECT_EQ("1.50G/3.00G", ProgressAmountText(Progress(kGiB + kGiB / 2, 3 * kGiB, 0, 0)));
  EXPECT_EQ("0.00G/0.00G", ProgressAmountText(Progress(0, 0, 0, 0)));
  EXPECT_EQ("0MB/s", SpeedText(Progress(0, 0, -3, 0)));
  EXPECT_EQ("0MB/s", SpeedText(Progress(0, 0, -1, 0)));
  EXPECT_EQ("8MB/s", SpeedText(Progress(0, 0, 8, 0)));
}

// Each address is a configured site plus a fixed path. home_site already ends in a slash and comes
// back with just that one, while forum_site has none and gains one.
TEST(LinkButtonTableTest, HostsFromTheDeploymentPathsFixed) {
  platform::Deployment d;
  d.home_site = "https://home.example/";
  d.shop_site = "https://shop.example";
  d.game_site = "https://game.example/site";
  d.forum_site = "https://forum.example";
  // No card shop configured: its button opens nothing.
  LinkButtonTable links = BuildLinkButtonTable(d);
  EXPECT_EQ("https://home.example/", links["btn_mainpage"]);
  EXPECT_EQ(links["btn_mainpage"], links["btn_guide"]);
  EXPECT_EQ("https://shop.example/p/rd884714.htm", links["btn_shop"]);
  EXPECT_EQ("https://game.example/site/fans/skill/", links["btn_gonglue"]);
  EXPECT_EQ("https://game.example/site/download/patch/index.html", links["btn_patch"]);
  EXPECT_EQ("https://game.example/site/zmb/", links["btn_wallpaper"]);
  EXPECT_EQ("https://game.example/site/user_help.html?paper_id=371", links["btn_customservice"]);
  EXPECT_EQ("https://game.example/site/download/#feedback", links["btn_feedback"]);
  EXPECT_EQ("https://forum.example/", links["btn_forum"]);
  EXPECT_EQ(0u, links.count("btn_money"));
}

// Feeds `texts` to a printer and returns all it wrote. The inner block destroys the printer before
// fclose(), so it cannot touch a closed stream.
std::string Printed(bool terminal, const std::vector<std::string>& texts, bool finish) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  {
    QuietProgressPrinter printer(out, terminal);
    for (const std::string& text : texts)
      printer.Print(text);
    if (finish)
      printer.Finish();
  }
  // open_memstream() sets buffer and size on a flush or close, so they are read only after this;
  // the buffer is then the caller's to free.
  std::fclose(out);
  std::string printed(buffer, size);
  free(buffer);
  return printed;
}

TEST(QuietProgressPrinterTest, ChangesOnlyOneLineEachOrInPlace) {
  // "trace\n" is console trace, which the log keeps.
  const std::vector<std::string> texts = {"a 1%",    "a 1%", "",          "b\tc",
                                          "trace\n", "  ",   "多行\n文字"};
  // The repeated text, the blank ones and the one ending in a newline print nothing; a tab or
  // inner newline becomes a space.
  EXPECT_EQ("a 1%\nb c\n多行 文字\n", Printed(false, texts, true));
  // On a terminal each text returns to the line's start and erases it ("\r\033[K"), and the only
  // newline comes from Finish().
  EXPECT_EQ("\r\033[Ka 1%\r\033[Kb c\r\033[K多行 文字\n", Printed(true, texts, true));
  EXPECT_EQ("", Printed(true, {"", " "}, true));
}

// Into a file, a run of texts of one kind is sampled once a second; a new
// kind shows at once, and the last text held back shows at the end.
TEST(QuietProgressPrinterTest, LinesOfOneKindArePacedNewKindsShowAtOnce) {
  std::chrono::steady_clock::time_point now{};
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  {
    // The lambda holds `now` by reference, so setting `now` in the loop below moves the printer's
    // clock.
    QuietProgressPrinter printer(out, false, [&now] { return now; });
    // The 2% text at 1100 is held back, then dropped when another kind arrives at 1200. The texts
    // at 1300 and 1400 are held back in turn; the one at 2300 comes 1100 ms after the last printed
    // line of its kind and shows.
    struct Step {
      int at_ms;
      const char* text;
    } steps[] = {
        {1000, "正在下载文件 1%"}, {1100, "正在下载文件 2%"},     {1200, "下载完成 a.pak"},
        {1300, "下载完成 b.pak"},  {1400, "下载完成 data/c.pak"}, {2300, "下载完成 d.pak"},
        {2400, "正在下载文件 3%"}, {2500, "全部下载完成"},        {2600, "下载完成 e.pak"},
    };
    for (const Step& step : steps) {
      now = std::chrono::steady_clock::time_point(std::chrono::milliseconds(step.at_ms));
      printer.Print(step.text);
    }
    printer.Finish();
  }
  std::fclose(out);
  EXPECT_EQ(std::string(buffer, size),
            "正在下载文件 1%\n下载完成 a.pak\n下载完成 d.pak\n正在下载文件 3%\n全部下载完成\n"
            "下载完成 e.pak\n");
  free(buffer);
}

// An answered question stands on a line of its own: the open progress
// line of a terminal is ended first, a text held back is printed first.
TEST(QuietProgressPrinterTest, AnAnswerIsNeverGluedToTheProgressLine) {
  struct Case {
    bool terminal;
    std::vector<std::string> texts;
    const char* printed;
  } cases[] = {
      {true, {"正在下载文件 42%"}, "\r\033[K正在下载文件 42%\n提示: 取消? -> answered: OK\n"},
      {true, {}, "提示: 取消? -> answered: OK\n"},
      {false,
       {"正在下载文件 1%", "正在下载文件 2%"},
       "正在下载文件 1%\n正在下载文件 2%\n提示: 取消? -> answered: OK\n"},
  };
  for (const Case& c : cases) {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&buffer, &size);
    {
      // This clock stands still, so a second text of the same kind is held back until Say() brings
      // it out.
      const auto now = std::chrono::steady_clock::now();
      QuietProgressPrinter printer(out, c.terminal, [now] { return now; });
      for (const std::string& text : c.texts)
        printer.Print(text);
      printer.Say("提示: 取消? -> answered: OK");
      // Nothing is left open after Say(), so this must not add a second newline.
      printer.Finish();
    }
    std::fclose(out);
    EXPECT_EQ(c.printed, std::string(buffer, size)) << "terminal " << c.terminal;
    free(buffer);
  }
}

}  // namespace
