/*
 * Runs one child process from the launcher's side: it creates the channel, starts the program,
 * routes incoming messages by routing id and tells observers what becomes of the child. Init()
 * creates the channel first and then the process launcher; launch and connection are reported
 * separately, and CheckReadyAndFlush() acts once both have happened. ProcessDied() drops the
 * launcher and channel so that Init() can start another child on the same host. Removing the last
 * route ends the host itself: Cleanup() posts its deletion, so a host must be allocated with new.
 * The id registry is shared by all hosts without a lock.
 */
#include "launcher/child_process_host.h"

#include <algorithm>
#include <atomic>
#include <unordered_map>

#include "base/command_line.h"
#include "base/logging.h"
#include "base/message_loop.h"
#include "install/launcher_switches.h"
#include "ipc_protocol/channel_id.h"
#include "ipc_protocol/channel_proxy.h"
#include "ipc_protocol/child_process_messages.h"
#include "launcher/child_process_host_observer.h"
#include "launcher/launcher_process.h"

namespace {

std::atomic<int> g_unique_id{0};

int GenerateChildProcessUniqueId() {
  // Incrementing first makes 1 the first id; the check stops a wrapped counter from handing out 0
  // or the reserved value.
  int id = ++g_unique_id;
  CHECK(id != 0 && id != ChildProcessHost::kInvalidUniqueID);
  return id;
}

// Hosts by id; UI thread only.
std::unordered_map<int, ChildProcessHost*>& Registry() {
  // Allocated once and never freed, so it stays usable for hosts destroyed during static
  // destruction.
  static auto* registry = new std::unordered_map<int, ChildProcessHost*>;
  return *registry;
}

}  // namespace

ChildProcessHost::ChildProcessHost() : id_(GenerateChildProcessUniqueId()) {
  Registry()[id_] = this;
}

ChildProcessHost::~ChildProcessHost() {
  // Does nothing after Cleanup(), which has already removed the entry; it matters when a host is
  // deleted directly.
  Registry().erase(id_);
  if (channel_)
    channel_->Close();
}

ChildProcessHost* ChildProcessHost::FromID(int id) {
  auto it = Registry().find(id);
  return it == Registry().end() ? nullptr : it->second;
}

bool ChildProcessHost::Init(const std::filesystem::path& program,
                            const std::filesystem::path& console_log) {
  // The channel lasts until ProcessDied() or Cleanup(), so a repeated call starts no second child.
  if (channel_)
    return true;
  channel_connected_ = false;
  sent_render_process_ready_ = false;

  const std::string channel_id = IPC::GenerateChannelId("");
  LauncherProcess* launcher_process = LauncherProcess::current();
  std::shared_ptr<base::TaskRunner> io_runner =
      launcher_process ? launcher_process->io_task_runner() : nullptr;
  if (!io_runner)
    return false;
  channel_ = IPC::ChannelProxy::Create(channel_id, IPC::Channel::Mode::kServer, this, io_runner);
  if (!channel_)
    return false;

  program_ = program;
  auto command_line = std::make_unique<base::CommandLine>(program.string());
  command_line->AppendSwitchASCII("channel", channel_id);
  if (base::CommandLine::InitializedForCurrentProcess()) {
    command_line->CopySwitchesFrom(
        *base::CommandLine::ForCurrentProcess(),
        std::vector<std::string>(std::begin(switches::kSwitchesCopiedToChildren),
                                 std::end(switches::kSwitchesCopiedToChildren)));
  }
  child_process_launcher_ =
      std::make_unique<ChildProcessLauncher>(std::move(command_line), console_log, id_, this, true);
  // From here on, having no channel means the child is gone, so Send() refuses messages; before,
  // it queued them.
  is_initialized_ = true;
  return true;
}

bool ChildProcessHost::Send(std::unique_ptr<IPC::Message> message) {
  if (!channel_) {
    if (!is_initialized_) {
      queued_messages_.push_back(std::move(message));
      return true;
    }
    return false;
  }
  if (child_process_launcher_ && child_process_launcher_->IsStarting()) {
    queued_messages_.push_back(std::move(message));
    return true;
  }
  return channel_->Send(std::move(message));
}

void ChildProcessHost::AddRoute(int32_t routing_id, IPC::Listener* listener) {
  CHECK(listeners_.find(routing_id) == listeners_.end()) << "route " << routing_id << " taken";
  listeners_[routing_id] = listener;
}

void ChildProcessHost::RemoveRoute(int32_t routing_id) {
  CHECK(listeners_.erase(routing_id) == 1) << "route " << routing_id << " not registered";
  // May schedule this host's deletion. To keep the host, add another route before removing the
  // last one.
  Cleanup();
}

void ChildProcessHost::AddObserver(ChildProcessHostObserver* observer) {
  if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
    observers_.push_back(observer);
}

void ChildProcessHost::RemoveObserver(ChildProcessHostObserver* observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

int ChildProcessHost::NextRoutingId() {
  return ++next_routing_id_;
}

bool ChildProcessHost::TerminateChild(int exit_code, bool wait) {
  if (!child_process_launcher_ || child_process_launcher_->IsStarting())
    return false;
  platform::Process& process = child_process_launcher_->GetProcess();
  if (!process.IsValid())
    return false;
  // With `wait`, Terminate() waits up to 60 s for the child to end.
  return process.Terminate(exit_code, wait);
}

const platform::Process* ChildProcessHost::GetHandle() const {
  if (!child_process_launcher_ || child_process_launcher_->IsStarting() ||
      !child_process_launcher_->GetProcess().IsValid()) {
    return nullptr;
  }
  return &child_process_launcher_->GetProcess();
}

bool ChildProcessHost::IsReady() const {
  // channel_connected_ stays true after a death until the next Init(), but GetHandle() is null
  // once the launcher is gone.
  return GetHandle() != nullptr && channel_connected_;
}

void ChildProcessHost::CheckReadyAndFlush() {
  // Called after launch and after connection, in either order; the first call finds IsReady()
  // false, and the flag lets the work run once per Init().
  if (sent_render_process_ready_ || !IsReady())
    return;
  sent_render_process_ready_ = true;
  // Observers may remove themselves while being told.
  std::vector<ChildProcessHostObserver*> observers = observers_;
  for (ChildProcessHostObserver* observer : observers)
    observer->ProcessReady(this);
  // Observers may have removed the last route, and with it the channel, so it is tested each
  // round.
  while (!queued_messages_.empty() && channel_) {
    std::unique_ptr<IPC::Message> message = std::move(queued_messages_.front());
    queued_messages_.pop_front();
    Send(std::move(message));
  }
}

bool ChildProcessHost::OnMessageReceived(const IPC::Message& message) {
  // A posted deletion may still be waiting; until it runs, late messages are not handled.
  if (deleting_soon_)
    return false;
  if (message.routing_id() == IPC::kRoutingIdControl) {
    if (message.type() == IPC::ChildProcessHostMsg_ShutdownRequest::kType)
      Send(IPC::ChildProcessMsg_Shutdown::Create());
    // Control messages belong to the host: types other than the shutdown request are dropped but
    // count as handled.
    return true;
  }
  auto it = listeners_.find(message.routing_id());
  if (it == listeners_.end()) {
    // Nobody will answer a synchronous request for an unknown route; say so,
    // or the child would wait forever.
    if (message.is_sync())
      Send(IPC::Message::CreateErrorReply(message));
    return true;
  }
  return it->second->OnMessageReceived(message);
}

void ChildProcessHost::OnChannelConnected(int32_t peer_pid) {
  channel_connected_ = true;
  // From now on the end of the child is noticed through the channel, by OnChannelError().
  if (child_process_launcher_)
    child_process_launcher_->StopWatchingForEarlyExit();
  CheckReadyAndFlush();
}

void ChildProcessHost::OnChannelError() {
  ProcessDied(true, nullptr);
}

void ChildProcessHost::OnBadMessageReceived(const IPC::Message& message) {
  LOG(ERROR) << "bad message " << message.type() << " terminating renderer.";
  if (GetHandle())
    TerminateChild(3, false);
}

void ChildProcessHost::OnProcessLaunched() {
  CheckReadyAndFlush();
}

void ChildProcessHost::OnProcessLaunchFailed(int error_code) {
  DeathDetails details{static_cast<int>(platform::TerminationStatus::kLaunchFailed), -1};
  ProcessDied(true, &details);
}

void ChildProcessHost::OnProcessExitedEarly() {
  // Once connected, the channel error reports the death; acting here too would tell observers
  // twice.
  if (!channel_connected_)
    ProcessDied(true, nullptr);
}

void ChildProcessHost::ProcessDied(bool already_dead, const DeathDetails* details) {
  int status = 0;
  int exit_code = 0;
  platform::ProcessId pid = platform::kNullProcessId;
  if (details) {
    status = details->status;
    exit_code = details->exit_code;
  } else if (child_process_launcher_) {
    platform::TerminationStatus termination =
        child_process_launcher_->GetChildTerminationStatus(already_dead, &exit_code);
    // A closed channel can be seen before the exit status is available; a child known to be dead
    // must not be reported as running.
    if (already_dead && termination == platform::TerminationStatus::kStillRunning)
      termination = platform::TerminationStatus::kProcessCrashed;
    status = static_cast<int>(termination);
    pid = child_process_launcher_->GetProcess().Pid();
  }
  // The host's owner may start the child again at once; how the last one
  // ended would be lost without this line.
  LOG(WARNING) << program_.filename().string() << " (pid " << pid << ") ended unexpectedly: "
               << platform::DescribeTermination(static_cast<platform::TerminationStatus>(status),
                                                exit_code);
  // State is reset before observers are told, so that one of them can call Init() from
  // ProcessExited().
  child_process_launcher_.reset();
  if (channel_) {
    channel_->Close();
    channel_.reset();
  }
  queued_messages_.clear();
  std::vector<ChildProcessHostObserver*> observers = observers_;
  for (ChildProcessHostObserver* observer : observers)
    observer->ProcessExited(this, status, exit_code);
}

void ChildProcessHost::Cleanup() {
  if (!listeners_.empty())
    return;
  std::vector<ChildProcessHostObserver*> observers = observers_;
  // ProcessDied() resets the channel, so observers already told of a death do not hear of an exit
  // again here.
  if (channel_) {
    for (ChildProcessHostObserver* observer : observers)
      observer->ProcessExited(this, 0, 0);
  }
  for (ChildProcessHostObserver* observer : observers)
    observer->ProcessHostDestroyed(this);
  // The deletion runs once the current call stack (which may be inside one of
  // this host's own callbacks) has unwound.
  base::TaskRunner::GetCurrentDefault()->PostTask([this] { delete this; });
  deleting_soon_ = true;
  if (channel_) {
    channel_->Close();
    channel_.reset();
  }
  // Removed now and not in the destructor, so FromID() does not find a host that is waiting for
  // deletion.
  Registry().erase(id_);
}
