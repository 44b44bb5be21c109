// ChildProcessHost: the launcher-side host of one child program. It creates
// the channel, starts the child with the channel id on its command line,
// queues outgoing messages until the child is ready, routes incoming messages
// to listeners by routing id, tells observers when the child becomes ready or
// goes away, and deletes itself when nobody needs it any more. A child that
// ends while its channel is still wanted is logged with its exit code or
// signal.
//
//   auto* host = new ChildProcessHost;          // see "Ownership"
//   host->AddObserver(this);
//   host->Init(launcher_dir / "QVFerrow");
//   int route = host->NextRoutingId();
//   host->AddRoute(route, this);
//   host->Send(StartMessage(route));            // queued until ready
//   ...
//   host->RemoveRoute(route);                   // last route: deletion posted
//
// Thread: UI thread only. Process creation and termination run on the
// process-launcher thread, socket work on the IO thread (LauncherProcess).
//
// Ownership: the creator owns the host until it removes the host's last
// route; from then on the host owns itself and deletes itself through a
// task posted to the UI thread. Listeners and observers are borrowed and
// must outlive their registration.
#ifndef LAUNCHER_CHILD_PROCESS_HOST_H_
#define LAUNCHER_CHILD_PROCESS_HOST_H_

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "ipc_protocol/listener.h"
#include "ipc_protocol/sender.h"
#include "launcher/child_process_launcher.h"

namespace IPC {
class ChannelProxy;
}  // namespace IPC

class ChildProcessHostObserver;

class ChildProcessHost : public IPC::Sender,
                         public IPC::Listener,
                         public ChildProcessLauncher::Client {
 public:
  static constexpr int kInvalidUniqueID = -1;

  ChildProcessHost();
  ChildProcessHost(const ChildProcessHost&) = delete;
  ChildProcessHost& operator=(const ChildProcessHost&) = delete;
  ~ChildProcessHost() override;

  // The live host with this id, or null.
  static ChildProcessHost* FromID(int id);

  // Creates the channel and posts the start of `program` (an absolute path)
  // with --channel=<id> and the launcher's logging and IPC switches. True at
  // once when a channel exists; false (silently) without a LauncherProcess,
  // an IO thread or a channel. The child is a background program: its
  // standard output is discarded and its standard error is appended to
  // `console_log` (discarded too when empty), never shown on the player's
  // terminal.
  bool Init(const std::filesystem::path& program, const std::filesystem::path& console_log = {});

  // Takes `message`. Before a successful Init or while the child starts, it
  // is queued (true); after the child is gone it is dropped (false).
  bool Send(std::unique_ptr<IPC::Message> message) override;

  void AddRoute(int32_t routing_id, IPC::Listener* listener);
  // Removes the route; when it was the last, the host cleans itself up.
  void RemoveRoute(int32_t routing_id);
  void AddObserver(ChildProcessHostObserver* observer);
  void RemoveObserver(ChildProcessHostObserver* observer);
  // 1, 2, 3, ...
  int NextRoutingId();

  // Kills the child (when its launch completed and it is known) and, with
  // `wait`, waits up to 60 s for it to end. False without a child, during the
  // launch, or when the signal could not be sent.
  bool TerminateChild(int exit_code, bool wait);
  // The child, or null during the launch and when there is none.
  const platform::Process* GetHandle() const;
  bool IsReady() const;
  int id() const { return id_; }

  // IPC::Listener (the channel proxy calls these on the UI thread):
  bool OnMessageReceived(const IPC::Message& message) override;
  void OnChannelConnected(int32_t peer_pid) override;
  void OnChannelError() override;
  void OnBadMessageReceived(const IPC::Message& message) override;

  // ChildProcessLauncher::Client:
  void OnProcessLaunched() override;
  void OnProcessLaunchFailed(int error_code) override;
  void OnProcessExitedEarly() override;

 private:
  struct DeathDetails {
    int status;
    int exit_code;
  };

  void CheckReadyAndFlush();
  void ProcessDied(bool already_dead, const DeathDetails* details);
  void Cleanup();

  const int id_;
  std::filesystem::path program_;
  std::unique_ptr<IPC::ChannelProxy> channel_;
  bool is_initialized_ = false;
  bool deleting_soon_ = false;
  std::map<int32_t, IPC::Listener*> listeners_;
  std::vector<ChildProcessHostObserver*> observers_;
  std::deque<std::unique_ptr<IPC::Message>> queued_messages_;
  std::unique_ptr<ChildProcessLauncher> child_process_launcher_;
  bool channel_connected_ = false;
  bool sent_render_process_ready_ = false;
  int next_routing_id_ = 0;
};

#endif  // LAUNCHER_CHILD_PROCESS_HOST_H_
