/*
 * Turns the engine's JSON reports into structs. cJSON parses the text and answers lookups by key,
 * while MemberScanner walks the same text again to keep each top-level value as it was written.
 * ReportReader pairs the two by position, so a large integer can be read from its digits and not
 * from cJSON's double. Its views point into the caller's text, which must outlive the reader.
 */
#include "ferrow/src/engine_report.h"

#include <cjson/cJSON.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace ferrow {

namespace {

struct JsonDeleter {
  void operator()(cJSON* json) const { cJSON_Delete(json); }
};
using JsonPtr = std::unique_ptr<cJSON, JsonDeleter>;

JsonPtr ParseObject(std::string_view text) {
  JsonPtr json(cJSON_ParseWithLength(text.data(), text.size()));
  return json;
}

// The raw value texts of the members of the top-level object, in document
// order (the order cJSON keeps its children in). Run only on text cJSON has
// accepted; anything unexpected gives an empty list.
class MemberScanner {
 public:
  explicit MemberScanner(std::string_view text) : text_(text) {}

  // Keys are skipped undecoded because ReportReader matches by position, so an escaped key needs
  // no special care. On failure the values gathered so far are dropped.
  std::vector<std::string_view> Values() {
    std::vector<std::string_view> values;
    if (text_.substr(0, 3) == "\xEF\xBB\xBF")
      pos_ = 3;
    SkipSpace();
    if (!Eat('{'))
      return {};
    SkipSpace();
    if (Eat('}'))
      return values;
    for (;;) {
      SkipSpace();
      if (!SkipString())
        return {};
      SkipSpace();
      if (!Eat(':'))
        return {};
      SkipSpace();
      size_t start = pos_;
      if (!SkipValue())
        return {};
      values.push_back(text_.substr(start, pos_ - start));
      SkipSpace();
      if (Eat(','))
        continue;
      if (Eat('}'))
        return values;
      return {};
    }
  }

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }
  // cJSON treats every byte up to the space as white space.
  void SkipSpace() {
    while (!AtEnd() && static_cast<unsigned char>(text_[pos_]) <= 32)
      ++pos_;
  }
  bool Eat(char c) {
    if (AtEnd() || text_[pos_] != c)
      return false;
    ++pos_;
    return true;
  }
  bool SkipString() {
    if (!Eat('"'))
      return false;
    while (!AtEnd()) {
      char c = text_[pos_++];
      // The byte after a backslash is stepped over, so an escaped quote does not end the string.
      // pos_ may pass the end here, which AtEnd allows for by testing with >=.
      if (c == '\\')
        ++pos_;
      else if (c == '"')
        return true;
    }
    return false;
  }
  bool SkipValue() {
    if (AtEnd())
      return false;
    char c = text_[pos_];
    if (c == '"')
      return SkipString();
    if (c == '{' || c == '[') {
      // Both bracket kinds share one counter, as cJSON has already checked their pairing. Strings
      // are skipped whole, so {"a":[1,{"}":"]"}]} counts 1, 2, 3, 2, 1, 0.
      int depth = 0;
      while (!AtEnd()) {
        c = text_[pos_];
        if (c == '"') {
          if (!SkipString())
            return false;
          continue;
        }
        ++pos_;
        if (c == '{' || c == '[')
          ++depth;
        else if ((c == '}' || c == ']') && --depth == 0)
          return true;
      }
      return false;
    }
    size_t start = pos_;
    while (!AtEnd() && static_cast<unsigned char>(text_[pos_]) > 32 && text_[pos_] != ',' &&
           text_[pos_] != '}' && text_[pos_] != ']')
      ++pos_;
    return pos_ > start;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

int64_t SaturatedInt64(double value) {
  if (std::isnan(value))
    return 0;
  // As a double this literal is 2^63, one more than int64_t holds, and casting that would be
  // undefined; hence >= and not >.
  if (value >= 9223372036854775807.0)
    return std::numeric_limits<int64_t>::max();
  if (value <= -9223372036854775808.0)
    return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

// Reads object members, taking 64-bit integers from their text.
class ReportReader {
 public:
  ReportReader(std::string_view text, const cJSON* root) : root_(root) {
    values_ = MemberScanner(text).Values();
  }

  const cJSON* Item(const char* key) const {
    // A root that is not an object, such as [1,2], gives null for each key, and the readers then
    // leave their output alone.
    return cJSON_IsObject(root_) ? cJSON_GetObjectItemCaseSensitive(root_, key) : nullptr;
  }

  bool Double(const char* key, double* out) const {
    const cJSON* item = Item(key);
    if (!cJSON_IsNumber(item))
      return false;
    *out = item->valuedouble;
    return true;
  }

  bool Int32(const char* key, int32_t* out) const {
    const cJSON* item = Item(key);
    if (!cJSON_IsNumber(item))
      return false;
    *out = item->valueint;
    return true;
  }

  // The saturated double stands whenever the text cannot be used: 4e9 is not all digits and stays
  // 4000000000, and a number too long for from_chars stays at the int64_t maximum.
  bool Int64(const char* key, int64_t* out) const {
    const cJSON* item = Item(key);
    if (!cJSON_IsNumber(item))
      return false;
    *out = SaturatedInt64(item->valuedouble);
    // Negatives also end here with the truncated double, so -12.7 gives -12.
    if (item->valuedouble < 2147483647.0)
      return true;
    std::string_view raw = RawText(item);
    if (!raw.empty() && raw.find_first_not_of("0123456789") == std::string_view::npos) {
      int64_t exact = 0;
      auto [ptr, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), exact);
      if (ec == std::errc() && ptr == raw.data() + raw.size())
        *out = exact;
    }
    return true;
  }

  bool String(const char* key, std::string* out) const {
    const cJSON* item = Item(key);
    if (!cJSON_IsString(item) || !item->valuestring)
      return false;
    *out = item->valuestring;
    return true;
  }

 private:
  std::string_view RawText(const cJSON* item) const {
    // Comparing pointers settles duplicate keys: the text taken belongs to the very item cJSON
    // returned.
    size_t index = 0;
    for (const cJSON* child = root_->child; child; child = child->next, ++index) {
      if (child == item)
        return index < values_.size() ? values_[index] : std::string_view();
    }
    return std::string_view();
  }

  const cJSON* root_;
  std::vector<std::string_view> values_;
};

}  // namespace

bool ParseProgressReport(std::string_view json, ProgressReport* report) {
  JsonPtr root = ParseObject(json);
  if (!root)
    return false;
  // The report is reset only after parsing succeeds, so a rejected text leaves the caller's struct
  // untouched. The readers' results are ignored because a failed read keeps the default.
  ReportReader reader(json, root.get());
  *report = ProgressReport();
  reader.Double("progress", &report->progress);
  reader.Int32("speed", &report->speed);
  reader.Int64("bytes", &report->bytes);
  reader.Int64("size", &report->size);
  reader.Double("cost", &report->cost);
  return true;
}

bool ParseFinishReport(std::string_view json, FinishReport* report) {
  JsonPtr root = ParseObject(json);
  if (!root)
    return false;
  ReportReader reader(json, root.get());
  *report = FinishReport();
  reader.String("filepath", &report->filepath);
  reader.String("error", &report->error);
  report->finished = cJSON_IsTrue(reader.Item("finished"));
  reader.String("via", &report->via);
  // The flags tell a reported 0 from a missing or mistyped member, which also leaves 0.
  report->has_size = reader.Int64("size", &report->size);
  report->has_bytes = reader.Int64("bytes", &report->bytes);
  return true;
}

}  // namespace ferrow
