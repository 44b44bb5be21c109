/*
 * Turns a worker's failure line into a short Chinese one by two separate searches: the opening
 * words pick what failed, and the first table entry found anywhere in the lower-cased line picks
 * the cause. Each has a default, so even an empty line gives a full sentence.
 */
#include "launcher/ui/failure_line.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr char kDownloadFailed[] = "下载失败";
constexpr const char* kFailureWords[] = {"下载失败", "修复失败", "更新失败"};

// The worker's causes by their words (the engine's texts, lower case), the
// first match wins: name lookup before connection, disk before anything
// about the transfer.
struct Cause {
  const char* words;
  const char* text;
};
// Order matters: "connection dropped" has to come before "connect", which it contains, and "no
// space" before "cannot write", since one line can hold both.
constexpr Cause kCauses[] = {
    {"resolve", "无法解析服务器地址"},
    {"no space", "磁盘空间不足"},
    {"disk", "写入磁盘失败"},
    {"cannot write", "写入磁盘失败"},
    {"cannot create", "写入磁盘失败"},
    {"cannot move", "写入磁盘失败"},
    {"tls", "安全连接失败"},
    {"certificate", "安全连接失败"},
    {"timed out", "连接服务器超时"},
    {"connection dropped", "网络连接中断"},
    {"connection closed", "网络连接中断"},
    {"connect", "无法连接服务器"},
    {"http", "服务器暂时无法下载"},
    {"md5", "文件校验失败"},
    {"verif", "文件校验失败"},
};
constexpr char kUnknownCause[] = "网络异常";

// tolower() is undefined for negative values, which UTF-8 bytes can be as plain char, so the
// lambda takes unsigned char.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

std::string ShortFailureLine(const std::string& line) {
  std::string what = kDownloadFailed;
  for (const char* word : kFailureWords) {
    if (line.rfind(word, 0) == 0)
      what = word;
  }
  const std::string cause = Lower(line);
  const char* text = kUnknownCause;
  for (const Cause& c : kCauses) {
    if (cause.find(c.words) != std::string::npos) {
      text = c.text;
      break;
    }
  }
  return what + "：" + text + "，请重试";
}
