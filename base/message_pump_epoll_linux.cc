/*
 * Drives an IO loop from one epoll set that holds the watched descriptors and an eventfd written
 * to wake it. Run() alternates a batch of tasks with a wait, which only polls while tasks are due
 * and otherwise sleeps until the next delayed one. Dispatch finds each controller through a map
 * keyed by descriptor, so erasing an entry also stops delivery of events already fetched.
 */
#include "base/message_pump_epoll_linux.h"

#include <errno.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cstdint>

#include "base/logging.h"

namespace base {

namespace {

constexpr int kMaxEventsPerWait = 64;

// Gives epoll_wait its timeout: -1 waits without limit, 0 polls, and long waits are capped at
// INT32_MAX. Rounding up matters: 0.3 ms left becomes 1, while rounding down would give 0 and spin
// until the task is due.
int MillisecondsUntil(TimeTicks when) {
  if (when == TimeTicks::max())
    return -1;
  auto delta = std::chrono::ceil<std::chrono::milliseconds>(when - NowTicks()).count();
  if (delta <= 0)
    return 0;
  return delta > INT32_MAX ? INT32_MAX : static_cast<int>(delta);
}

uint32_t EpollEvents(unsigned mode) {
  uint32_t events = 0;
  // EPOLLRDHUP reports a peer that shut down its writing side; dispatch turns it into a read so
  // the owner sees the end of stream.
  if (mode & static_cast<unsigned>(WatchMode::kRead))
    events |= EPOLLIN | EPOLLRDHUP;
  if (mode & static_cast<unsigned>(WatchMode::kWrite))
    events |= EPOLLOUT;
  return events;
}

}  // namespace

bool FdWatchController::StopWatchingFileDescriptor() {
  if (!pump_)
    return false;
  return pump_->StopWatching(this);
}

MessagePumpEpoll::MessagePumpEpoll() {
  epoll_fd_ = epoll_create1(EPOLL_CLOEXEC);
  CHECK(epoll_fd_ >= 0) << "epoll_create1 failed, errno=" << errno;
  // Non-blocking because ScheduleWork() runs while the poster holds the inbox lock and must not
  // stall on a full counter.
  wakeup_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  CHECK(wakeup_fd_ >= 0) << "eventfd failed, errno=" << errno;
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = wakeup_fd_;
  CHECK(epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, wakeup_fd_, &event) == 0);
}

MessagePumpEpoll::~MessagePumpEpoll() {
  // Controllers that outlive the pump must not call back into it.
  for (auto& [fd, controller] : controllers_)
    controller->pump_ = nullptr;
  close(wakeup_fd_);
  close(epoll_fd_);
}

void MessagePumpEpoll::ScheduleWork() {
  uint64_t one = 1;
  // A full counter (EAGAIN) already guarantees a wake-up.
  ssize_t ignored = write(wakeup_fd_, &one, sizeof(one));
  (void)ignored;
}

bool MessagePumpEpoll::WatchFileDescriptor(int fd, bool persistent, WatchMode mode,
                                           FdWatchController* controller, FdWatcher* watcher) {
  CHECK(fd >= 0 && controller && watcher);
  unsigned new_mode = static_cast<unsigned>(mode);
  int op = EPOLL_CTL_ADD;
  // The same descriptor on this pump merges modes: kRead (1) followed by kWrite (2) gives 3. In
  // the other case the controller's earlier watch is dropped first, and stays dropped even if the
  // new one is refused.
  if (controller->pump_ == this && controller->fd_ == fd) {
    new_mode |= controller->mode_;
    op = EPOLL_CTL_MOD;
  } else {
    controller->StopWatchingFileDescriptor();
    auto existing = controllers_.find(fd);
    if (existing != controllers_.end()) {
      LOG(ERROR) << "descriptor " << fd << " is already watched by another controller";
      return false;
    }
  }
  epoll_event event{};
  event.events = EpollEvents(new_mode);
  event.data.fd = fd;
  if (epoll_ctl(epoll_fd_, op, fd, &event) != 0) {
    PLOG(ERROR) << "epoll_ctl(" << fd << ")";
    return false;
  }
  controller->pump_ = this;
  controller->fd_ = fd;
  controller->mode_ = new_mode;
  controller->persistent_ = persistent;
  controller->watcher_ = watcher;
  controllers_[fd] = controller;
  return true;
}

bool MessagePumpEpoll::StopWatching(FdWatchController* controller) {
  auto it = controllers_.find(controller->fd_);
  bool ok = true;
  if (it != controllers_.end() && it->second == controller) {
    controllers_.erase(it);
    // The descriptor may already be closed (then the kernel dropped it).
    if (epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, controller->fd_, nullptr) != 0 && errno != EBADF &&
        errno != ENOENT) {
      ok = false;
    }
  }
  controller->pump_ = nullptr;
  controller->fd_ = -1;
  controller->mode_ = 0;
  controller->watcher_ = nullptr;
  return ok;
}

bool MessagePumpEpoll::WaitAndDispatch(int timeout_ms, Delegate* delegate) {
  std::array<epoll_event, kMaxEventsPerWait> events;
  int count = epoll_wait(epoll_fd_, events.data(), kMaxEventsPerWait, timeout_ms);
  if (count < 0) {
    CHECK(errno == EINTR) << "epoll_wait failed, errno=" << errno;
    // A signal cut the wait short; counting it as activity sends Run() round again instead of on
    // to the idle check.
    return true;
  }
  for (int i = 0; i < count && !delegate->ShouldQuit(); ++i) {
    int fd = events[i].data.fd;
    uint32_t ready = events[i].events;
    if (fd == wakeup_fd_) {
      // One read resets the counter however many wake-ups were added to it. Left unread, the
      // eventfd would stay ready and later waits would return at once.
      uint64_t value;
      ssize_t ignored = read(wakeup_fd_, &value, sizeof(value));
      (void)ignored;
      continue;
    }
    bool hangup = ready & (EPOLLHUP | EPOLLERR | EPOLLRDHUP);
    bool readable = (ready & EPOLLIN) || hangup;
    bool writable = (ready & EPOLLOUT) || (ready & (EPOLLHUP | EPOLLERR));

    // Look the controller up again before each call: an earlier callback of
    // this batch may have stopped or destroyed it.
    auto lookup = [this, fd]() -> FdWatchController* {
      auto it = controllers_.find(fd);
      return it == controllers_.end() ? nullptr : it->second;
    };
    FdWatchController* controller = lookup();
    if (!controller)
      continue;
    FdWatcher* watcher = controller->watcher_;
    bool wants_read = controller->mode_ & static_cast<unsigned>(WatchMode::kRead);
    bool wants_write = controller->mode_ & static_cast<unsigned>(WatchMode::kWrite);
    bool persistent = controller->persistent_;
    // Ended before the callbacks, so a callback can start a new watch on this controller without
    // having it undone here. The values needed below were copied out first.
    if (!persistent)
      StopWatching(controller);
    if (readable && wants_read) {
      watcher->OnFileCanReadWithoutBlocking(fd);
      // Only the address is compared: the controller may be gone by now.
      if (persistent && lookup() != controller)
        continue;
    }
    if (writable && wants_write)
      watcher->OnFileCanWriteWithoutBlocking(fd);
  }
  return count > 0;
}

void MessagePumpEpoll::Run(Delegate* delegate) {
  for (;;) {
    TimeTicks next = delegate->DoWork();
    if (delegate->ShouldQuit())
      return;
    // More tasks are due, so descriptors get a zero-timeout look between batches; without it a
    // steady stream of tasks would starve them.
    if (next <= NowTicks()) {
      WaitAndDispatch(0, delegate);
      if (delegate->ShouldQuit())
        return;
      continue;
    }
    // Anything ready right now (readiness or posted work) is not idleness.
    if (WaitAndDispatch(0, delegate)) {
      if (delegate->ShouldQuit())
        return;
      continue;
    }
    if (delegate->DoIdleWork() || delegate->ShouldQuit())
      return;
    WaitAndDispatch(MillisecondsUntil(next), delegate);
    if (delegate->ShouldQuit())
      return;
  }
}

}  // namespace base
