/*
 * Builds small JSON objects with cJSON and passes their text to one of two host callbacks. A
 * report method fills an object, Print() makes it a string, and Emit() drops it when the job is
 * stopped or the slot is empty. Progress() uses the progress slot, the other reports the finish
 * slot. Due() spaces out download and disk progress by separate time stamps, and UpdateSpeed()
 * works out the speed from a sliding list of samples.
 */
#include "ferrow_sdk/progress_reporter.h"

#include <cjson/cJSON.h>

#include <memory>
#include <thread>

namespace ferrow_sdk {

namespace {

struct JsonDeleter {
  void operator()(cJSON* json) const { cJSON_Delete(json); }
};
using Json = std::unique_ptr<cJSON, JsonDeleter>;

std::string Print(const Json& json) {
  // cJSON allocates this text, so it is copied and then released with cJSON_free(). A failed print
  // returns null, which becomes an empty string.
  char* text = cJSON_PrintUnformatted(json.get());
  std::string result = text ? text : "";
  cJSON_free(text);
  return result;
}

}  // namespace

ProgressReporter::ProgressReporter(const CallbackSlots* slots, const std::atomic<bool>* stop)
    : slots_(slots), stop_(stop), start_(Clock::now()), last_progress_(), last_disk_() {}

void ProgressReporter::Emit(bool progress, const std::string& json) {
  if (stop_->load(std::memory_order_acquire))
    return;
  // Loaded once into a local: the host may clear the slot between the test and the call. The text
  // passed on belongs to `json` and lasts only for the call.
  FerrowDownloadCallback callback =
      (progress ? slots_->on_progress : slots_->on_finish).load(std::memory_order_acquire);
  if (callback)
    callback(json.c_str());
}

// A report that comes too early is dropped and leaves the stamp alone, unless it is final: with
// the last one at 0 ms, a final one at 30 ms blocks the thread for 70 ms and goes out at 100 ms.
bool ProgressReporter::Due(Clock::time_point* last, bool final) {
  auto now = Clock::now();
  if (now - *last < kMinInterval) {
    if (!final)
      return false;
    std::this_thread::sleep_until(*last + kMinInterval);
    now = Clock::now();
  }
  *last = now;
  return true;
}

void ProgressReporter::Marker(const char* name) {
  Json json(cJSON_CreateObject());
  cJSON_AddStringToObject(json.get(), "filepath", name);
  Emit(false, Print(json));
}

void ProgressReporter::DiskProgress(int64_t bytes, int64_t size) {
  // The size is tested first, so a call with nothing to check does not use up the interval.
  if (size <= 0 || !Due(&last_disk_, false))
    return;
  Json json(cJSON_CreateObject());
  cJSON_AddStringToObject(json.get(), "via", "disk");
  cJSON_AddNumberToObject(json.get(), "size", static_cast<double>(size));
  cJSON_AddNumberToObject(json.get(), "bytes", static_cast<double>(bytes));
  Emit(false, Print(json));
}

int64_t ProgressReporter::UpdateSpeed(Clock::time_point now, int64_t network_bytes) {
  samples_.emplace_back(now, network_bytes);
  // Drops the front while the next sample is already 3 s old. With samples at 0, 1, 2 and 4.2 s,
  // only the one at 0 goes, and the speed covers 3.2 s. Two samples always stay, so a long pause
  // still leaves something to measure from.
  while (samples_.size() > 2 && now - samples_[1].first >= kSpeedWindow)
    samples_.pop_front();
  const auto& oldest = samples_.front();
  double seconds = std::chrono::duration<double>(now - oldest.first).count();
  // A lone first sample spans 0 s; the former speed is kept instead of dividing by next to
  // nothing.
  if (seconds >= 0.05)
    speed_ = static_cast<int64_t>(static_cast<double>(network_bytes - oldest.second) / seconds);
  return speed_;
}

void ProgressReporter::Progress(int64_t done, int64_t total, int64_t network_bytes, bool final) {
  // Throttled calls add no sample either, which keeps the list to a few dozen entries.
  if (!Due(&last_progress_, final))
    return;
  auto now = Clock::now();
  int64_t speed = UpdateSpeed(now, network_bytes);
  // An empty job counts as complete, which also avoids a division by zero.
  double progress = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
  Json json(cJSON_CreateObject());
  cJSON_AddNumberToObject(json.get(), "progress", progress);
  cJSON_AddNumberToObject(json.get(), "speed", static_cast<double>(speed));
  cJSON_AddNumberToObject(json.get(), "bytes", static_cast<double>(done));
  cJSON_AddNumberToObject(json.get(), "size", static_cast<double>(total));
  cJSON_AddNumberToObject(json.get(), "cost", std::chrono::duration<double>(now - start_).count());
  Emit(true, Print(json));
}

void ProgressReporter::FileDone(const std::string& file_path, int64_t size) {
  Json json(cJSON_CreateObject());
  cJSON_AddStringToObject(json.get(), "filepath", file_path.c_str());
  cJSON_AddNumberToObject(json.get(), "size", static_cast<double>(size));
  cJSON_AddNumberToObject(json.get(), "bytes", static_cast<double>(size));
  Emit(false, Print(json));
}

void ProgressReporter::FileFailed(const std::string& file_path,
                                  int64_t size,
                                  int64_t bytes,
                                  const std::string& error) {
  Json json(cJSON_CreateObject());
  cJSON_AddStringToObject(json.get(), "filepath", file_path.c_str());
  cJSON_AddStringToObject(json.get(), "error", error.c_str());
  cJSON_AddNumberToObject(json.get(), "size", static_cast<double>(size));
  cJSON_AddNumberToObject(json.get(), "bytes", static_cast<double>(bytes));
  Emit(false, Print(json));
}

void ProgressReporter::End(bool finished, const std::string& error) {
  Json json(cJSON_CreateObject());
  cJSON_AddStringToObject(json.get(), "filepath", kEnd);
  cJSON_AddBoolToObject(json.get(), "finished", finished);
  // The "error" field is present only when the job did not finish.
  if (!finished)
    cJSON_AddStringToObject(json.get(), "error", error.c_str());
  Emit(false, Print(json));
}

}  // namespace ferrow_sdk
