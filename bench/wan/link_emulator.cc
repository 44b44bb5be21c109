// A user-space wide-area link between two network namespaces, for the WAN
// benchmark. The kernel here has no netem, so the link is a program: it
// creates one TUN device in each namespace and carries IP packets between
// them, each direction with its own rate, propagation delay, jitter, random
// loss and bounded queue.
//
//   link_emulator --ns-a /run/netns/A --ns-b /run/netns/B
//                 --rate-mbit N --delay-ms N [--jitter-ms N] [--loss P]
//                 [--queue-ms N] [--seconds N]
//
// The devices are called qvwan0 (in A) and qvwan1 (in B); the caller gives
// them addresses and brings them up once "ready" is printed. The program ends
// on SIGTERM or SIGINT, or after --seconds (a bound so a forgotten run never
// stays), and prints each direction's counters.
//
// Model of one direction, as a bottleneck router would behave: a packet that
// arrives is lost with probability `loss`; otherwise it joins the queue in
// front of a line of `rate`, and is dropped when the queue already holds
// `queue-ms` worth of the line's bytes (tail drop). It leaves the line after
// its serialisation time and arrives `delay` (plus a uniform jitter of up to
// ±jitter) later. Arrivals never overtake each other: jitter stretches the
// gaps, as on a real radio link, rather than reordering packets, which TCP
// would take for loss.

#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Nanos = std::chrono::nanoseconds;

struct LinkParams {
  double rate_bytes_per_s = 0;
  Nanos delay{0};
  Nanos jitter{0};
  double loss = 0;
  Nanos queue_time{0};
};

struct Packet {
  Clock::time_point leaves_line;
  Clock::time_point arrives;
  std::vector<unsigned char> bytes;
};

struct Counters {
  uint64_t packets_in = 0;
  uint64_t bytes_in = 0;
  uint64_t lost = 0;
  uint64_t queue_drops = 0;
  uint64_t delivered = 0;
  uint64_t write_errors = 0;
};

// One direction of the link: packets read from `from` wait here until they
// are due at `to`.
class Direction {
 public:
  Direction(const char* name, const LinkParams& params, uint32_t seed)
      : name_(name), params_(params), random_(seed) {}

  void Arrive(std::vector<unsigned char> bytes, Clock::time_point now) {
    ++counters_.packets_in;
    counters_.bytes_in += bytes.size();
    if (params_.loss > 0 && uniform_(random_) < params_.loss) {
      ++counters_.lost;
      return;
    }
    // What is still waiting for the line, in time: the queue's length.
    const Clock::time_point line_free = std::max(now, line_free_);
    if (line_free - now > params_.queue_time) {
      ++counters_.queue_drops;
      return;
    }
    const Nanos serialisation(static_cast<int64_t>(bytes.size() * 1e9 / params_.rate_bytes_per_s));
    Packet packet;
    packet.leaves_line = line_free + serialisation;
    line_free_ = packet.leaves_line;
    Nanos jitter{0};
    if (params_.jitter.count() > 0) {
      jitter = Nanos(static_cast<int64_t>((uniform_(random_) * 2 - 1) *
                                          static_cast<double>(params_.jitter.count())));
    }
    packet.arrives = std::max(packet.leaves_line + params_.delay + jitter, last_arrival_);
    last_arrival_ = packet.arrives;
    packet.bytes = std::move(bytes);
    in_flight_.push_back(std::move(packet));
  }

  // Writes every packet that is due to `fd`.
  void Deliver(int fd, Clock::time_point now) {
    while (!in_flight_.empty() && in_flight_.front().arrives <= now) {
      const std::vector<unsigned char>& bytes = in_flight_.front().bytes;
      if (write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()))
        ++counters_.delivered;
      else
        ++counters_.write_errors;
      in_flight_.pop_front();
    }
  }

  bool HasPending() const { return !in_flight_.empty(); }
  Clock::time_point NextArrival() const { return in_flight_.front().arrives; }

  void Print() const {
    std::fprintf(stderr,
                 "link %s: %llu packets (%llu bytes) in, %llu lost, %llu dropped at the queue, "
                 "%llu delivered, %llu write errors\n",
                 name_, static_cast<unsigned long long>(counters_.packets_in),
                 static_cast<unsigned long long>(counters_.bytes_in),
                 static_cast<unsigned long long>(counters_.lost),
                 static_cast<unsigned long long>(counters_.queue_drops),
                 static_cast<unsigned long long>(counters_.delivered),
                 static_cast<unsigned long long>(counters_.write_errors));
  }

 private:
  const char* name_;
  LinkParams params_;
  std::mt19937 random_;
  std::uniform_real_distribution<double> uniform_{0.0, 1.0};
  Clock::time_point line_free_{};
  Clock::time_point last_arrival_{};
  std::deque<Packet> in_flight_;
  Counters counters_;
};

volatile sig_atomic_t g_stop = 0;
void OnSignal(int) {
  g_stop = 1;
}

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "link_emulator: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

// Creates TUN device `name` in the network namespace at `ns_path` and returns
// its descriptor; the process returns to its own namespace afterwards.
int OpenTunIn(const std::string& ns_path, const char* name, int home_ns) {
  const int ns = open(ns_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (ns < 0)
    Die("open " + ns_path);
  if (setns(ns, CLONE_NEWNET) != 0)
    Die("setns " + ns_path);
  close(ns);
  const int fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    Die("open /dev/net/tun");
  ifreq request{};
  request.ifr_flags = IFF_TUN | IFF_NO_PI;
  std::snprintf(request.ifr_name, IFNAMSIZ, "%s", name);
  if (ioctl(fd, TUNSETIFF, &request) != 0)
    Die(std::string("TUNSETIFF ") + name);
  if (setns(home_ns, CLONE_NEWNET) != 0)
    Die("setns back");
  return fd;
}

void Usage() {
  std::fprintf(stderr,
               "usage: link_emulator --ns-a PATH --ns-b PATH --rate-mbit N --delay-ms N\n"
               "                     [--jitter-ms N] [--loss P] [--queue-ms N] [--seconds N]\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  std::string ns_a, ns_b;
  double rate_mbit = 0, delay_ms = 0, jitter_ms = 0, loss = 0, queue_ms = 50, seconds = 3600;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const char* value = argv[i + 1];
    if (flag == "--ns-a")
      ns_a = value;
    else if (flag == "--ns-b")
      ns_b = value;
    else if (flag == "--rate-mbit")
      rate_mbit = std::atof(value);
    else if (flag == "--delay-ms")
      delay_ms = std::atof(value);
    else if (flag == "--jitter-ms")
      jitter_ms = std::atof(value);
    else if (flag == "--loss")
      loss = std::atof(value);
    else if (flag == "--queue-ms")
      queue_ms = std::atof(value);
    else if (flag == "--seconds")
      seconds = std::atof(value);
    else
      Usage();
  }
  if (argc % 2 == 0 || ns_a.empty() || ns_b.empty() || rate_mbit <= 0 || delay_ms < 0 ||
      jitter_ms < 0 || jitter_ms > delay_ms || loss < 0 || loss >= 1 || queue_ms <= 0) {
    Usage();
  }

  LinkParams params;
  params.rate_bytes_per_s = rate_mbit * 1e6 / 8;
  params.delay = Nanos(static_cast<int64_t>(delay_ms * 1e6));
  params.jitter = Nanos(static_cast<int64_t>(jitter_ms * 1e6));
  params.loss = loss;
  params.queue_time = Nanos(static_cast<int64_t>(queue_ms * 1e6));

  const int home_ns = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
  if (home_ns < 0)
    Die("open /proc/self/ns/net");
  const int fd_a = OpenTunIn(ns_a, "qvwan0", home_ns);
  const int fd_b = OpenTunIn(ns_b, "qvwan1", home_ns);

  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);

  // Both directions see the same line; a fixed seed makes runs comparable.
  Direction a_to_b("a->b", params, 1);
  Direction b_to_a("b->a", params, 2);
  std::printf("ready\n");
  std::fflush(stdout);

  const Clock::time_point end = Clock::now() + Nanos(static_cast<int64_t>(seconds * 1e9));
  std::vector<unsigned char> buffer(65536);
  while (!g_stop) {
    Clock::time_point now = Clock::now();
    if (now >= end)
      break;
    a_to_b.Deliver(fd_b, now);
    b_to_a.Deliver(fd_a, now);

    Clock::time_point wake = end;
    if (a_to_b.HasPending())
      wake = std::min(wake, a_to_b.NextArrival());
    if (b_to_a.HasPending())
      wake = std::min(wake, b_to_a.NextArrival());
    const Nanos wait = std::max(Nanos(0), std::chrono::duration_cast<Nanos>(wake - now));
    timespec timeout{static_cast<time_t>(wait.count() / 1000000000),
                     static_cast<long>(wait.count() % 1000000000)};
    pollfd fds[2] = {{fd_a, POLLIN, 0}, {fd_b, POLLIN, 0}};
    if (ppoll(fds, 2, &timeout, nullptr) < 0 && errno != EINTR)
      Die("ppoll");
    now = Clock::now();
    // Drain what each device has; a packet's arrival time is when we saw it.
    for (int side = 0; side < 2; ++side) {
      if (!(fds[side].revents & POLLIN))
        continue;
      Direction& direction = side == 0 ? a_to_b : b_to_a;
      for (int burst = 0; burst < 256; ++burst) {
        const ssize_t n = read(fds[side].fd, buffer.data(), buffer.size());
        if (n <= 0)
          break;
        direction.Arrive(std::vector<unsigned char>(buffer.begin(), buffer.begin() + n), now);
      }
    }
  }
  a_to_b.Print();
  b_to_a.Print();
  return 0;
}
