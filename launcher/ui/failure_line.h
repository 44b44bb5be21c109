// The progress line of a failed download as the player sees it: what
// failed and a short cause in Chinese, short enough for the line under the
// start button ("下载失败：无法连接服务器，请重试"). The worker's own text
// ("下载失败 x.pak: cannot connect to the server: Failed to connect to ...")
// is for the log: it is English, long, and clipped at both ends by the
// centred line.
//
// Thread: any (a pure function).
#ifndef LAUNCHER_UI_FAILURE_LINE_H_
#define LAUNCHER_UI_FAILURE_LINE_H_

#include <string>

// `line`: the progress line the task set for the failure, its first word
// what failed ("下载失败", "修复失败"), the worker's cause after it.
std::string ShortFailureLine(const std::string& line);

#endif  // LAUNCHER_UI_FAILURE_LINE_H_
