// The speed-limit dialog as a player types into it: what reaches the field,
// what OK accepts and what it refuses with the error box.

#include "launcher/ui/speed_limit_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <optional>
#include <string>
#include <vector>

#include "launcher/ui/ui_test_input.h"
#include "uikit/edit.h"
#include "uikit/message_box.h"

namespace {

// Gives UTF-8, so the results compare with the Chinese literals and print readably when a check
// fails.
std::string Str(const QString& s) {
  return s.toStdString();
}

using launcher_ui_test::Click;

class SpeedLimitDlgTest : public ::testing::Test {
 protected:
  // The hook refers to a test's local vector, so it must not stay set after the test body has
  // ended.
  void TearDown() override { uikit::SetMessageBoxHookForTesting(nullptr); }
};

// Builds the dialog by hand instead of through Run, so no modal loop blocks the test and data()
// can still be read after OK.
TEST_F(SpeedLimitDlgTest, OkAcceptsOneToAThousandAndExplainsEverythingElse) {
  // 1 and 1000 are the accepted ends, 0 and 1001 their refused neighbours. The 32 ones reach the
  // field uncut, so the refusal comes from ParseValue and not from the field.
  struct Case {
    std::string typed;
    std::string in_field;         // what the field holds after typing
    std::optional<int> accepted;  // nothing: refused with the box
  } cases[] = {
      {"1", "1", 1},
      {"1000", "1000", 1000},
      {"0", "0", std::nullopt},
      {"1001", "1001", std::nullopt},
      {"", "", std::nullopt},
      {std::string(32, '1'), std::string(32, '1'), std::nullopt},
      {"007", "007", 7},
      {"5a0", "50", 50},  // letters never reach the field
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("typed \"" + c.typed + "\"");
    std::vector<uikit::MessageBoxRequest> boxes;
    // Records the request and answers at once, so OnOk carries on without a real box waiting for a
    // player.
    uikit::SetMessageBoxHookForTesting([&](const uikit::MessageBoxRequest& request) {
      boxes.push_back(request);
      return uikit::MessageBoxResult::kOk;
    });
    CSpeedLimitDlg dialog(5);
    ASSERT_TRUE(dialog.Create());
    dialog.InitDialog();
    dialog.show();
    uikit::Edit* edit = dialog.edit();
    ASSERT_TRUE(edit);
    EXPECT_EQ("5", Str(edit->GetEditText()));
    EXPECT_EQ("5", Str(edit->line_edit()->selectedText())) << "the value is selected to type over";
    // Over the selected value, or clearing it.
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    // The whole value is selected, so one Backspace empties the field. The empty case depends on
    // this, as it types nothing afterwards.
    QCoreApplication::sendEvent(edit->line_edit(), &backspace);
    launcher_ui_test::TypeKeys(edit->line_edit(), QString::fromStdString(c.typed));
    EXPECT_EQ(c.in_field, Str(edit->GetEditText()));

    Click(dialog.FindChildByName(QStringLiteral("btn_ok")));
    if (c.accepted) {
      EXPECT_TRUE(boxes.empty());
      EXPECT_TRUE(dialog.is_ended());
      EXPECT_TRUE(dialog.data().accepted);
      EXPECT_EQ(*c.accepted, dialog.data().value);
    } else {
      // Stops the test here when no box came, because boxes[0] is read next.
      ASSERT_EQ(1u, boxes.size());
      EXPECT_EQ("输入错误", Str(boxes[0].caption));
      EXPECT_EQ("请输入有效的限速值(1-1000)!", Str(boxes[0].text));
      EXPECT_EQ(uikit::MessageBoxIcon::kError, boxes[0].icon);
      EXPECT_FALSE(dialog.is_ended()) << "the dialog stays open for another try";
      EXPECT_FALSE(dialog.data().accepted);
      // A refused text must leave the starting value alone: OnOk writes data_.value only after
      // ParseValue has succeeded.
      EXPECT_EQ(5, dialog.data().value);
    }
  }
}

TEST_F(SpeedLimitDlgTest, RunReturnsTheValueOnlyWhenConfirmed) {
  struct Case {
    const char* what;
    const char* button;  // null: Escape
    std::optional<int> result;
  } cases[] = {
      {"OK", "btn_ok", 42},
      {"Cancel", "btn_cancel", std::nullopt},
      {"close button", "btn_close", std::nullopt},
      {"Escape", nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Run does not return until the dialog ends, so the player's part is queued beforehand and
    // runs inside the modal loop. Capturing `c` by reference works because Run returns before the
    // loop moves to the next case.
    QTimer::singleShot(0, [&c] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = dynamic_cast<CSpeedLimitDlg*>(w);
        if (!dialog || !dialog->isVisible())
          continue;
        EXPECT_EQ("设置限速", Str(dialog->windowTitle()));
        EXPECT_EQ(QSize(300, 150), dialog->size());
        EXPECT_EQ("请输入限速值(1~1000MB/s):",
                  Str(dialog->FindChildByName(QStringLiteral("text_speed_limit_tip"))->text()));
        EXPECT_EQ("确定", Str(dialog->FindChildByName(QStringLiteral("btn_ok"))->text()));
        EXPECT_EQ("取消", Str(dialog->FindChildByName(QStringLiteral("btn_cancel"))->text()));
        // The same valid 42 is entered in each case, so an empty result shows that leaving dropped
        // the value, not that the value was bad.
        dialog->edit()->SetEditText(QStringLiteral("42"));
        if (c.button) {
          Click(dialog->FindChildByName(QString::fromLatin1(c.button)));
        } else {
          QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
          QCoreApplication::sendEvent(dialog, &escape);
        }
        // Leaves after the first visible dialog, which has just been told to end; going on would
        // reach the failure below.
        return;
      }
      ADD_FAILURE() << "no dialog";
    });
    EXPECT_EQ(c.result, CSpeedLimitDlg::Run(nullptr, 5));
  }
}

}  // namespace
