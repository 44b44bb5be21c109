/*
 * Parses a command as JSON, picks its kind from "methodId" and copies the values into plain
 * structs, so nothing in the result points into the JSON tree. Small typed readers at the bottom
 * treat a missing or wrongly typed member as unreadable instead of failing hard. Errors land at
 * three levels: Read returns false for text that is no command, ReadDownload records a job that
 * cannot run, and ReadEntry records a single bad file. Callers therefore have to check all three.
 */
#include "ferrow_sdk/command_reader.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

namespace ferrow_sdk {

namespace {

// Sizes beyond 2^53 cannot pass through a JSON number exactly; no real file
// comes near it.
constexpr int64_t kMaxExactInteger = int64_t{1} << 53;

struct JsonDeleter {
  void operator()(cJSON* json) const { cJSON_Delete(json); }
};

// Null when the member is absent or `object` itself is null, so lookups can be nested without
// checks in between.
const cJSON* Member(const cJSON* object, const char* name) {
  return cJSON_GetObjectItemCaseSensitive(object, name);
}

// A string member, or empty.
std::string StringMember(const cJSON* object, const char* name) {
  const cJSON* item = Member(object, name);
  return cJSON_IsString(item) && item->valuestring ? item->valuestring : std::string();
}

// An integer given as a JSON number or as decimal text.
bool ReadInteger(const cJSON* item, int64_t* value) {
  if (cJSON_IsNumber(item)) {
    double d = item->valuedouble;
    // The range test has to precede the cast, because converting a double outside the int64_t
    // range is undefined behaviour. 1.5 fails the floor comparison and 1e300 the range.
    if (!std::isfinite(d) || d != std::floor(d) || d < -double(kMaxExactInteger) ||
        d > double(kMaxExactInteger)) {
      return false;
    }
    *value = static_cast<int64_t>(d);
    return true;
  }
  if (cJSON_IsString(item) && item->valuestring) {
    std::string_view text = item->valuestring;
    if (text.empty())
      return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    // The whole text must be consumed: "5x" parses as 5 but stops before the x and is refused.
    // `*value` has been overwritten by then, so callers may use it only when the result is true.
    return ec == std::errc() && end == text.data() + text.size();
  }
  return false;
}

// "true"/"false" as text, or a JSON Boolean; anything else keeps `fallback`.
bool ReadFlag(const cJSON* object, const char* name, bool fallback) {
  const cJSON* item = Member(object, name);
  if (cJSON_IsBool(item))
    return cJSON_IsTrue(item);
  if (cJSON_IsString(item) && item->valuestring) {
    std::string_view text = item->valuestring;
    if (text == "true" || text == "1")
      return true;
    if (text == "false" || text == "0")
      return false;
  }
  return fallback;
}

// Lower-cases the digits while checking them, and writes `*md5` only when all 32 are valid.
bool ReadMd5(const cJSON* entry, std::string* md5) {
  std::string text = StringMember(entry, "hash");
  if (text.size() != 32)
    return false;
  for (char& c : text) {
    if (c >= 'A' && c <= 'F')
      c = static_cast<char>(c - 'A' + 'a');
    else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
      return false;
  }
  *md5 = std::move(text);
  return true;
}

DownloadEntry ReadEntry(const cJSON* item, size_t index) {
  DownloadEntry entry;
  if (!cJSON_IsObject(item)) {
    entry.error = "entry " + std::to_string(index) + " is not an object";
    return entry;
  }
  entry.target_url = StringMember(item, "targeturl");
  entry.file_path = StringMember(item, "filepath");
  // Errors name the entry by its path, else by its URL, else by its index in the array. This binds
  // to a member of `entry` rather than a copy.
  const std::string& name = entry.file_path.empty() ? entry.target_url : entry.file_path;
  auto fail = [&](const std::string& why) {
    entry.error = (name.empty() ? "entry " + std::to_string(index) : name) + ": " + why;
  };
  if (entry.target_url.empty() || entry.file_path.empty()) {
    fail("entry without targeturl or filepath");
    return entry;
  }
  if (!ReadMd5(item, &entry.md5)) {
    fail("hash is not an md5 value");
    return entry;
  }
  const cJSON* first = Member(item, "first");
  const cJSON* last = Member(item, "last");
  // Either bound alone makes the entry a part, and the missing one then fails in ReadInteger. For
  // parts a "size" member is ignored: first 1048576 and last 2097152 give size 1048576.
  if (first || last) {
    entry.is_part = true;
    if (!ReadInteger(first, &entry.first) || !ReadInteger(last, &entry.last) || entry.first < 0 ||
        entry.last < entry.first) {
      fail("part range is not a valid [first, last)");
      return entry;
    }
    entry.size = entry.last - entry.first;
    return entry;
  }
  if (!ReadInteger(Member(item, "size"), &entry.size) || entry.size < 0) {
    fail("size is not a valid number");
    return entry;
  }
  return entry;
}

void ReadDownload(const cJSON* root, DownloadCommand* command) {
  command->project_id = StringMember(root, "projectid");
  command->root_path = StringMember(root, "rootpath");
  command->root_url = StringMember(root, "rooturl");
  command->log_open = ReadFlag(root, "logopen", false);
  command->retry_fast = ReadFlag(root, "retry_fast", true);
  int64_t number = 0;
  // An integer id is normalized to decimal text, so the text "007" becomes "7". Other text is kept
  // as it is, and a JSON number that is not an exact integer ends up as an empty id.
  if (ReadInteger(Member(root, "downloadid"), &number))
    command->download_id = std::to_string(number);
  else
    command->download_id = StringMember(root, "downloadid");
  // Zero, negative or unreadable counts keep the default. The clamp is done in 64 bits, before
  // narrowing to int could change the value.
  if (ReadInteger(Member(root, "threadnum"), &number) && number > 0)
    command->thread_count = static_cast<int>(std::min<int64_t>(number, CommandReader::kMaxThreads));
  if (ReadInteger(Member(root, "pcdn"), &number))
    command->pcdn = number != 0 ? 1 : 0;

  std::string chf = StringMember(root, "chf");
  const cJSON* files = Member(root, "downfile");
  if (!chf.empty() && chf != "md5" && chf != "MD5")
    command->error = "unsupported checksum \"" + chf + "\"";
  else if (command->root_path.empty())
    command->error = "download command without rootpath";
  else if (command->root_url.empty())
    command->error = "download command without rooturl";
  else if (!cJSON_IsArray(files))
    command->error = "download command without a downfile array";
  if (!command->error.empty())
    return;

  size_t count = static_cast<size_t>(cJSON_GetArraySize(files));
  if (count > CommandReader::kMaxEntries) {
    command->error = "download command with too many entries (" + std::to_string(count) + ")";
    return;
  }
  command->entries.reserve(count);
  // Following the sibling links keeps this linear; cJSON_GetArrayItem would walk from the head for
  // each index.
  size_t index = 0;
  for (const cJSON* item = files->child; item; item = item->next)
    command->entries.push_back(ReadEntry(item, index++));
}

}  // namespace

// True means only that the command was recognized; a download may still carry its own error.
bool CommandReader::Read(std::string_view text, Command* command, std::string* error) {
  *command = Command();
  if (text.size() > kMaxCommandBytes) {
    *error = "command too large";
    return false;
  }
  std::unique_ptr<cJSON, JsonDeleter> root(cJSON_ParseWithLength(text.data(), text.size()));
  if (!root || !cJSON_IsObject(root.get())) {
    *error = "command is not a JSON object";
    return false;
  }
  std::string method = StringMember(root.get(), "methodId");
  if (method == "download") {
    command->kind = CommandKind::kDownload;
    ReadDownload(root.get(), &command->download);
    return true;
  }
  if (method == "downloadqueueclear") {
    command->kind = CommandKind::kQueueClear;
    return true;
  }
  if (method == "downloadcancel") {
    command->kind = CommandKind::kCancel;
    return true;
  }
  if (method == "downloadsetoptions") {
    command->kind = CommandKind::kSetOptions;
    // "options" wins over "appendoptions", which is consulted only if the first holds no readable
    // limit. A negative limit becomes 0, which means unlimited.
    for (const char* group : {"options", "appendoptions"}) {
      int64_t limit = 0;
      if (ReadInteger(Member(Member(root.get(), group), "netlimit"), &limit)) {
        command->has_net_limit = true;
        command->net_limit = limit > 0 ? limit : 0;
        break;
      }
    }
    return true;
  }
  *error = method.empty() ? "command without methodId" : "unknown methodId \"" + method + "\"";
  return false;
}

}  // namespace ferrow_sdk
