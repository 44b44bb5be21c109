/*
 * Answers HTTP requests on a loopback port with one fixed body, one connection at a time. Start()
 * opens the socket and the thread, on which Serve() accepts connections and Answer() handles them.
 * A test calls HoldNext() before the request, then WaitForHeldRequest(), then Release(); the flags
 * behind these are guarded by mutex_ and announced through changed_. While an answer is held the
 * thread is blocked, so later connections wait in the listen queue.
 */
#include "tests/patching/held_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace qv_test {

HeldHttpServer::HeldHttpServer(std::string body) : body_(std::move(body)) {}

// released_ frees an Answer() that is still holding, and stopping_ then ends Serve(). The
// listening socket is closed only after the join, because the thread polls it.
HeldHttpServer::~HeldHttpServer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    released_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable())
    thread_.join();
  if (listen_fd_ >= 0)
    close(listen_fd_);
}

bool HeldHttpServer::Start() {
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0)
    return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  // The port is left 0, so the system picks a free one and getsockname() reads it back.
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(listen_fd_, 8) != 0 ||
      getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return false;
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
  return true;
}

std::string HeldHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void HeldHttpServer::HoldNext() {
  std::lock_guard<std::mutex> lock(mutex_);
  hold_next_ = true;
  // Clears the previous round; a released_ left true would let the next held request straight
  // through.
  held_ = false;
  released_ = false;
}

bool HeldHttpServer::WaitForHeldRequest(base::TimeDelta limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, limit,
                           [this] { return held_; });
}

void HeldHttpServer::Release() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
  }
  changed_.notify_all();
}

int HeldHttpServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void HeldHttpServer::Serve() {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_)
        return;
    }
    pollfd entry{listen_fd_, POLLIN, 0};
    // Waits at most 50 ms at a time, so that stopping_ is noticed without a connection.
    if (poll(&entry, 1, 50) <= 0)
      continue;
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
      continue;
    Answer(fd);
    close(fd);
  }
}

void HeldHttpServer::Answer(int fd) {
  // The request head; its content does not matter.
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos) {
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, 5000) <= 0)
      return;
    ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n <= 0)
      return;
    request.append(buffer, static_cast<size_t>(n));
  }
  {
    std::unique_lock<std::mutex> lock(mutex_);
    ++requests_;
    if (hold_next_) {
      hold_next_ = false;
      held_ = true;
      changed_.notify_all();
      // The wait gives up mutex_, so Release() can take it.
      changed_.wait(lock, [this] { return released_; });
    }
  }
  const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                               std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" +
                               body_;
  size_t sent = 0;
  while (sent < response.size()) {
    // MSG_NOSIGNAL turns a vanished client into an error instead of a SIGPIPE.
    ssize_t n = send(fd, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
    if (n <= 0)
      return;
    sent += static_cast<size_t>(n);
  }
}

}  // namespace qv_test
