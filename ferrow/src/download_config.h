// DownloadConfig: what the current start request asked for, as the planner
// uses it. One per worker process; each start request overwrites it field
// by field.
//
// Thread: main thread only.
#ifndef FERROW_SRC_DOWNLOAD_CONFIG_H_
#define FERROW_SRC_DOWNLOAD_CONFIG_H_

#include <cstdint>
#include <string>
#include <vector>

struct DownloadConfig {
  // One engine entry per part for files the list divides into parts.
  bool split_parts = false;
  // Local directory the files are downloaded into ("rootpath").
  std::string root_path;
  // "threadnum": the worker's own choice; the request's count is not read.
  std::string thread_count = "4";
  // When not empty, only list files whose name occurs in this text.
  std::string file_filter;
  // 2 patches, 4 "qv2fix.data", 5 mini package, 6 "qv4fix.data", else
  // "qv3_setup.exe.data".
  int32_t kind = 1;
  std::vector<std::string> patch_names;
  // "downloadid": milliseconds since 1970-01-01 UTC when the task was built.
  int64_t download_id = 0;
  // The engine may keep its own log ("logopen", unless nolog.txt exists).
  bool engine_log = false;
  // Lists and files over HTTPS rather than HTTP.
  bool use_https = true;
  // The list name of the package last started (bag-version file).
  std::string bag_version;

  // The worker's own configuration.
  static DownloadConfig& ForProcess();
};

#endif  // FERROW_SRC_DOWNLOAD_CONFIG_H_
