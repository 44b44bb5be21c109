// ConnectionTuner: how many connections a download job keeps open.
//
// On a long or lossy line one TCP connection's window, not the line, bounds
// its rate (about MSS / RTT · 1.22 / √loss), so the connections a command
// asks for ("threadnum") can leave most of the line unused. The tuner starts
// with that count and probes: it measures the job's receive rate over a
// window, adds connections, lets them settle, measures again, and keeps
// growing only while the added connections each brought at least half of
// what one connection carried before. Where the line is the bound (a fast
// local network, loopback) the first probe gains nothing and the count stays
// where the probe left it. It never exceeds the cap and never shrinks.
//
// Windows in which more connections would have had nothing to carry (every
// transfer already has its own connection and none waits, or a speed limit
// holds the job back) say nothing about the line; they are not measured.
//
// Pure logic with the time passed in; used on the job's thread only.
#ifndef FERROW_SDK_CONNECTION_TUNER_H_
#define FERROW_SDK_CONNECTION_TUNER_H_

#include <chrono>
#include <cstdint>

namespace ferrow_sdk {

class ConnectionTuner {
 public:
  using Clock = std::chrono::steady_clock;

  // How long a measurement lasts; the same time is given to new connections
  // to finish their handshakes and leave slow start before one begins.
  static constexpr Clock::duration kWindow = std::chrono::seconds(2);
  // Connections one job may open at most.
  static constexpr int kMaxConnections = 16;

  ConnectionTuner(int initial, int cap);

  // Called on the job's loop with the bytes received so far and whether more
  // connections would have had work. Returns the connection count to use.
  int Sample(Clock::time_point now, int64_t received_bytes, bool more_would_help);

  int connections() const { return connections_; }

 private:
  enum class Phase { kSettling, kMeasuring, kDone };

  void StartSettling(Clock::time_point now);

  const int cap_;
  int connections_;
  Phase phase_ = Phase::kSettling;
  bool started_ = false;
  Clock::time_point phase_start_;
  int64_t phase_bytes_ = 0;
  // The last complete measurement: its rate (bytes per second) and the
  // connection count it was taken with; 0 before the first.
  double measured_rate_ = 0;
  int measured_connections_ = 0;
};

}  // namespace ferrow_sdk

#endif  // FERROW_SDK_CONNECTION_TUNER_H_
