/*
 * Exercises named local sockets against the real kernel and file system. A listener owns a socket
 * file in a directory that must be private to the user; it yields one connection, and then both
 * the listener and its name are gone. The fixture redirects the runtime directory, so the socket
 * files made here lie in a temporary tree. Failures are checked by errno value as well as by
 * result, since the two together form the contract. Peers of another user are forked children with
 * changed ids, which takes root. The doorbell test adds a listener that outlives each connection.
 */
#include "platform/local_socket.h"
#include "platform/instance_doorbell.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace platform {
namespace {

namespace fs = std::filesystem;

// Points XDG_RUNTIME_DIR at a fresh temporary directory for the test and
// puts everything back afterwards.
class LocalSocketTest : public testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = getenv("XDG_RUNTIME_DIR"))
      saved_runtime_dir_ = old;
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/local_socket_test.XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    runtime_dir_ = pattern;
    setenv("XDG_RUNTIME_DIR", runtime_dir_.c_str(), 1);
  }
  void TearDown() override {
    // The error_code overload keeps a failed cleanup from throwing out of the teardown.
    std::error_code ignored;
    fs::remove_all(runtime_dir_, ignored);
    if (saved_runtime_dir_)
      setenv("XDG_RUNTIME_DIR", saved_runtime_dir_->c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
  }

  fs::path private_dir() const { return runtime_dir_ / "qvgame"; }

  fs::path runtime_dir_;
  // Empty when the variable was not set, so that TearDown unsets it again instead of leaving an
  // empty value.
  std::optional<std::string> saved_runtime_dir_;
};

TEST_F(LocalSocketTest, PrivateDirectoryIsCreatedWithMode0700EvenUnderAWideUmask) {
  // With a umask of 0777 a plain mkdir(0700) would give mode 0000, so the expected 0700 has to be
  // set explicitly after creation. The umask belongs to the whole process and is put back before
  // the first assertion can leave the test.
  mode_t old_umask = umask(0077 | 0700);  // would leave no bits at all
  fs::path dir = LocalSocket::GetPrivateDirectory();
  umask(old_umask);
  ASSERT_EQ(private_dir(), dir);
  struct stat info {};
  // lstat does not follow links, so a symbolic link to a directory would fail the S_ISDIR check.
  ASSERT_EQ(0, lstat(dir.c_str(), &info));
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // The mask 07777 takes in the setuid, setgid and sticky bits, so any of them being set fails the
  // test too.
  EXPECT_EQ(0700u, info.st_mode & 07777);
  // A second call accepts what the first one made.
  EXPECT_EQ(dir, LocalSocket::GetPrivateDirectory());
}

TEST_F(LocalSocketTest, FallsBackToTmpWithTheUserIdWithoutRuntimeDir) {
  unsetenv("XDG_RUNTIME_DIR");
  fs::path dir = LocalSocket::GetPrivateDirectory();
  EXPECT_EQ("/tmp/qvgame-" + std::to_string(geteuid()), dir.string());
}

// Puts one unacceptable thing at a time where the private directory belongs. The refusal must show
// in all three entry points: an empty path from GetPrivateDirectory, and EACCES from Listen and
// Connect.
TEST_F(LocalSocketTest, RefusesADirectoryThatIsNotPrivate) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    bool needs_root;
  };
  const Case cases[] = {
      {"a regular file", [](const fs::path& p) { close(creat(p.c_str(), 0700)); }, false},
      {"a directory others can enter",
       [](const fs::path& p) {
         mkdir(p.c_str(), 0755);
         // mkdir's mode is cut down by the umask; under 0077 the directory would come out private
         // and the case would test nothing. chmod sets the exact bits.
         chmod(p.c_str(), 0755);
       },
       false},
      {"a directory with a sticky bit",
       [](const fs::path& p) {
         mkdir(p.c_str(), 0700);
         chmod(p.c_str(), 01700);
       },
       false},
      {"a symbolic link to a private directory",
       [](const fs::path& p) {
         fs::path target = p.string() + ".real";
         mkdir(target.c_str(), 0700);
         ASSERT_EQ(0, symlink(target.c_str(), p.c_str()));
       },
       false},
      {"a directory of another user",
       [](const fs::path& p) {
         mkdir(p.c_str(), 0700);
         ASSERT_EQ(0, chown(p.c_str(), 65534, 65534));
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only root may give a directory to another user, so that case is passed over for ordinary
    // users while the others still run.
    if (c.needs_root && geteuid() != 0)
      continue;
    std::error_code ignored;
    // Clears what the previous case left. For the symbolic link this removes the link itself, not
    // the directory it points to.
    fs::remove_all(private_dir(), ignored);
    c.make(private_dir());
    EXPECT_TRUE(LocalSocket::GetPrivateDirectory().empty());
    LocalSocket listener;
    int error = 0;
    EXPECT_FALSE(LocalSocket::Listen("name", &listener, &error));
    EXPECT_EQ(EACCES, error);
    EXPECT_FALSE(LocalSocket::Connect("name", &listener, &error));
    EXPECT_EQ(EACCES, error);
  }
}

TEST_F(LocalSocketTest, NamesCannotLeaveTheDirectory) {
  const std::string too_long(200, 'a');
  // The explicit length 3 keeps the zero byte inside the string; without it the constructor would
  // stop at "a", which is a different name.
  for (const std::string& name :
       {std::string(), std::string("."), std::string(".."), std::string("a/b"),
        std::string("../escape"), std::string("a\0b", 3), too_long}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(LocalSocket::IsValidName(name));
    LocalSocket socket;
    int error = 0;
    EXPECT_FALSE(LocalSocket::Listen(name, &socket, &error));
    EXPECT_NE(0, error);
  }
  EXPECT_TRUE(LocalSocket::IsValidName("1234.0.98765432"));
  // Valid as a name, but the whole path would not fit a socket address.
  LocalSocket socket;
  int error = 0;
  // Worked out for a runtime directory under /tmp: 29 characters, then 7 for the private
  // directory, 1 for the slash and 100 for the name make 137, more than the 108 bytes Linux gives
  // sun_path. The length has to be reported, not cut, or the socket would appear under another
  // name.
  EXPECT_FALSE(LocalSocket::Listen(std::string(100, 'b'), &socket, &error));
  EXPECT_EQ(ENAMETOOLONG, error);
}

TEST_F(LocalSocketTest, OneClientPerNameAndTheNameGoesWithIt) {
  LocalSocket listener;
  int error = 0;
  ASSERT_TRUE(LocalSocket::Listen("chan", &listener, &error)) << SystemErrorText(error);
  EXPECT_TRUE(fs::exists(private_dir() / "chan"));

  // First instance only.
  LocalSocket second;
  EXPECT_FALSE(LocalSocket::Listen("chan", &second, &error));
  EXPECT_EQ(EADDRINUSE, error);

  LocalSocket accepted;
  // With no client waiting, Accept returns at once; a blocking listener would hang the test here.
  EXPECT_EQ(LocalSocket::Result::kWouldBlock, listener.Accept(&accepted, &error));

  LocalSocket client;
  // The kernel completes the connection from the listener's queue, so one thread can connect first
  // and accept afterwards.
  ASSERT_TRUE(LocalSocket::Connect("chan", &client, &error)) << SystemErrorText(error);
  // A successful Accept uses the listener up: it turns invalid and its socket file disappears,
  // which is why the later Connect gets ENOENT.
  ASSERT_EQ(LocalSocket::Result::kOk, listener.Accept(&accepted, &error));
  EXPECT_FALSE(listener.is_valid());
  EXPECT_FALSE(fs::exists(private_dir() / "chan"));

  LocalSocket late;
  EXPECT_FALSE(LocalSocket::Connect("chan", &late, &error));
  EXPECT_EQ(ENOENT, error);

  size_t done = 0;
  ASSERT_EQ(LocalSocket::Result::kOk, client.Write("ping", 4, &done, &error));
  EXPECT_EQ(4u, done);
  char buffer[16];
  ASSERT_EQ(LocalSocket::Result::kOk, accepted.Read(buffer, sizeof(buffer), &done, &error));
  // The bytes read carry no terminating zero, so `done` sets the length.
  EXPECT_EQ("ping", std::string(buffer, done));
  // Nothing to read while the peer is open is kWouldBlock; after the peer closes, the same call
  // gives kEndOfStream. Callers rely on the difference to know whether to wait.
  EXPECT_EQ(LocalSocket::Result::kWouldBlock, accepted.Read(buffer, sizeof(buffer), &done, &error));

  client.Close();
  EXPECT_EQ(LocalSocket::Result::kEndOfStream,
            accepted.Read(buffer, sizeof(buffer), &done, &error));
  // Writing to a gone peer is an error, not a SIGPIPE that ends the process.
  EXPECT_EQ(LocalSocket::Result::kError, accepted.Write("x", 1, &done, &error));
  EXPECT_EQ(EPIPE, error);
}

TEST_F(LocalSocketTest, ClosingAListenerRemovesItsName) {
  LocalSocket listener;
  int error = 0;
  ASSERT_TRUE(LocalSocket::Listen("chan", &listener, &error));
  // Ownership of the name moves with the socket: the file must survive the move and go only when
  // the new owner closes.
  LocalSocket moved = std::move(listener);
  EXPECT_TRUE(fs::exists(private_dir() / "chan"));
  moved.Close();
  EXPECT_FALSE(fs::exists(private_dir() / "chan"));
  LocalSocket client;
  EXPECT_FALSE(LocalSocket::Connect("chan", &client, &error));
}

// Runs `body` in a child process that has become user 65534 but kept the
// right to pass our private directory's permissions, which is what a
// process of another user would need to reach a name there. Returns the
// child's pid, or -1 when this test cannot set that up.
pid_t ForkAsOtherUser(const std::function<int()>& body) {
  if (geteuid() != 0)
    return -1;
  pid_t pid = fork();
  // Covers the parent and a failed fork alike; in the second case the caller gets fork's -1.
  if (pid != 0)
    return pid;
  // Without this flag, giving up user id 0 would clear the permitted capabilities, and capset
  // below could not bring one back.
  prctl(PR_SET_KEEPCAPS, 1);
  // The group goes first, because after the user change the process has no right left to change
  // its group. Exit codes from 90 up mean that the setup failed, as opposed to the body's own 0 or
  // 1.
  if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
    _exit(90);
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  // Version 3 of the call takes two 32-bit words. CAP_DAC_OVERRIDE is number 1, so it is bit value
  // 2 in the first word. The change of user emptied the effective set, so it has to be filled
  // again here.
  __user_cap_data_struct data[2] = {};
  data[0].effective = data[0].permitted = 1u << CAP_DAC_OVERRIDE;
  if (syscall(SYS_capset, &header, data) != 0)
    _exit(91);
  // _exit keeps the child from returning into the test and running the parent's exit handlers a
  // second time.
  _exit(body());
}

TEST_F(LocalSocketTest, BothEndsRefuseAPeerOfAnotherUser) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to run a peer as another user";

  // Server end: a client of another user is refused on accept.
  LocalSocket listener;
  int error = 0;
  ASSERT_TRUE(LocalSocket::Listen("chan", &listener, &error));
  std::string path = (private_dir() / "chan").string();
  pid_t child = ForkAsOtherUser([&] {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    strcpy(address.sun_path, path.c_str());
    return connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 ? 0 : 1;
  });
  ASSERT_GT(child, 0);
  int status = 0;
  // The child may be gone before Accept runs: its completed connection stays in the listener's
  // queue.
  ASSERT_EQ(child, waitpid(child, &status, 0));
  if (!WIFEXITED(status) || WEXITSTATUS(status) >= 90)
    GTEST_SKIP() << "cannot run a peer as another user here";
  ASSERT_EQ(0, WEXITSTATUS(status));
  LocalSocket accepted;
  EXPECT_EQ(LocalSocket::Result::kError, listener.Accept(&accepted, &error));
  EXPECT_EQ(EACCES, error);
  EXPECT_FALSE(accepted.is_valid());
  // The refused client still costs the listener its name, and that frees the path for the child's
  // bind below.
  EXPECT_FALSE(fs::exists(path));

  // Client end: a listener of another user is refused on connect.
  int ready[2];
  // The child writes a byte once it listens, so the parent's Connect cannot come too early and
  // fail for want of a listener.
  ASSERT_EQ(0, pipe(ready));
  child = ForkAsOtherUser([&] {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    strcpy(address.sun_path, path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 1) != 0)
      return 1;
    char byte = 1;
    if (write(ready[1], &byte, 1) != 1)
      return 1;
    // The listening socket has to stay open while the parent connects; leaving the body would
    // close it.
    pause();  // until the parent kills us
    return 0;
  });
  ASSERT_GT(child, 0);
  char byte = 0;
  ASSERT_EQ(1, read(ready[0], &byte, 1));
  LocalSocket client;
  EXPECT_FALSE(LocalSocket::Connect("chan", &client, &error));
  EXPECT_EQ(EACCES, error);
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  close(ready[0]);
  close(ready[1]);
}

// Runs without the fixture, since a pair is joined directly and takes no name.
TEST(LocalSocketPairTest, PairIsConnectedBothWays) {
  LocalSocket a, b;
  int error = 0;
  ASSERT_TRUE(LocalSocket::CreatePair(&a, &b, &error));
  size_t done = 0;
  char buffer[8];
  ASSERT_EQ(LocalSocket::Result::kOk, a.Write("ab", 2, &done, &error));
  ASSERT_EQ(LocalSocket::Result::kOk, b.Read(buffer, sizeof(buffer), &done, &error));
  EXPECT_EQ("ab", std::string(buffer, done));
  ASSERT_EQ(LocalSocket::Result::kOk, b.Write("cd", 2, &done, &error));
  ASSERT_EQ(LocalSocket::Result::kOk, a.Read(buffer, sizeof(buffer), &done, &error));
  EXPECT_EQ("cd", std::string(buffer, done));
}

// The door bell a second start rings: every ring is heard while the
// listener stays, a name a crashed copy left is taken over, and nobody
// listening is a clear "no".
TEST_F(LocalSocketTest, InstanceDoorbellHearsEveryRingAndTakesOverALeftoverName) {
  const std::string name = InstanceDoorbell::NameFor("Global\\!opt!game!launcher");
  EXPECT_EQ(name, InstanceDoorbell::NameFor("Global\\!opt!game!launcher"));
  EXPECT_NE(name, InstanceDoorbell::NameFor("Global\\!opt!other!launcher"));
  EXPECT_TRUE(LocalSocket::IsValidName(name));
  EXPECT_FALSE(InstanceDoorbell::Ring(name)) << "nobody listens yet";

  // A copy that crashed left its socket file behind.
  ASSERT_FALSE(LocalSocket::GetPrivateDirectory().empty());
  const fs::path leftover = private_dir() / name;
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, leftover.c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
  // Closing a bound socket does not remove its file, so this leaves just what a crash would: a
  // name with nobody behind it.
  close(fd);
  ASSERT_TRUE(fs::exists(leftover));
  EXPECT_FALSE(InstanceDoorbell::Ring(name));

  {
    InstanceDoorbell doorbell;
    // The leftover file must not block the new listener, although LocalSocket::Listen reports
    // EADDRINUSE for a name in use.
    ASSERT_TRUE(doorbell.Listen(name));
    EXPECT_EQ(0, doorbell.TakeRings());
    // Taking a ring must leave the listener in place, unlike a LocalSocket, whose name goes with
    // the first accepted client. Each round expects exactly 1, so rings already taken are not
    // counted again.
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(InstanceDoorbell::Ring(name));
      EXPECT_EQ(1, doorbell.TakeRings());
    }
    EXPECT_TRUE(doorbell.is_listening());
  }
  EXPECT_FALSE(fs::exists(leftover)) << "the name goes with the listener";
  EXPECT_FALSE(InstanceDoorbell::Ring(name));
}

}  // namespace
}  // namespace platform
