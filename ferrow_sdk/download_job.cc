#include "ferrow_sdk/download_job.h"

#include <algorithm>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "base/logging.h"
#include "ferrow_sdk/buffer_pool.h"
#include "ferrow_sdk/connection_tuner.h"
#include "ferrow_sdk/local_checker.h"
#include "ferrow_sdk/path_guard.h"
#include "ferrow_sdk/progress_reporter.h"
#include "ferrow_sdk/rate_limiter.h"
#include "ferrow_sdk/transfer_planner.h"
#include "ferrow_sdk/worker_pool.h"
#include "net/curl_util.h"
#include "platform/current_process.h"
#include "platform/durable_file.h"
#include "platform/paths.h"

namespace ferrow_sdk {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// 48 buffers of 128 KiB: 6 MiB in flight between the sockets and the disk
// at most, enough to keep both busy. The count matters more than the size:
// every small file being fetched or checked holds one buffer, so there are
// more than the transfers that may run at once.
constexpr size_t kBufferCount = 48;
constexpr size_t kBufferSize = 128 * 1024;
constexpr auto kLoopInterval = std::chrono::milliseconds(100);
constexpr auto kLimiterSlice = std::chrono::milliseconds(50);
// Once the server speaks HTTP/2, several files share each connection, so
// small files do not wait for each other's round trips (8 per connection
// fetched a game of 30,000 small files about a tenth faster than 4).
constexpr size_t kStreamsPerConnection = 8;
constexpr size_t kMaxErrorsInEndText = 20;

// rooturl + "/" + targeturl, the file name percent-encoded byte by byte so
// that spaces and non-ASCII names travel as the server stores them.
std::string JoinUrl(const std::string& root_url, const std::string& target) {
  std::string url = root_url;
  while (!url.empty() && url.back() == '/')
    url.pop_back();
  url.push_back('/');
  size_t start = target.find_first_not_of("/\\");
  static const char kHex[] = "0123456789ABCDEF";
  for (size_t i = start == std::string::npos ? target.size() : start; i < target.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(target[i]);
    if (c == '\\') {
      url.push_back('/');
    } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      url.push_back(static_cast<char>(c));
    } else {
      url.push_back('%');
      url.push_back(kHex[c >> 4]);
      url.push_back(kHex[c & 15]);
    }
  }
  return url;
}

thread_local bool t_on_job_thread = false;

// The names in `dir`; empty when it cannot be read.
std::unordered_set<std::string> ListFolder(const fs::path& dir) {
  std::unordered_set<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    names.emplace(platform::PathToUtf8(it->path().filename()));
  return names;
}

void RemoveFile(const std::string& path) {
  std::error_code ignored;
  fs::remove(platform::PathFromUtf8(path), ignored);
}

bool StatRegular(const std::string& path, int64_t* size) {
  std::error_code ec;
  const fs::path file = platform::PathFromUtf8(path);
  if (!fs::is_regular_file(file, ec))
    return false;
  const uintmax_t bytes = fs::file_size(file, ec);
  if (ec)
    return false;
  *size = static_cast<int64_t>(bytes);
  return true;
}

}  // namespace

DownloadJob::DownloadJob(DownloadCommand command,
                         Settings settings,
                         const CallbackSlots* slots,
                         RateLimiter* limiter)
    : command_(std::move(command)),
      settings_(std::move(settings)),
      slots_(slots),
      limiter_(limiter) {
  shared_.limiter = limiter_;
  shared_.stop = &stop_;
  shared_.stall_timeout = settings_.stall_timeout;
}

DownloadJob::~DownloadJob() {
  Stop();
  if (thread_.joinable()) {
    if (OnJobThread())
      thread_.detach();  // the Engine never lets this happen; stay safe anyway
    else
      thread_.join();
  }
}

void DownloadJob::Start() {
  thread_ = std::thread([this] { Run(); });
  thread_id_ = thread_.get_id();
}

void DownloadJob::Stop() {
  stop_.store(true);
  Wake();
}

void DownloadJob::Join() {
  if (thread_.joinable() && !OnJobThread())
    thread_.join();
}

bool DownloadJob::OnAnyJobThread() {
  return t_on_job_thread;
}

bool DownloadJob::OnJobThread() const {
  return std::this_thread::get_id() == thread_id_;
}

void DownloadJob::Wake() {
  {
    std::lock_guard<std::mutex> lock(wake_mutex_);
    woken_ = true;
  }
  wake_.notify_all();
  // One wake-up still unseen by the transfer loop is enough: every disk
  // thread finishing a small file would otherwise write one.
  std::lock_guard<std::mutex> lock(multi_mutex_);
  if (multi_ && !poll_wake_pending_.exchange(true))
    curl_multi_wakeup(multi_);
}

void DownloadJob::WaitForBudget() {
  auto delay = limiter_->Delay();
  if (delay.count() > 0) {
    while (delay.count() > 0 && !stop_) {
      std::unique_lock<std::mutex> lock(wake_mutex_);
      wake_.wait_for(lock, std::min<std::chrono::microseconds>(delay, kLimiterSlice),
                     [this] { return woken_; });
      woken_ = false;
      lock.unlock();
      reporter_->Progress(shared_.done_bytes, total_bytes_, shared_.network_bytes, false);
      delay = limiter_->Delay();
    }
    shared_.throttle_end = Clock::now();
  }
  for (Active& active : active_)
    active.transfer->Resume();
}

void DownloadJob::Run() {
  platform::SetCurrentThreadName("FerrowJob");
  t_on_job_thread = true;
  reporter_ = std::make_unique<ProgressReporter>(slots_, &stop_);
  LOG(WARNING) << "job " << command_.download_id << " of " << command_.project_id << ": "
               << command_.entries.size() << " entries, " << command_.thread_count
               << " connections, retry_fast " << command_.retry_fast << ", pcdn " << command_.pcdn
               << ", root " << command_.root_path;
  if (!command_.error.empty()) {
    LOG(WARNING) << "job " << command_.download_id << " refused: " << command_.error;
    reporter_->End(false, command_.error);
    return;
  }
  reporter_->Marker(ProgressReporter::kLocalCheck);
  pool_ = std::make_unique<WorkerPool>(WorkerPool::DefaultThreadCount());
  buffers_ = std::make_unique<BufferPool>(kBufferCount, kBufferSize);
  planner_ = std::make_unique<TransferPlanner>(command_.entries.size(), command_.retry_fast,
                                               settings_.retry_budget);

  if (!Prepare()) {
    pool_.reset();
    return;
  }
  if (!RunLocalCheck() || stop_) {
    pool_.reset();
    LOG(WARNING) << "job " << command_.download_id << " stopped during the local check";
    return;
  }
  reporter_->Marker(ProgressReporter::kRequestStart);
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].state == State::kFailed)
      reporter_->FileFailed(items_[i].entry.file_path, items_[i].entry.size, 0, items_[i].error);
  }
  RunTransfers();
  // Lets the disk threads finish every queued write before anything more
  // is said: partial files must be complete on disk for the next job.
  pool_.reset();
  if (stop_) {
    LOG(WARNING) << "job " << command_.download_id << " stopped";
    return;
  }
  reporter_->Progress(shared_.done_bytes, total_bytes_, shared_.network_bytes, true);
  // The host records a finished job (the install's state file) as soon as
  // it hears of it, so the files must be on the disk before it does: one
  // flush of the game's file system here instead of one per file.
  std::string sync_error = SyncRoot();
  if (!sync_error.empty())
    failed_sync_ = sync_error;
  std::string error = EndError();
  LOG(WARNING) << "job " << command_.download_id
               << " ended: " << (error.empty() ? std::string("finished") : error) << "; received "
               << shared_.network_bytes << " bytes";
  reporter_->End(error.empty(), error);
}

std::string DownloadJob::TempPath(const Item& item) const {
  return (settings_.temp_dir / (Md5Hasher::HexOf(item.target.data(), item.target.size()) + "-" +
                                item.entry.md5 + ".part"))
      .string();
}

std::string DownloadJob::Url(const Item& item) const {
  return JoinUrl(command_.root_url, item.entry.target_url);
}

bool DownloadJob::Prepare() {
  std::error_code ec;
  PathGuard guard;
  std::string error;
  // A relative root would land wherever the host happens to run.
  if (!fs::path(command_.root_path).is_absolute())
    error = "rootpath " + command_.root_path + " is not an absolute path";
  else
    fs::create_directories(command_.root_path, ec);
  if (!error.empty() || !guard.Init(command_.root_path, &error)) {
    reporter_->Marker(ProgressReporter::kRequestStart);
    reporter_->End(false, error);
    return false;
  }
  std::string temp_error;
  fs::create_directories(settings_.temp_dir, ec);
  if (!fs::is_directory(settings_.temp_dir, ec))
    temp_error = "cannot create the temporary directory " + settings_.temp_dir.string();

  items_.resize(command_.entries.size());
  std::unordered_map<std::string, size_t> by_target;
  std::unordered_map<std::string, int> group_of;
  auto mark_failed = [](Item& item, const std::string& cause) {
    item.state = State::kFailed;
    item.error = cause.rfind(item.entry.file_path + ":", 0) == 0 || item.entry.file_path.empty()
                     ? cause
                     : item.entry.file_path + ": " + cause;
  };
  for (size_t i = 0; i < items_.size(); ++i) {
    Item& item = items_[i];
    item.entry = std::move(command_.entries[i]);
    const DownloadEntry& entry = item.entry;
    total_bytes_ += entry.size;
    if (!entry.error.empty()) {
      item.state = State::kFailed;
      item.error = entry.error;
      failed_.push_back(i);
      continue;
    }
    std::vector<std::string> unused;
    // A part is written into the file its address names; its own path is
    // only the name it is reported under, but it must be as harmless.
    fs::path target;
    bool exists = false;
    if (!guard.Resolve(entry.is_part ? entry.target_url : entry.file_path, &target, &exists,
                       &error) ||
        (entry.is_part && !PathGuard::SplitRelative(entry.file_path, &unused, &error))) {
      mark_failed(item, error);
      LOG(WARNING) << item.error;
      failed_.push_back(i);
      continue;
    }
    if (!entry.is_part && !temp_error.empty()) {
      mark_failed(item, temp_error);
      failed_.push_back(i);
      continue;
    }
    item.target = target.string();
    item.present = exists;
    const std::string& key = item.target;
    auto found = by_target.find(key);
    if (found != by_target.end()) {
      Item& first = items_[found->second];
      bool identical = first.entry.is_part == entry.is_part && first.entry.md5 == entry.md5 &&
                       first.entry.first == entry.first && first.entry.size == entry.size;
      if (identical) {
        first.duplicates.push_back(i);
        item.state = State::kDone;  // settled with the first one
        total_bytes_ -= entry.size;
        continue;
      }
      if (!(first.entry.is_part && entry.is_part)) {
        mark_failed(item, "listed twice with different content");
        failed_.push_back(i);
        continue;
      }
    } else {
      by_target.emplace(key, i);
    }
    if (entry.is_part) {
      auto [it, added] = group_of.emplace(key, static_cast<int>(groups_.size()));
      if (added)
        groups_.push_back(Group{item.target});
      item.group = it->second;
      Group& group = groups_[static_cast<size_t>(item.group)];
      ++group.remaining;
      group.ranges.emplace_back(entry.first, entry.last);
    }
  }
  std::vector<DownloadEntry>().swap(command_.entries);
  return true;
}

bool DownloadJob::RunLocalCheck() {
  struct Tag {
    size_t index;
    bool temp;
    int64_t length;
  };
  std::vector<LocalChecker::Request> requests;
  std::vector<Tag> tags;
  // What earlier jobs left to resume, read once instead of asking for each
  // file (a fresh install of a large game would ask tens of thousands of
  // times for nothing).
  std::unordered_set<std::string> temp_files = ListFolder(settings_.temp_dir);
  for (size_t i = 0; i < items_.size(); ++i) {
    Item& item = items_[i];
    if (item.state != State::kWaiting)
      continue;
    const DownloadEntry& entry = item.entry;
    int64_t size = 0;
    // The path check has just looked: a target not there needs no stat.
    if (entry.is_part) {
      if (item.present && StatRegular(item.target, &size) && size >= entry.last) {
        requests.push_back({item.target, entry.first, entry.size});
        tags.push_back({i, false, entry.size});
      }
      continue;
    }
    if (item.present && StatRegular(item.target, &size) && size == entry.size) {
      requests.push_back({item.target, 0, size});
      tags.push_back({i, false, size});
    }
    std::string temp = TempPath(item);
    if (temp_files.count(platform::PathToUtf8(platform::PathFromUtf8(temp).filename())) &&
        StatRegular(temp, &size)) {
      if (size > entry.size) {
        RemoveFile(temp);
      } else if (size > 0) {
        requests.push_back({temp, 0, size, true});
        tags.push_back({i, true, size});
      }
    }
  }

  LocalChecker checker(pool_.get(), &stop_);
  checker.Start(std::move(requests));
  while (!checker.Wait(ProgressReporter::kMinInterval)) {
    if (!stop_)
      reporter_->DiskProgress(checker.hashed_bytes(), checker.total_bytes());
  }
  if (stop_)
    return false;
  reporter_->DiskProgress(checker.hashed_bytes(), checker.total_bytes());

  std::vector<char> in_place(items_.size(), 0);
  for (size_t k = 0; k < tags.size(); ++k) {
    const LocalChecker::Outcome& outcome = checker.outcomes()[k];
    if (!tags[k].temp && outcome.read && outcome.md5 == items_[tags[k].index].entry.md5)
      in_place[tags[k].index] = 1;
  }
  for (size_t k = 0; k < tags.size(); ++k) {
    Item& item = items_[tags[k].index];
    const LocalChecker::Outcome& outcome = checker.outcomes()[k];
    if (!tags[k].temp || in_place[tags[k].index] || !outcome.read)
      continue;
    int64_t length = tags[k].length;
    if (length == item.entry.size && outcome.md5 != item.entry.md5)
      continue;  // complete but wrong: start over
    item.resume = true;
    item.resume_bytes = length;
    item.best_position = length;
    item.resume_state = checker.TakeState(k);
  }
  for (size_t i = 0; i < items_.size(); ++i) {
    Item& item = items_[i];
    if (item.state != State::kWaiting)
      continue;
    if (in_place[i]) {
      item.state = State::kDone;
      shared_.done_bytes += item.entry.size;
      if (item.group >= 0)
        FinishGroupMember(i, true);
      if (!item.entry.is_part)
        RemoveFile(TempPath(item));
      continue;
    }
    if (item.resume)
      shared_.done_bytes += item.resume_bytes;
    planner_->Queue(i);
  }
  return true;
}

CURL* DownloadJob::TakeEasy() {
  if (!idle_easy_.empty()) {
    CURL* easy = idle_easy_.back();
    idle_easy_.pop_back();
    curl_easy_reset(easy);
    return easy;
  }
  return curl_easy_init();
}

void DownloadJob::ReturnEasy(CURL* easy) {
  idle_easy_.push_back(easy);
}

void DownloadJob::RunTransfers() {
  net::EnsureCurlInitialized();
  {
    std::lock_guard<std::mutex> lock(multi_mutex_);
    multi_ = curl_multi_init();
  }
  if (!multi_) {
    for (size_t i = 0; i < items_.size(); ++i) {
      if (items_[i].state == State::kWaiting)
        Fail(i, "cannot start the network library");
    }
    return;
  }
  curl_multi_setopt(multi_, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
  tuner_ =
      std::make_unique<ConnectionTuner>(command_.thread_count, ConnectionTuner::kMaxConnections);
  UseConnections(tuner_->connections());

  while (!stop_) {
    auto now = Clock::now();
    SpreadStreams();
    while (active_.size() < MaxActive()) {
      std::optional<size_t> next = planner_->Next(now);
      if (!next)
        break;
      if (!refused_.empty()) {
        // Another handshake per file would only be refused again.
        Fail(*next, "not fetched: " + refused_);
        continue;
      }
      StartTransfer(*next);
    }
    if (active_.empty() && verifying_ == 0 && planner_->Empty())
      break;
    WaitForBudget();
    if (stop_)
      break;
    int running = 0;
    curl_multi_perform(multi_, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
      if (message->msg == CURLMSG_DONE)
        OnTransferDone(message);
    }
    HandleSinkResults();
    CheckStalls();
    // More connections help only where transfers share them or wait for
    // one, and say nothing about the line while a speed limit holds the job.
    const bool more_would_help = limiter_->limit() == 0 &&
                                 (active_.size() > static_cast<size_t>(tuner_->connections()) ||
                                  (active_.size() >= MaxActive() && planner_->Ready(Clock::now())));
    const int connections = tuner_->Sample(Clock::now(), shared_.network_bytes, more_would_help);
    if (connections != connections_) {
      LOG(WARNING) << "each connection bounds the rate: opening up to " << connections
                   << " connections";
      UseConnections(connections);
    }
    reporter_->Progress(shared_.done_bytes, total_bytes_, shared_.network_bytes, false);

    auto wait = kLoopInterval;
    auto due = planner_->NextDue();
    if (active_.empty() && due != Clock::time_point::max()) {
      auto until = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now());
      wait = std::clamp(until, std::chrono::milliseconds(0), kLoopInterval);
    }
    {
      std::lock_guard<std::mutex> lock(results_mutex_);
      if (!results_.empty())
        wait = std::chrono::milliseconds(0);
    }
    // A free slot and a file waiting for it: no reason to sleep.
    if (active_.size() < MaxActive() && planner_->Ready(Clock::now()))
      wait = std::chrono::milliseconds(0);
    // Paused transfers are not polled; WaitForBudget() sleeps for them.
    if (std::any_of(active_.begin(), active_.end(),
                    [](const Active& active) { return active.transfer->paused(); })) {
      wait = std::chrono::milliseconds(0);
    }
    curl_multi_poll(multi_, nullptr, 0, static_cast<int>(wait.count()), nullptr);
    // Before the next look at the results: what arrives from here on wakes
    // the next poll.
    poll_wake_pending_.store(false);
  }
  ShutDownTransfers();
}

void DownloadJob::UseConnections(int connections) {
  connections_ = connections;
  curl_multi_setopt(multi_, CURLMOPT_MAX_TOTAL_CONNECTIONS, static_cast<long>(connections));
  curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(connections));
  curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, static_cast<long>(connections));
}

void DownloadJob::SpreadStreams() {
  // curl puts a new stream on the first connection with room for it; with
  // room for every stream, HTTP/2 would carry the whole job on one
  // connection, whose window then bounds it on a lossy line. Room for an
  // even share makes every connection carry its part.
  const size_t wanted = std::min(MaxActive(), active_.size() + planner_->Waiting());
  const size_t connections = static_cast<size_t>(connections_);
  const long streams =
      static_cast<long>(std::max<size_t>(1, (wanted + connections - 1) / connections));
  if (streams != streams_per_connection_) {
    streams_per_connection_ = streams;
    curl_multi_setopt(multi_, CURLMOPT_MAX_CONCURRENT_STREAMS, streams);
  }
}

size_t DownloadJob::MaxActive() const {
  size_t connections = static_cast<size_t>(connections_);
  size_t transfers = multiplexed_ ? connections * kStreamsPerConnection : connections;
  // Each running transfer may hold a part-filled buffer until it ends; a
  // quarter stays free for the disk writes, or a transfer waiting for a
  // buffer would wait for the others, which wait for the transfer thread.
  return std::min(transfers, kBufferCount - kBufferCount / 4);
}

void DownloadJob::StartTransfer(size_t index) {
  Item& item = items_[index];
  const DownloadEntry& entry = item.entry;
  item.state = State::kActive;
  if (!item.sink) {
    bool part = entry.is_part;
    item.sink =
        std::make_shared<FileSink>(pool_.get(), buffers_.get(), part ? item.target : TempPath(item),
                                   !part, part ? entry.first : 0, entry.md5);
    if (item.resume)
      item.sink->Resume(item.resume_bytes, *item.resume_state);
    // Created on a disk thread; a failure there fails the file through the
    // sink, with the same text, at its first write or its verification.
    item.sink->Open(!part && !item.resume);
  }
  if (item.sink->written() >= entry.size) {
    Verify(index);
    return;
  }
  CURL* easy = TakeEasy();
  if (!easy) {
    RetryOrFail(index, TransferPlanner::Failure::kTransient, false, "cannot create a transfer");
    return;
  }
  Transfer::Target target;
  target.url = Url(item);
  target.label = entry.file_path;
  target.part = entry.is_part;
  target.offset = entry.is_part ? entry.first : 0;
  target.length = entry.size;
  auto transfer = std::make_unique<Transfer>(easy, std::move(target), item.sink.get(), &shared_);
  std::string error;
  if (!transfer->Prepare(&error) || curl_multi_add_handle(multi_, easy) != CURLM_OK) {
    ReturnEasy(easy);
    RetryOrFail(index, TransferPlanner::Failure::kPermanent, false,
                error.empty() ? "cannot start the transfer" : error);
    return;
  }
  active_.push_back({std::move(transfer), index});
}

void DownloadJob::OnTransferDone(CURLMsg* message) {
  CURL* easy = message->easy_handle;
  CURLcode code = message->data.result;
  auto it = std::find_if(active_.begin(), active_.end(),
                         [easy](const Active& active) { return active.transfer->easy() == easy; });
  curl_multi_remove_handle(multi_, easy);
  if (it == active_.end()) {
    ReturnEasy(easy);
    return;
  }
  Active active = std::move(*it);
  active_.erase(it);
  Transfer::Outcome outcome = active.transfer->Finish(code);
  active.transfer.reset();
  long version = 0;
  if (!multiplexed_ && curl_easy_getinfo(easy, CURLINFO_HTTP_VERSION, &version) == CURLE_OK &&
      version >= CURL_HTTP_VERSION_2_0) {
    multiplexed_ = true;
  }
  ReturnEasy(easy);
  if (stop_)
    return;
  if (outcome.peer_refused && refused_.empty()) {
    refused_ = outcome.error;
    planner_->ReleaseDelayed();
  }
  size_t index = active.index;
  Item& item = items_[index];
  if (outcome.complete) {
    Verify(index);
    return;
  }
  if (item.sink->failed()) {
    Fail(index, item.sink->failure());
    return;
  }
  bool progress = item.sink->written() > item.best_position;
  item.best_position = std::max(item.best_position, item.sink->written());
  if (outcome.restart) {
    shared_.done_bytes -= item.sink->written();
    item.sink->Restart();
  }
  RetryOrFail(index, outcome.failure, progress, outcome.error);
}

void DownloadJob::CheckStalls() {
  auto now = Clock::now();
  for (size_t k = 0; k < active_.size();) {
    Transfer* transfer = active_[k].transfer.get();
    auto last = std::max(transfer->last_activity(), shared_.throttle_end);
    if (now - last < settings_.stall_timeout) {
      ++k;
      continue;
    }
    size_t index = active_[k].index;
    Item& item = items_[index];
    bool progress = item.sink->written() > item.best_position;
    item.best_position = std::max(item.best_position, item.sink->written());
    CURL* easy = transfer->easy();
    curl_multi_remove_handle(multi_, easy);
    active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(k));
    ReturnEasy(easy);
    auto seconds = std::chrono::duration<double>(settings_.stall_timeout).count();
    std::ostringstream cause;
    cause << "no data received for " << seconds << " s";
    RetryOrFail(index, TransferPlanner::Failure::kTransient, progress, cause.str());
  }
}

void DownloadJob::Verify(size_t index) {
  Item& item = items_[index];
  item.state = State::kVerifying;
  ++verifying_;
  fs::path commit_to = item.entry.is_part ? fs::path() : fs::path(item.target);
  item.sink->Finish(std::move(commit_to), [this, index](const FileSink::Result& result) {
    {
      std::lock_guard<std::mutex> lock(results_mutex_);
      results_.push_back({index, result});
    }
    Wake();
  });
}

void DownloadJob::HandleSinkResults() {
  std::vector<SinkResult> results;
  {
    std::lock_guard<std::mutex> lock(results_mutex_);
    results.swap(results_);
  }
  for (const SinkResult& sink_result : results) {
    --verifying_;
    size_t index = sink_result.index;
    Item& item = items_[index];
    const FileSink::Result& result = sink_result.result;
    if (result.ok) {
      Succeed(index);
    } else if (result.md5_mismatch) {
      std::string cause =
          "md5 mismatch (expected " + item.entry.md5 + ", got " + result.actual_md5 + ")";
      LOG(WARNING) << item.entry.file_path << ": " << cause << " from " << Url(item);
      shared_.done_bytes -= item.sink->written();
      item.sink->Restart();
      RetryOrFail(index, TransferPlanner::Failure::kContent, false, cause);
    } else {
      Fail(index, result.error);
    }
  }
}

void DownloadJob::RetryOrFail(size_t index,
                              TransferPlanner::Failure failure,
                              bool progress,
                              const std::string& cause) {
  Item& item = items_[index];
  if (planner_->Retry(index, failure, progress, Clock::now())) {
    item.state = State::kWaiting;
    LOG(WARNING) << item.entry.file_path << ": " << cause << "; retrying";
    return;
  }
  Fail(index, cause);
}

void DownloadJob::Succeed(size_t index) {
  Item& item = items_[index];
  item.state = State::kDone;
  item.sink.reset();
  reporter_->FileDone(item.entry.file_path, item.entry.size);
  for (size_t duplicate : item.duplicates)
    reporter_->FileDone(items_[duplicate].entry.file_path, items_[duplicate].entry.size);
  if (item.group >= 0)
    FinishGroupMember(index, true);
}

void DownloadJob::Fail(size_t index, const std::string& cause) {
  Item& item = items_[index];
  item.state = State::kFailed;
  item.error = item.entry.file_path + ": " + cause;
  failed_.push_back(index);
  int64_t bytes = 0;
  if (item.sink) {
    bytes = item.sink->written();
    // Keep what a later job can resume; drop what can only be wrong. The
    // disk thread that creates the file removes it too.
    item.sink->Close(/*remove_if_empty=*/bytes == 0);
    item.sink.reset();
  }
  LOG(WARNING) << item.error << " (" << Url(item) << ")";
  reporter_->FileFailed(item.entry.file_path, item.entry.size, bytes, item.error);
  for (size_t duplicate : item.duplicates) {
    Item& copy = items_[duplicate];
    copy.state = State::kFailed;
    copy.error = copy.entry.file_path + ": " + cause;
    failed_.push_back(duplicate);
    reporter_->FileFailed(copy.entry.file_path, copy.entry.size, 0, copy.error);
  }
  if (item.group >= 0)
    FinishGroupMember(index, false);
}

void DownloadJob::FinishGroupMember(size_t index, bool ok) {
  Group& group = groups_[static_cast<size_t>(items_[index].group)];
  if (!ok)
    group.failed = true;
  if (--group.remaining > 0 || group.failed)
    return;
  // Every part of the file is in place. When the parts cover the file from
  // its first byte without a gap, anything behind the last part is left
  // over from an older, longer version and goes.
  std::sort(group.ranges.begin(), group.ranges.end());
  int64_t end = 0;
  for (const auto& [first, last] : group.ranges) {
    if (first > end)
      return;
    end = std::max(end, last);
  }
  int64_t size = 0;
  if (StatRegular(group.target, &size) && size > end && truncate(group.target.c_str(), end) != 0)
    PLOG(WARNING) << "truncate " << group.target;
}

void DownloadJob::ShutDownTransfers() {
  for (Active& active : active_) {
    curl_multi_remove_handle(multi_, active.transfer->easy());
    ReturnEasy(active.transfer->easy());
  }
  active_.clear();
  for (Item& item : items_) {
    if (item.sink && item.state != State::kVerifying)
      item.sink->Close();
  }
  for (CURL* easy : idle_easy_)
    curl_easy_cleanup(easy);
  idle_easy_.clear();
  std::lock_guard<std::mutex> lock(multi_mutex_);
  curl_multi_cleanup(multi_);
  multi_ = nullptr;
}

std::string DownloadJob::SyncRoot() const {
  std::string cause;
  if (!platform::FlushFileSystem(platform::PathFromUtf8(command_.root_path), &cause)) {
    std::string error = "cannot flush the downloaded files to " + command_.root_path + ": " + cause;
    LOG(WARNING) << error;
    return error;
  }
  return std::string();
}

std::string DownloadJob::EndError() const {
  if (!failed_sync_.empty())
    return failed_.empty() ? failed_sync_ : failed_sync_ + "; " + FileErrors();
  return FileErrors();
}

std::string DownloadJob::FileErrors() const {
  if (failed_.empty())
    return std::string();
  std::string text = std::to_string(failed_.size()) + " of " + std::to_string(items_.size()) +
                     (items_.size() == 1 ? " file" : " files") + " failed: ";
  for (size_t k = 0; k < failed_.size() && k < kMaxErrorsInEndText; ++k) {
    if (k)
      text += "; ";
    text += items_[failed_[k]].error;
  }
  if (failed_.size() > kMaxErrorsInEndText)
    text += "; and " + std::to_string(failed_.size() - kMaxErrorsInEndText) + " more";
  return text;
}

}  // namespace ferrow_sdk
