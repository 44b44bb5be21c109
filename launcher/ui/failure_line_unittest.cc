/*
 * Checks ShortFailureLine against sample worker lines, each paired with the exact text the player
 * should read.
 */
#include "launcher/ui/failure_line.h"

#include <gtest/gtest.h>

namespace {

// The rows pin the match order too: "cannot write ... No space left on device" must read as a full
// disk, and "connection dropped" must not fall to the shorter "connect". The last two rows match
// no cause and get the default.
TEST(ShortFailureLineTest, WhatFailedAndAFewWordsOfWhy) {
  struct Case {
    const char* line;
    const char* shown;
  } cases[] = {
      {"下载失败 a.pak: cannot resolve the server's name: Could not resolve host: cdn.example",
       "下载失败：无法解析服务器地址，请重试"},
      {"下载失败 a.pak: cannot connect to the server: Failed to connect to 127.0.0.1 port 1",
       "下载失败：无法连接服务器，请重试"},
      {"修复失败 a.pak: timed out: Operation timed out after 30000 milliseconds",
       "修复失败：连接服务器超时，请重试"},
      {"下载失败 a.pak: HTTP error 404", "下载失败：服务器暂时无法下载，请重试"},
      {"下载失败 cannot write /g/a.pak: No space left on device", "下载失败：磁盘空间不足，请重试"},
      {"下载失败 a.pak: disk error", "下载失败：写入磁盘失败，请重试"},
      {"下载失败 a.pak: connection dropped after 10 of 20 bytes", "下载失败：网络连接中断，请重试"},
      {"下载失败 a.pak: TLS failure: the server's certificate was rejected",
       "下载失败：安全连接失败，请重试"},
      {"下载失败 2 files failed", "下载失败：网络异常，请重试"},
      {"", "下载失败：网络异常，请重试"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.shown, ShortFailureLine(c.line)) << c.line;
}

}  // namespace
