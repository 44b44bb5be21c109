// The readiness side of IO loops: descriptors watched through the loop's
// epoll pump.
#include "base/message_pump_epoll_linux.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/message_loop.h"
#include "base/message_pump_for_io.h"
#include "base/thread.h"

namespace base {
namespace {

using namespace std::chrono_literals;

// Collects what it reads and quits the loop at end of stream. It owns its controller, so
// destroying the reader also ends the watch.
class PipeReader : public FdWatcher {
 public:
  void OnFileCanReadWithoutBlocking(int fd) override {
    char buffer[64];
    ssize_t n;
    // Reads until the pipe is empty, when read() returns -1 and the watch goes on; 0 means that
    // the writing end has been closed.
    while ((n = read(fd, buffer, sizeof(buffer))) > 0)
      data.append(buffer, static_cast<size_t>(n));
    if (n == 0) {
      eof = true;
      // A closed pipe stays ready under level-triggered polling, so the watch has to end here.
      controller.StopWatchingFileDescriptor();
      MessageLoop::current()->Quit();
    }
  }
  void OnFileCanWriteWithoutBlocking(int) override {}
  std::string data;
  bool eof = false;
  FdWatchController controller;
};

TEST(MessagePumpEpollTest, IoLoopReportsReadinessAndEndOfStream) {
  MessageLoop loop(MessageLoop::Type::kIO);
  int fds[2];
  ASSERT_EQ(0, pipe2(fds, O_NONBLOCK | O_CLOEXEC));
  PipeReader reader;
  ASSERT_TRUE(CurrentIOPump()->WatchFileDescriptor(fds[0], true, WatchMode::kRead, &reader.controller, &reader));
  Thread writer("writer");
  ASSERT_TRUE(writer.Start());
  writer.task_runner()->PostTask([fd = fds[1]] {
    EXPECT_EQ(5, write(fd, "hello", 5));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(6, write(fd, " world", 6));
    close(fd);
  });
  loop.Run();
  EXPECT_EQ("hello world", reader.data);
  EXPECT_TRUE(reader.eof);
  close(fds[0]);
}

TEST(MessagePumpEpollTest, WatcherDestroyedByAnotherCallbackIsNotCalled) {
  MessageLoop loop(MessageLoop::Type::kIO);
  int a[2], b[2];
  ASSERT_EQ(0, pipe2(a, O_NONBLOCK));
  ASSERT_EQ(0, pipe2(b, O_NONBLOCK));
  auto second = std::make_unique<PipeReader>();
  struct Killer : FdWatcher {
    std::unique_ptr<PipeReader>* victim;
    FdWatchController controller;
    void OnFileCanReadWithoutBlocking(int fd) override {
      char c;
      while (read(fd, &c, 1) > 0) {
      }
      // The reader's controller is destroyed with it and leaves the pump's map, so an event for
      // b[0] fetched in the same batch finds no controller.
      victim->reset();
      // Quit() would make dispatch abandon the rest of the batch; stopping when idle lets a
      // pending event for b[0] still be looked up.
      MessageLoop::current()->QuitWhenIdle();
    }
    void OnFileCanWriteWithoutBlocking(int) override {}
  } killer;
  killer.victim = &second;
  ASSERT_TRUE(CurrentIOPump()->WatchFileDescriptor(a[0], true, WatchMode::kRead, &killer.controller, &killer));
  ASSERT_TRUE(CurrentIOPump()->WatchFileDescriptor(b[0], true, WatchMode::kRead, &second->controller, second.get()));
  // Both pipes are filled before the loop starts, so a single wait can return both events.
  ASSERT_EQ(1, write(a[1], "x", 1));
  ASSERT_EQ(1, write(b[1], "y", 1));
  loop.Run();  // ASan flags a call into the destroyed reader
  EXPECT_EQ(nullptr, second);
  for (int fd : {a[0], a[1], b[0], b[1]})
    close(fd);
}

}  // namespace
}  // namespace base
