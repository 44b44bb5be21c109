/*
 * Sends a report to a collection endpoint as one blocking JSON POST through libcurl. UploadReport
 * turns the check result into text and hands it to PostReport, which vets the URL, prepares a
 * handle, performs the transfer and judges the HTTP status. A failure at any of these steps is
 * logged and returns false, so the caller learns the reason only from the log.
 */
#include "networkcheck/report_uploader.h"

#include <curl/curl.h>

#include <memory>

#include "base/logging.h"
#include "net/curl_util.h"
#include "networkcheck/report_json.h"
#include "platform/deployment.h"

namespace networkcheck {

namespace {

// libcurl takes a return value other than the full byte count as a write error, so 500 arriving
// bytes must be answered with 500. Without a callback it would write the answer to standard
// output.
size_t DropAnswer(char* data, size_t size, size_t count, void* user) {
  return size * count;
}

struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

bool PostReport(const std::string& url, const std::string& report, int timeout_seconds) {
  if (!net::IsHttpOrHttpsUrl(url)) {
    LOG(ERROR) << "[NetworkChecker] no usable report URL (netcheck_report_url): " << url;
    return false;
  }
  net::CurlEasy curl;
  if (!curl || !net::ApplyTransportRules(curl.get())) {
    LOG(ERROR) << "[NetworkChecker] curl_easy_init failed";
    return false;
  }
  CURL* handle = curl.get();
  char error_buffer[CURL_ERROR_SIZE] = {};
  std::unique_ptr<curl_slist, HeaderListDeleter> headers(
      curl_slist_append(nullptr, "Content-Type: application/json"));
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_POST, 1L);
  // libcurl keeps only the pointer, so `report` must stay alive until the transfer ends; the
  // explicit size below spares it from measuring the text up to a null byte.
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, report.data());
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(report.size()));
  // Covers the whole transfer, connecting included; to libcurl a zero means no limit.
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(timeout_seconds));
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeout_seconds));
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &DropAnswer);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());

  const CURLcode code = curl_easy_perform(handle);
  if (code != CURLE_OK) {
    LOG(WARNING) << "[NetworkChecker] Upload failed - CURLcode: " << code
                 << ", Error: " << (error_buffer[0] ? error_buffer : curl_easy_strerror(code));
    return false;
  }
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  // A completed exchange is not yet a delivered report: 204 counts as success, 404 does not.
  const bool success = status >= 200 && status <= 299;
  if (!success)
    LOG(WARNING) << "[NetworkChecker] Upload HTTP Code: " << status << ", Success: false";
  return success;
}

bool UploadReport(const NetworkCheckResult& result, int timeout_seconds) {
  return PostReport(platform::GetDeployment().netcheck_report_url, BuildReportJson(result),
                    timeout_seconds);
}

}  // namespace networkcheck
