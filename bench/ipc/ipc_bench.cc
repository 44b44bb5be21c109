// DownloadProgress messages between two processes: our IPC channel as the
// launcher and worker use it (main loop plus IO thread and a channel proxy
// at each end; the receiver decodes every message) beside a bare Unix
// socket pair making the same writes (one 48-byte write per message,
// blocking, 4096-byte reads, headers parsed to count messages).
//
//   ipc_bench [--messages=200000] [--round_trips=20000] [--runs=3]
//
// Reports messages per second (worker sends as fast as it can, launcher
// receives; best of the runs) and round-trip latency (launcher sends one,
// worker answers with one; median and 99th percentile over all round trips).
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/logging.h"
#include "base/message_loop.h"
#include "base/thread.h"
#include "ipc_protocol/channel_id.h"
#include "ipc_protocol/channel_proxy.h"
#include "ipc_protocol/child_process_messages.h"
#include "ipc_protocol/ferrow_messages.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace {

using Clock = std::chrono::steady_clock;

// `i` varies the content: 1500 gives a progress of 0.5 and 6144000 bytes done. The fraction wraps
// every 1000 messages.
IPC::DownloadProgress SampleProgress(int64_t i) {
  IPC::DownloadProgress progress;
  progress.speed_mb = 12;
  progress.progress = static_cast<float>(i % 1000) / 1000.0f;
  progress.rest_seconds = 30.5f;
  progress.bytes_done = i * 4096;
  progress.total_bytes = 1LL << 34;
  return progress;
}

struct Figures {
  double messages_per_second = 0;
  std::vector<double> round_trips_us;
};

// Sorts its own copy and picks an existing value by truncating the index, without interpolation:
// for 60000 values, 0.99 gives 0.99 * 59999 = 59399.01, so index 59399. `fraction` must lie
// between 0 and 1.
double Percentile(std::vector<double> values, double fraction) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  size_t index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1));
  return values[index];
}

// ---------------------------------------------------------------------------
// Bare socket pair.

bool WriteFull(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t done = write(fd, data, size);
    if (done <= 0)
      return false;
    data += done;
    size -= static_cast<size_t>(done);
  }
  return true;
}

// Blocks until exactly `size` bytes have arrived; end of stream counts as failure, even between
// frames.
bool ReadFull(int fd, uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t done = read(fd, data, size);
    if (done <= 0)
      return false;
    data += done;
    size -= static_cast<size_t>(done);
  }
  return true;
}

// Counts whole frames in a byte stream, as any receiver must.
class FrameCounter {
 public:
  // Returns the number of frames completed by this chunk. With 48-byte frames, a first chunk of
  // 4096 bytes completes 85 (4080 bytes) and leaves 16 in held_ for the next call.
  size_t Feed(const uint8_t* data, size_t size) {
    held_.insert(held_.end(), data, data + size);
    size_t offset = 0, frames = 0;
    while (held_.size() - offset >= 20) {
      // The stored length leaves out the 20 bytes in front: a 48-byte frame stores 28.
      size_t length = 20 + IPC::LoadUInt32LE(held_.data() + offset);
      if (held_.size() - offset < length)
        break;
      offset += length;
      ++frames;
    }
    held_.erase(held_.begin(), held_.begin() + static_cast<ptrdiff_t>(offset));
    return frames;
  }

 private:
  std::vector<uint8_t> held_;
};

// Forks a worker that first sends the burst and then echoes pings, while this process times both
// phases. The frame is built once before the fork, so neither side pays for encoding.
Figures RunBare(size_t messages, size_t round_trips) {
  auto sample = IPC::FerrowProcessHostMsg_ProgressInfo::Create(1, SampleProgress(7));
  const std::vector<uint8_t> frame(sample->data(), sample->data() + sample->size());
  int fds[2];
  CHECK(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0);
  pid_t child = fork();
  CHECK(child >= 0);
  if (child == 0) {
    // Worker side: only plain system calls after fork.
    close(fds[0]);
    // The worker holds back until this byte arrives, which keeps fork and start-up out of the
    // measured time.
    uint8_t go;
    if (!ReadFull(fds[1], &go, 1))
      _exit(1);
    for (size_t i = 0; i < messages; ++i) {
      if (!WriteFull(fds[1], frame.data(), frame.size()))
        _exit(1);
    }
    std::vector<uint8_t> ping(frame.size());
    for (size_t i = 0; i < round_trips; ++i) {
      if (!ReadFull(fds[1], ping.data(), ping.size()) ||
          !WriteFull(fds[1], ping.data(), ping.size())) {
        _exit(1);
      }
    }
    // _exit() skips the exit handlers and stdio buffers inherited from the parent.
    _exit(0);
  }
  // With this copy closed, a dead worker shows up as end of stream, so the CHECK on read() fails
  // instead of the call blocking.
  close(fds[1]);
  Figures figures;
  uint8_t go = 1;
  Clock::time_point start = Clock::now();
  CHECK(WriteFull(fds[0], &go, 1));
  FrameCounter counter;
  size_t received = 0;
  uint8_t buffer[4096];
  // The worker sends nothing beyond the burst until it is pinged, so no echo can slip into this
  // count.
  while (received < messages) {
    ssize_t got = read(fds[0], buffer, sizeof(buffer));
    CHECK(got > 0);
    received += counter.Feed(buffer, static_cast<size_t>(got));
  }
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  figures.messages_per_second = static_cast<double>(messages) / seconds;

  std::vector<uint8_t> pong(frame.size());
  for (size_t i = 0; i < round_trips; ++i) {
    Clock::time_point sent = Clock::now();
    CHECK(WriteFull(fds[0], frame.data(), frame.size()));
    CHECK(ReadFull(fds[0], pong.data(), pong.size()));
    figures.round_trips_us.push_back(
        std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
  }
  close(fds[0]);
  int status;
  // Reaps the child, so no zombie is left behind by each run.
  waitpid(child, &status, 0);
  return figures;
}

// ---------------------------------------------------------------------------
// Our channel. The launcher asks for a burst with a speed-limit message
// whose value is the count, and pings with progress messages that the
// worker answers one for one.

class LauncherSide : public IPC::Listener {
 public:
  explicit LauncherSide(base::MessageLoop* loop) : loop_(loop) {}

  // The proxy needs its listener at creation, so the sender arrives afterwards; it must be set
  // before Run().
  void set_channel(IPC::Sender* channel) { channel_ = channel; }

  bool OnMessageReceived(const IPC::Message& message) override {
    if (message.type() != IPC::FerrowProcessHostMsg_ProgressInfo::kType)
      return false;
    IPC::DownloadProgress progress;
    // Decoded although the values go unused, so that the cost of decoding is part of the figures.
    CHECK(IPC::FerrowProcessHostMsg_ProgressInfo::Read(message, &progress));
    ++received_;
    // In the ping phase each reply is timed and triggers the next ping, so one is under way at a
    // time; in the burst phase messages are only counted. Either way the loop quits at target_.
    if (pinging_) {
      round_trips_us_.push_back(
          std::chrono::duration<double, std::micro>(Clock::now() - ping_sent_).count());
      if (received_ < target_)
        Ping();
      else
        loop_->Quit();
    } else if (received_ == target_) {
      loop_->Quit();
    }
    return true;
  }
  void OnChannelConnected(int32_t) override {
    connected_ = true;
    loop_->Quit();
  }
  void OnChannelError() override { LOG(FATAL) << "benchmark peer went away"; }

  void WaitForConnection() {
    // If the connection was already reported, its Quit() is past and running the loop would wait
    // for another.
    if (!connected_)
      loop_->Run();
  }

  // Each phase resets the counters, sends one message to set things going and runs the loop until
  // OnMessageReceived() quits it. The burst time covers everything from the request to the last
  // message decoded. WaitForConnection() must come first, or OnChannelConnected() would quit the
  // loop early.
  Figures Run(size_t messages, size_t round_trips) {
    Figures figures;
    pinging_ = false;
    received_ = 0;
    target_ = messages;
    Clock::time_point start = Clock::now();
    channel_->Send(IPC::FerrowProcessMsg_DownloadSpeedLimit::Create(
        1, static_cast<int32_t>(messages)));
    loop_->Run();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    figures.messages_per_second = static_cast<double>(messages) / seconds;

    pinging_ = true;
    received_ = 0;
    target_ = round_trips;
    round_trips_us_.clear();
    Ping();
    loop_->Run();
    figures.round_trips_us = round_trips_us_;
    return figures;
  }

 private:
  void Ping() {
    // Taken before the message is built, so encoding counts towards the round trip, unlike in
    // RunBare().
    ping_sent_ = Clock::now();
    channel_->Send(IPC::FerrowProcessHostMsg_ProgressInfo::Create(1, SampleProgress(received_)));
  }

  base::MessageLoop* loop_;
  IPC::Sender* channel_ = nullptr;
  bool connected_ = false;
  bool pinging_ = false;
  size_t received_ = 0;
  size_t target_ = 0;
  Clock::time_point ping_sent_;
  std::vector<double> round_trips_us_;
};

class WorkerSide : public IPC::Listener {
 public:
  explicit WorkerSide(base::MessageLoop* loop) : loop_(loop) {}
  void set_channel(IPC::Sender* channel) { channel_ = channel; }

  bool OnMessageReceived(const IPC::Message& message) override {
    switch (message.type()) {
      case IPC::FerrowProcessMsg_DownloadSpeedLimit::kType: {
        int32_t count = 0;
        CHECK(IPC::FerrowProcessMsg_DownloadSpeedLimit::Read(message, &count));
        for (int32_t i = 0; i < count; ++i)
          channel_->Send(IPC::FerrowProcessHostMsg_ProgressInfo::Create(1, SampleProgress(i)));
        return true;
      }
      case IPC::FerrowProcessHostMsg_ProgressInfo::kType: {
        IPC::DownloadProgress progress;
        CHECK(IPC::FerrowProcessHostMsg_ProgressInfo::Read(message, &progress));
        // Encoded afresh from the decoded values, so each round trip holds two encodings and two
        // decodings.
        channel_->Send(IPC::FerrowProcessHostMsg_ProgressInfo::Create(1, progress));
        return true;
      }
      case IPC::ChildProcessMsg_Shutdown::kType:
        loop_->QuitWhenIdle();
        return true;
    }
    return false;
  }
  // Lets the worker end by itself when the launcher disappears without a shutdown message.
  void OnChannelError() override { loop_->QuitWhenIdle(); }

 private:
  base::MessageLoop* loop_;
  IPC::Sender* channel_ = nullptr;
};

int RunWorker(const std::string& channel_id) {
  base::MessageLoop loop;
  base::Thread io("Cindral_ChildIOThread");
  CHECK(io.StartWithOptions({base::MessageLoop::Type::kIO}));
  WorkerSide worker(&loop);
  auto channel = IPC::ChannelProxy::Create(channel_id, IPC::Channel::Mode::kClient, &worker,
                                           io.task_runner());
  if (!channel)
    return 2;
  worker.set_channel(channel.get());
  loop.Run();
  // The proxy was given the IO thread's runner and a pointer to `worker`, so it goes before both.
  channel.reset();
  io.Stop();
  return 0;
}

// The rate is the best single run, while the latencies of all runs are pooled before the
// percentiles are taken.
void Report(const char* name, const std::vector<Figures>& runs) {
  double best = 0;
  std::vector<double> all;
  for (const Figures& run : runs) {
    best = std::max(best, run.messages_per_second);
    all.insert(all.end(), run.round_trips_us.begin(), run.round_trips_us.end());
  }
  printf("  %-17s %10.0f msg/s   round trip median %6.1f us, p99 %6.1f us\n", name, best,
         Percentile(all, 0.5), Percentile(all, 0.99));
}

}  // namespace

int main(int argc, char** argv) {
  base::CommandLine::Init(argc, argv);
  const base::CommandLine& command_line = *base::CommandLine::ForCurrentProcess();
  // The benchmark launches its own executable again; this switch selects the worker's role.
  if (command_line.HasSwitch("worker"))
    return RunWorker(command_line.GetSwitchValueASCII("channel"));

  auto number = [&](const char* name, size_t fallback) {
    std::string value = command_line.GetSwitchValueASCII(name);
    return value.empty() ? fallback : static_cast<size_t>(std::stoul(value));
  };
  const size_t messages = number("messages", 200000);
  const size_t round_trips = number("round_trips", 20000);
  const size_t runs = number("runs", 3);

  base::MessageLoop loop;
  base::Thread io("IOThread");
  CHECK(io.StartWithOptions({base::MessageLoop::Type::kIO}));
  LauncherSide launcher(&loop);
  const std::string id = IPC::GenerateChannelId("");
  // The server end is created before the worker is launched, so the id it receives already has a
  // channel behind it.
  auto channel = IPC::ChannelProxy::Create(id, IPC::Channel::Mode::kServer, &launcher,
                                           io.task_runner());
  CHECK(channel) << "cannot create the channel";
  launcher.set_channel(channel.get());
  platform::Process worker = platform::LaunchProcess(
      {platform::GetExecutablePath().string(), "--worker", "--channel=" + id}, {});
  CHECK(worker.IsValid());
  launcher.WaitForConnection();

  std::vector<Figures> bare, ours;
  // Alternating the two kinds spreads slow changes in machine load over both.
  for (size_t run = 0; run < runs; ++run) {
    bare.push_back(RunBare(messages, round_trips));
    ours.push_back(launcher.Run(messages, round_trips));
  }

  channel->Send(IPC::ChildProcessMsg_Shutdown::Create());
  int exit_code = -1;
  worker.WaitForExitWithTimeout(base::TimeDelta(10000), &exit_code);
  channel.reset();
  io.Stop();

  printf("DownloadProgress messages (%zu bytes each) between two processes, %zu per run, "
         "%zu round trips per run, %zu runs:\n",
         IPC::FerrowProcessHostMsg_ProgressInfo::Create(1, {})->size(), messages, round_trips,
         runs);
  Report("bare socket pair", bare);
  Report("IPC channel", ours);
  double bare_best = 0, ours_best = 0;
  for (const Figures& f : bare)
    bare_best = std::max(bare_best, f.messages_per_second);
  for (const Figures& f : ours)
    ours_best = std::max(ours_best, f.messages_per_second);
  // 600000 against 1000000 messages per second prints 0.60.
  printf("  channel rate = %.2f of the bare rate (goal: at least 0.50)\n", ours_best / bare_best);
  return 0;
}
