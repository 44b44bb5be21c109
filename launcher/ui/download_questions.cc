#include "launcher/ui/download_questions.h"

#include <QString>

#include "base/strings/utf_string_conversions.h"
#include "launcher/ui/quiet_progress_printer.h"
#include "system/misc_utils.h"

namespace {

constexpr char16_t kRepairQuestion[] =
    u"即将进行客户端修复工作，修复前请确认游戏进程不在运行。\n"
    u"修复过程可能耗时较长，中途退出会引起游戏无法正常运行，请耐心等待修复完成。\n"
    u"点击【确定】进行修复。";
constexpr char16_t kRepairCaption[] = u"客户端修复工具";
constexpr char16_t kNoticeCaption[] = u"提示";

// The cancel prompt carries one "%d" for the minutes left. It is filled in
// here rather than by printf: the text is not a format we control byte for
// byte.
std::string FillMinutes(const std::string& prompt, int minutes) {
  std::string text = prompt;
  const size_t at = text.find("%d");
  if (at != std::string::npos)
    text.replace(at, 2, std::to_string(minutes));
  return text;
}

}  // namespace

DownloadQuestions::DownloadQuestions(QWidget* owner, QuietProgressPrinter& printer)
    : owner_(owner), printer_(printer) {}

bool DownloadQuestions::ConfirmRepair(bool quiet) {
  if (quiet) {
    // A box nobody closes would hold the run for ever.
    printer_.Say(base::UTF16ToUTF8(kRepairCaption) + ": " + base::UTF16ToUTF8(kRepairQuestion) +
                 " -> answered: OK (started to repair)");
    return true;
  }
  return Ask({owner_, QString::fromStdU16String(kRepairCaption),
              QString::fromStdU16String(kRepairQuestion), uikit::MessageBoxButtons::kOkCancel}) ==
         uikit::MessageBoxResult::kOk;
}

bool DownloadQuestions::ConfirmCancel(const std::string& prompt, int minutes_left) {
  if (prompt.empty())
    return true;
  return Ask({owner_, QString::fromStdU16String(kNoticeCaption),
              QString::fromStdString(FillMinutes(prompt, minutes_left)),
              uikit::MessageBoxButtons::kOkCancel}) == uikit::MessageBoxResult::kOk;
}

void DownloadQuestions::TellFailure(const std::string& message) {
  Ask({owner_, QString::fromStdU16String(kNoticeCaption), QString::fromStdString(message),
       uikit::MessageBoxButtons::kOk});
}

bool DownloadQuestions::OfferRetry() {
  // A question on the console begins a line of its own.
  printer_.Finish();
  return ShowDownloadFailedDialog(owner_, std::u16string()) == 1;
}

uikit::MessageBoxResult DownloadQuestions::Ask(const uikit::MessageBoxRequest& request) {
  printer_.Finish();
  return uikit::ShowMessageBox(request);
}
