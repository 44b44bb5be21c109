// QVFerrow started for real, without a launcher: how it ends when there is
// no channel or nobody answers it, and its log file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ipc_protocol/channel_id.h"
#include "platform/local_socket.h"
#include "platform/process.h"
#include "tests/support/local_http_server.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class WorkerProcessTest : public ::testing::Test {
 protected:
  platform::Process StartWorker(std::vector<std::string> switches) {
    switches.insert(switches.begin(), (fs::path(QV_LAUNCHER_DIR) / "QVFerrow").string());
    platform::LaunchOptions options;
    options.current_directory = temp_.path();
    options.stderr_file = temp_.path() / "stderr.txt";
    return platform::LaunchProcess(switches, options);
  }

  // A socket that exists under the channel's name but never answers: the
  // worker connects and then waits for a hello that never comes.
  std::string SilentServer(platform::LocalSocket* listener) {
    std::string id = IPC::GenerateChannelId("");
    std::string pipe_name;
    uint32_t secret = 0;
    EXPECT_TRUE(IPC::PipeNameForChannelId(id, &pipe_name, &secret));
    int error = 0;
    EXPECT_TRUE(platform::LocalSocket::Listen(pipe_name.substr(IPC::kPipeNamePrefix.size()),
                                              listener, &error));
    return id;
  }

  std::string Log() {
    std::ifstream in(temp_.path() / "qv_ferrow.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  qv_test::ScopedTempDir temp_;
};

TEST_F(WorkerProcessTest, WithoutAChannelItEndsAtOnceWithZero) {
  platform::Process worker = StartWorker({});
  ASSERT_TRUE(worker.IsValid());
  int code = -1;
  ASSERT_TRUE(worker.WaitForExitWithTimeout(10s, &code));
  EXPECT_EQ(0, code);
}

TEST_F(WorkerProcessTest, ConnectionWatchdogHonoursTheTimeoutSwitch) {
  platform::LocalSocket listener;
  std::string id = SilentServer(&listener);
  auto started = std::chrono::steady_clock::now();
  platform::Process worker = StartWorker({"--channel=" + id, "--ipc-connection-timeout=3"});
  int code = -1;
  ASSERT_TRUE(worker.WaitForExitWithTimeout(10s, &code));
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(0, code);
  EXPECT_GE(took, 2900ms);
  // The worker's log is set up first thing: the watchdog's line is there.
  EXPECT_NE(std::string::npos, Log().find("ChildThreadImpl::EnsureConnected()")) << Log();

  // A value that is not a whole number keeps the default of 15 s.
  platform::LocalSocket listener2;
  std::string id2 = SilentServer(&listener2);
  platform::Process patient = StartWorker({"--channel=" + id2, "--ipc-connection-timeout=abc"});
  EXPECT_FALSE(patient.WaitForExitWithTimeout(4s, &code));
  patient.Terminate(0, true);
}

}  // namespace
