#include "ferrow/src/download_command.h"

#include <cjson/cJSON.h>

#include <cstdlib>
#include <memory>

namespace {

struct JsonDeleter {
  void operator()(cJSON* json) const { cJSON_Delete(json); }
};
using JsonPtr = std::unique_ptr<cJSON, JsonDeleter>;

struct TextDeleter {
  void operator()(char* text) const { cJSON_free(text); }
};

std::string Print(const cJSON* json) {
  std::unique_ptr<char, TextDeleter> text(cJSON_PrintUnformatted(json));
  return text ? std::string(text.get()) : std::string();
}

// 64-bit numbers are written from their exact decimal text: a double would
// round sizes above 2^53.
void AddInt64(cJSON* object, const char* key, int64_t value) {
  cJSON_AddItemToObject(object, key, cJSON_CreateRaw(std::to_string(value).c_str()));
}

}  // namespace

DownloadCommand::Entry DownloadCommand::FileEntry(const std::string& name,
                                                  int64_t size,
                                                  const std::string& md5) {
  Entry entry;
  entry.target_url = name;
  entry.file_path = name;
  entry.size = size;
  entry.hash = md5;
  return entry;
}

DownloadCommand::Entry DownloadCommand::PartEntry(const std::string& name,
                                                  const std::string& part_id,
                                                  int64_t first,
                                                  int64_t last,
                                                  const std::string& md5) {
  Entry entry;
  entry.target_url = name;
  entry.file_path = name + "." + part_id;
  entry.part = true;
  entry.first = first;
  entry.last = last;
  entry.hash = md5;
  return entry;
}

void DownloadCommand::Append(DownloadCommand piece) {
  if (piece.head_ && !head_ && entries_.empty())
    head_ = std::move(piece.head_);
  for (Entry& entry : piece.entries_)
    entries_.push_back(std::move(entry));
  if (piece.closed_)
    closed_ = true;
}

std::string DownloadCommand::ToJson() const {
  if (!IsComplete())
    return std::string();
  const Head& head = *head_;
  JsonPtr json(cJSON_CreateObject());
  cJSON* root = json.get();
  cJSON_AddStringToObject(root, "methodId", "download");
  cJSON_AddStringToObject(root, "projectid", "qv2");
  cJSON_AddStringToObject(root, "downloadid", std::to_string(head.download_id).c_str());
  cJSON_AddStringToObject(root, "logopen", head.log_open ? "true" : "false");
  cJSON_AddStringToObject(root, "threadnum", head.thread_count.c_str());
  cJSON_AddStringToObject(root, "type", "patch");
  cJSON_AddStringToObject(root, "rootpath", head.root_path.c_str());
  cJSON_AddStringToObject(root, "rooturl", head.root_url.c_str());
  cJSON_AddStringToObject(root, "chf", "md5");
  cJSON_AddStringToObject(root, "retry_fast", head.retry_fast ? "true" : "false");
  if (head.pcdn)
    cJSON_AddItemToObject(root, "pcdn", cJSON_CreateRaw(std::to_string(*head.pcdn).c_str()));
  cJSON* files = cJSON_AddArrayToObject(root, "downfile");
  for (const Entry& entry : entries_) {
    cJSON* item = cJSON_CreateObject();
    cJSON_AddStringToObject(item, "targeturl", entry.target_url.c_str());
    cJSON_AddStringToObject(item, "filepath", entry.file_path.c_str());
    if (entry.part) {
      AddInt64(item, "first", entry.first);
      AddInt64(item, "last", entry.last);
    } else {
      AddInt64(item, "size", entry.size);
    }
    cJSON_AddStringToObject(item, "hash", entry.hash.c_str());
    cJSON_AddItemToArray(files, item);
  }
  return Print(root);
}

std::string DownloadQueueClearCommand() {
  JsonPtr json(cJSON_CreateObject());
  cJSON_AddStringToObject(json.get(), "methodId", "downloadqueueclear");
  return Print(json.get());
}

std::string DownloadCancelCommand() {
  JsonPtr json(cJSON_CreateObject());
  cJSON_AddStringToObject(json.get(), "methodId", "downloadcancel");
  return Print(json.get());
}

std::string DownloadSetOptionsCommand(int64_t bytes_per_second) {
  JsonPtr json(cJSON_CreateObject());
  cJSON* root = json.get();
  cJSON_AddStringToObject(root, "methodId", "downloadsetoptions");
  AddInt64(cJSON_AddObjectToObject(root, "options"), "netlimit", bytes_per_second);
  AddInt64(cJSON_AddObjectToObject(root, "appendoptions"), "netlimit", bytes_per_second);
  return Print(root);
}
