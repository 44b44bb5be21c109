#include "ferrow_sdk/transfer.h"

#include <string.h>

#include <algorithm>
#include <charconv>
#include <string_view>

#include "base/logging.h"
#include "base/strings/string_util.h"
#include "ferrow_sdk/file_sink.h"
#include "ferrow_sdk/rate_limiter.h"
#include "net/curl_util.h"
#include "net/retry_budget.h"

namespace ferrow_sdk {

namespace {

constexpr long kMaxRedirects = 5;
// Per transfer (up to 16 at once over HTTP/2, whose frames are 16 KiB
// anyway): large enough for few callbacks over HTTP/1.1, small enough not to
// weigh on the worker's memory.
constexpr long kReceiveBufferBytes = 64 * 1024;
constexpr char kUserAgent[] = "FerrowSDK/1.0";

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         base::EqualsCaseInsensitiveASCII(text.substr(0, prefix.size()), prefix);
}

// "bytes 100-199/1000" → 100; -1 when unreadable.
int64_t ParseContentRangeStart(std::string_view value) {
  while (!value.empty() && value.front() == ' ')
    value.remove_prefix(1);
  if (!StartsWithNoCase(value, "bytes"))
    return -1;
  value.remove_prefix(5);
  while (!value.empty() && value.front() == ' ')
    value.remove_prefix(1);
  int64_t start = -1;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), start);
  if (ec != std::errc() || end == value.data() + value.size() || *end != '-')
    return -1;
  return start;
}

}  // namespace

Transfer::Transfer(CURL* easy, Target target, FileSink* sink, Shared* shared)
    : easy_(easy), target_(std::move(target)), sink_(sink), shared_(shared) {}

Transfer::~Transfer() = default;

bool Transfer::Prepare(std::string* error) {
  requested_from_ = sink_->written();
  last_activity_ = Clock::now();
  if (!net::ApplyTransportRules(easy_)) {
    *error = "cannot apply the transport rules";
    return false;
  }
  // Our own stall rule (no byte for the stall time) replaces the library's
  // low-speed rule, which would also count time spent under the speed limit.
  curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, 0L);
  curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, 0L);
  curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(shared_->stall_timeout.count()));
  curl_easy_setopt(easy_, CURLOPT_URL, target_.url.c_str());
  curl_easy_setopt(easy_, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_2TLS);
  curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(easy_, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(easy_, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_buffer_);
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::OnData);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy_, CURLOPT_PRIVATE, this);
  // A stop must not wait for a name lookup still running in its thread.
  curl_easy_setopt(easy_, CURLOPT_QUICK_EXIT, 1L);
  int64_t from = target_.offset + requested_from_;
  int64_t end = target_.offset + target_.length;  // exclusive
  // A whole file from its start is asked for plainly; anything else by range.
  if (target_.part || requested_from_ > 0) {
    std::string range = std::to_string(from) + "-";
    if (target_.part)
      range += std::to_string(end - 1);
    curl_easy_setopt(easy_, CURLOPT_RANGE, range.c_str());
  }
  return true;
}

size_t Transfer::OnHeader(char* data, size_t size, size_t count, void* self) {
  static_cast<Transfer*>(self)->HandleHeader(data, size * count);
  return size * count;
}

void Transfer::HandleHeader(const char* data, size_t size) {
  std::string_view line(data, size);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
    line.remove_suffix(1);
  if (StartsWithNoCase(line, "HTTP/")) {
    // A new response (after a redirect or a 100): forget the last one's.
    range_start_ = -1;
    return;
  }
  if (StartsWithNoCase(line, "content-range:"))
    range_start_ = ParseContentRangeStart(line.substr(14));
}

bool Transfer::BeginBody() {
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status_);
  int64_t from = target_.offset + requested_from_;
  if (status_ == 206) {
    if (range_start_ != from) {
      body_error_ = "server answered with another range than asked for";
      body_error_restart_ = true;
      return false;
    }
    return true;
  }
  if (status_ != 200) {
    body_error_ = "unexpected HTTP status " + std::to_string(status_);
    return false;
  }
  if (from == 0)
    return true;
  // The server ignored the range and sends the whole file.
  if (!target_.part) {
    LOG(WARNING) << target_.label << ": server ignores ranges; restarting the file";
    shared_->done_bytes -= sink_->written();
    sink_->Restart();
    requested_from_ = 0;
  } else {
    skip_ = from;
  }
  return true;
}

size_t Transfer::OnData(char* data, size_t size, size_t count, void* self) {
  return static_cast<Transfer*>(self)->HandleData(data, size * count);
}

size_t Transfer::HandleData(const char* data, size_t size) {
  const size_t accepted = size;
  if (shared_->stop->load(std::memory_order_relaxed))
    return 0;
  if (shared_->limiter->Delay().count() > 0) {
    // Nothing is taken: libcurl keeps the chunk and stops reading this
    // transfer, and the job stops reading sockets until the debt is paid.
    paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  if (!body_started_) {
    body_started_ = true;
    if (!BeginBody())
      return 0;
  }
  last_activity_ = Clock::now();
  if (skip_ > 0) {
    size_t n = static_cast<size_t>(std::min<int64_t>(skip_, static_cast<int64_t>(size)));
    skip_ -= static_cast<int64_t>(n);
    data += n;
    size -= n;
  }
  int64_t room = target_.length - sink_->written();
  if (static_cast<int64_t>(size) > room) {
    // A part fetched from a whole-file answer ends inside the body; a whole
    // file longer than listed is not the listed file.
    if (target_.part && status_ == 200) {
      size = static_cast<size_t>(room);
      complete_early_ = true;
    } else {
      overflow_ = true;
      return 0;
    }
  }
  if (size > 0) {
    if (!sink_->Append(data, size, *shared_->stop)) {
      disk_failed_ = sink_->failed();
      return 0;
    }
    received_ += static_cast<int64_t>(size);
    shared_->network_bytes += static_cast<int64_t>(size);
    shared_->done_bytes += static_cast<int64_t>(size);
    shared_->limiter->Charge(static_cast<int64_t>(size));
  }
  return complete_early_ ? 0 : accepted;
}

void Transfer::Resume() {
  if (!paused_)
    return;
  paused_ = false;
  // May hand the kept chunk to OnData at once, which may pause again.
  curl_easy_pause(easy_, CURLPAUSE_CONT);
}

Transfer::Outcome Transfer::Finish(CURLcode code) {
  Outcome outcome;
  using Failure = TransferPlanner::Failure;
  long status = 0;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
  std::string detail = error_buffer_[0] ? std::string(": ") + error_buffer_ : std::string();

  if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && complete_early_)) {
    if (!body_started_ && status != 200 && status != 206) {
      // An empty answer never reached the body checks.
      outcome.error = "unexpected HTTP status " + std::to_string(status);
      return outcome;
    }
    if (sink_->written() == target_.length) {
      outcome.complete = true;
      return outcome;
    }
    outcome.error = "connection closed after " + std::to_string(sink_->written()) + " of " +
                    std::to_string(target_.length) + " bytes";
    return outcome;
  }

  switch (code) {
    case CURLE_WRITE_ERROR:
      if (disk_failed_) {
        outcome.failure = Failure::kPermanent;
        outcome.error = "disk error";  // the sink's own text is more precise
      } else if (overflow_) {
        outcome.failure = Failure::kContent;
        outcome.restart = true;
        outcome.error =
            "server sent more than the listed " + std::to_string(target_.length) + " bytes";
      } else if (!body_error_.empty()) {
        outcome.restart = body_error_restart_;
        outcome.error = body_error_;
      } else {
        outcome.error = "transfer stopped";
      }
      break;
    case CURLE_HTTP_RETURNED_ERROR:
      outcome.error = "HTTP error " + std::to_string(status);
      if (status == 416) {
        // Our partial file is longer than what the server has now.
        outcome.failure = Failure::kContent;
        outcome.restart = true;
      } else if (!net::RetryBudget::IsTransientHttpStatus(status)) {
        outcome.failure = Failure::kPermanent;
      }
      break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      outcome.error = "cannot resolve the server's name" + detail;
      break;
    case CURLE_COULDNT_CONNECT:
      outcome.error = "cannot connect to the server" + detail;
      break;
    case CURLE_OPERATION_TIMEDOUT:
      outcome.error = "timed out" + detail;
      break;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      outcome.peer_refused = true;
      outcome.error = "TLS failure: the server's certificate was rejected" + detail;
      break;
    case CURLE_SSL_CONNECT_ERROR:
      outcome.error = "TLS failure" + detail;
      break;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_TOO_MANY_REDIRECTS:
      outcome.error = std::string(curl_easy_strerror(code)) + detail;
      break;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      outcome.error = "connection dropped after " + std::to_string(sink_->written()) + " of " +
                      std::to_string(target_.length) + " bytes" + detail;
      break;
    default:
      outcome.error = std::string(curl_easy_strerror(code)) + detail;
      break;
  }
  if (!net::RetryBudget::IsTransientCurlError(code))
    outcome.failure = Failure::kPermanent;
  return outcome;
}

}  // namespace ferrow_sdk
