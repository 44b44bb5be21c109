/*
 * Produces the JSON texts of the engine's commands in two ways. The download command is gathered
 * piece by piece as a head, entries and an end, then written by hand into one string; the small
 * control commands are built as cJSON trees and printed. In the handwritten path each member is
 * followed by a comma, and the code that closes an object or array has to deal with the last one.
 */
#include "ferrow/src/download_command.h"

#include <cjson/cJSON.h>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace {

struct JsonDeleter {
  void operator()(cJSON* json) const { cJSON_Delete(json); }
};
using JsonPtr = std::unique_ptr<cJSON, JsonDeleter>;

struct TextDeleter {
  void operator()(char* text) const { cJSON_free(text); }
};

// cJSON allocates the text, so it is released with cJSON_free. A failed print gives an empty
// string.
std::string Print(const cJSON* json) {
  std::unique_ptr<char, TextDeleter> text(cJSON_PrintUnformatted(json));
  return text ? std::string(text.get()) : std::string();
}

// 64-bit numbers are written from their exact decimal text: a double would
// round sizes above 2^53.
void AddInt64(cJSON* object, const char* key, int64_t value) {
  cJSON_AddItemToObject(object, key, cJSON_CreateRaw(std::to_string(value).c_str()));
}

// `value` as a JSON string, escaped as cJSON_PrintUnformatted escapes it
// (quote, backslash and control characters; other bytes as they are).
void AppendJsonString(std::string_view value, std::string* out) {
  static const char kHex[] = "0123456789abcdef";
  out->push_back('"');
  for (char c : value) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass the test for
    // control characters below; the unsigned copy prevents that.
    unsigned char byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        *out += "\\\"";
        break;
      case '\\':
        *out += "\\\\";
        break;
      case '\b':
        *out += "\\b";
        break;
      case '\f':
        *out += "\\f";
        break;
      case '\n':
        *out += "\\n";
        break;
      case '\r':
        *out += "\\r";
        break;
      case '\t':
        *out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          *out += "\\u00";
          out->push_back(kHex[byte >> 4]);
          out->push_back(kHex[byte & 15]);
        } else {
          out->push_back(c);
        }
    }
  }
  out->push_back('"');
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

// The address stays that of the whole file while the local path gets the part id. `size` stays 0
// and is not written for parts.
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
  // A head that arrives after entries is dropped, so such a command stays incomplete and ToJson
  // gives an empty string.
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
  // Written straight into one string, escaped as cJSON escapes: a game's
  // list is tens of thousands of entries, and a cJSON tree of them plus its
  // printing buffer would weigh several times the text itself on the
  // worker's memory.
  const Head& head = *head_;
  std::string json;
  // The constants leave room for keys and punctuation. This is only a guess to avoid regrowth:
  // many escapes can exceed it, and the string then simply grows.
  size_t estimate = 512 + head.root_path.size() + head.root_url.size();
  for (const Entry& entry : entries_)
    estimate += 96 + entry.target_url.size() + entry.file_path.size() + entry.hash.size();
  json.reserve(estimate);
  // Keys are written without escaping, so they must be plain literals. The trailing comma is part
  // of the contract with the code below.
  auto add_text = [&json](const char* key, std::string_view value) {
    json += '"';
    json += key;
    json += "\":";
    AppendJsonString(value, &json);
    json += ',';
  };
  json += '{';
  add_text("methodId", "download");
  add_text("projectid", "qv2");
  add_text("downloadid", std::to_string(head.download_id));
  add_text("logopen", head.log_open ? "true" : "false");
  add_text("threadnum", head.thread_count);
  add_text("type", "patch");
  add_text("rootpath", head.root_path);
  add_text("rooturl", head.root_url);
  add_text("chf", "md5");
  add_text("retry_fast", head.retry_fast ? "true" : "false");
  // Without a value the key is left out altogether; otherwise it is written as a number, not as
  // text.
  if (head.pcdn)
    json += "\"pcdn\":" + std::to_string(*head.pcdn) + ',';
  json += "\"downfile\":[";
  for (const Entry& entry : entries_) {
    json += '{';
    add_text("targeturl", entry.target_url);
    add_text("filepath", entry.file_path);
    if (entry.part) {
      json += "\"first\":" + std::to_string(entry.first) +
              ",\"last\":" + std::to_string(entry.last) + ',';
    } else {
      json += "\"size\":" + std::to_string(entry.size) + ',';
    }
    add_text("hash", entry.hash);
    // Overwrites the comma left by add_text, so "hash":"ab", ends as "hash":"ab"}. The last member
    // of an entry must therefore leave a comma behind.
    json.back() = '}';
    json += ',';
  }
  // Drops the comma after the last entry. With no entries the last character is the opening
  // bracket, which must stay so that the array becomes [].
  if (!entries_.empty())
    json.pop_back();
  json += "]}";
  return json;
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
  // cJSON_AddObjectToObject returns the new child, which belongs to `root` and is freed with it.
  AddInt64(cJSON_AddObjectToObject(root, "options"), "netlimit", bytes_per_second);
  AddInt64(cJSON_AddObjectToObject(root, "appendoptions"), "netlimit", bytes_per_second);
  return Print(root);
}
