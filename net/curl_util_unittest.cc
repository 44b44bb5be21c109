#include "net/curl_util.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

namespace net {
namespace {

using namespace std::chrono_literals;

// A listening socket on 127.0.0.1 that never accepts: with a backlog of 0
// and the queue filled by `fillers`, the kernel drops further connection
// attempts; with room in the queue, connections complete but no request is
// ever answered.
class SilentPeer {
 public:
  SilentPeer(int backlog, int fillers) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd_, backlog) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    for (int i = 0; i < fillers; ++i) {
      int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      connect(filler, reinterpret_cast<sockaddr*>(&address), size);
      fillers_.push_back(filler);
    }
  }
  ~SilentPeer() {
    Close();
    for (int filler : fillers_)
      close(filler);
  }
  // Ends every connection attempt and queued connection with a reset.
  void Close() {
    if (fd_ >= 0)
      close(fd_);
    fd_ = -1;
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/list.txt"; }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;
};

CURLcode Get(const std::string& url) {
  CurlEasy curl;
  if (!curl || !ApplyRequestRules(curl.get()))
    return CURLE_FAILED_INIT;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(
      curl.get(), CURLOPT_WRITEFUNCTION,
      +[](char*, size_t size, size_t count, void*) { return size * count; });
  return curl_easy_perform(curl.get());
}

// A peer that never answers holds a request for the connect or the
// whole-request bound, not for the library's minutes: the launcher's window
// waits on some of these requests.
TEST(CurlUtilTest, RequestsEndWhenThePeerNeverAnswers) {
  struct Case {
    const char* name;
    int backlog;
    int fillers;
    std::chrono::milliseconds connect;
    std::chrono::milliseconds request;
  } cases[] = {
      {"the connection is never accepted", 0, 2, 300ms, 600s},
      {"the request is never answered", 8, 0, 600s, 300ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SilentPeer peer(c.backlog, c.fillers);
    ASSERT_NE(0, peer.port());
    SetRequestTimeoutsForTesting(c.connect, c.request);
    std::future<CURLcode> result = std::async(std::launch::async, Get, peer.Url());
    // Generous against a loaded machine, far below the library's own limits.
    const bool ended = result.wait_for(10s) == std::future_status::ready;
    peer.Close();  // frees a request that did not end by itself
    EXPECT_TRUE(ended);
    EXPECT_EQ(CURLE_OPERATION_TIMEDOUT, result.get());
  }
  SetRequestTimeoutsForTesting(0ms, 0ms);
}

}  // namespace
}  // namespace net
