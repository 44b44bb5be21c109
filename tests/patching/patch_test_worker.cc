// A stand-in download worker for the patch task's tests. It speaks the
// worker's side of the channel (the same child-thread code as QVFerrow) and,
// instead of running the engine, does what its switches say:
//   --record=PATH   append one line per start or stop request it receives
//   --serve=DIR     on a start request, copy "patch<name>.tw2" for every
//                   patch name from DIR into the request's root path, with
//                   the reports a real download sends, then report the job
//                   finished (finish 0)
// Without --serve it accepts the request and stays idle, as a worker does
// while the engine downloads.

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "base/at_exit.h"
#include "base/command_line.h"
#include "base/message_loop.h"
#include "base/strings/utf_string_conversions.h"
#include "ferrow/src/child_process.h"
#include "ferrow/src/child_thread_impl.h"
#include "ipc_protocol/ferrow_messages.h"

namespace {

namespace fs = std::filesystem;

void Append(const std::string& path, const std::string& line) {
  if (path.empty())
    return;
  std::ofstream(path, std::ios::app) << line << "\n";
}

std::string Describe(const IPC::StartDownloadParams& params) {
  std::string line = "start root=" + params.root_path +
                     " threads=" + std::to_string(params.thread_count.size() == 1
                                                      ? static_cast<int>(params.thread_count[0])
                                                      : -1) +
                     " kind=" + std::to_string(params.kind) +
                     " log=" + std::to_string(params.engine_log) +
                     " https=" + std::to_string(params.use_https) +
                     " split=" + std::to_string(params.split_parts) + " filter=" +
                     params.file_filter + " patches=";
  for (size_t i = 0; i < params.patch_names.size(); ++i)
    line += (i ? "," : "") + params.patch_names[i];
  return line;
}

// The task's route: stop requests arrive here.
class TaskRoute : public IPC::Listener {
 public:
  explicit TaskRoute(std::string record) : record_(std::move(record)) {}
  bool OnMessageReceived(const IPC::Message& message) override {
    if (message.type() == IPC::FerrowProcessMsg_StopDownload::kType)
      Append(record_, "stop");
    return true;
  }

 private:
  const std::string record_;
};

class PatchTestWorker : public ChildThreadImpl {
 public:
  PatchTestWorker(base::TaskRunnerRef io_runner, std::string record, std::string serve)
      : ChildThreadImpl(std::move(io_runner)),
        record_(std::move(record)),
        serve_(std::move(serve)),
        route_(record_) {}

 protected:
  bool OnControlMessageReceived(const IPC::Message& message) override {
    if (message.type() != IPC::FerrowProcessMsg_StartDownLoad::kType)
      return false;
    IPC::StartDownloadParams params;
    if (!IPC::FerrowProcessMsg_StartDownLoad::Read(message, &params))
      return true;
    Append(record_, Describe(params));
    if (task_id_)
      RemoveRoute(task_id_);
    task_id_ = params.task_id;
    AddRoute(task_id_, &route_);
    if (!serve_.empty())
      Serve(params);
    return true;
  }

 private:
  void Serve(const IPC::StartDownloadParams& params) {
    const int32_t id = params.task_id;
    Send(IPC::FerrowProcessHostMsg_OutputInfo::Create(id, IPC::kOutputPhase,
                                                      u"__DOWNLOAD_REQUEST_START__"));
    std::error_code ec;
    fs::create_directories(params.root_path, ec);
    const size_t n = params.patch_names.size();
    for (size_t i = 0; i < n; ++i) {
      const std::string name = "patch" + params.patch_names[i] + ".tw2";
      Send(IPC::FerrowProcessHostMsg_OutputInfo::Create(
          id, IPC::kOutputVersion, base::UTF8ToUTF16(params.patch_names[i])));
      fs::copy_file(fs::path(serve_) / name, fs::path(params.root_path) / name,
                    fs::copy_options::overwrite_existing, ec);
      if (ec) {
        Send(IPC::FerrowProcessHostMsg_FinishInfo::Create(id, IPC::kFinishJobFailed,
                                                          base::UTF8ToUTF16(name)));
        return;
      }
      IPC::DownloadProgress progress;
      progress.speed_mb = 1;
      progress.progress = static_cast<float>(i + 1) / static_cast<float>(n);
      progress.bytes_done = static_cast<int64_t>(i + 1);
      progress.total_bytes = static_cast<int64_t>(n);
      Send(IPC::FerrowProcessHostMsg_ProgressInfo::Create(id, progress));
      Send(IPC::FerrowProcessHostMsg_FinishInfo::Create(id, IPC::kFinishFileDone,
                                                        base::UTF8ToUTF16(name)));
    }
    Send(IPC::FerrowProcessHostMsg_FinishInfo::Create(id, IPC::kFinishJobSucceeded, u""));
  }

  const std::string record_;
  const std::string serve_;
  TaskRoute route_;
  int32_t task_id_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  base::CommandLine::Init(argc, argv);
  const base::CommandLine& command_line = *base::CommandLine::ForCurrentProcess();
  base::AtExitManager exit_manager;
  base::MessageLoop main_loop;
  {
    ChildProcess child_process;
    child_process.set_main_thread(std::make_unique<PatchTestWorker>(
        child_process.io_task_runner(), command_line.GetSwitchValueASCII("record"),
        command_line.GetSwitchValueASCII("serve")));
    main_loop.Run();
  }
  return 0;
}
