/*
 * Provides stream sockets between processes of one user, named by files in a directory that only
 * this user may enter. A listener binds a name, a client connects to the same name, and both ends
 * check the peer's user id before the connection is handed out. Each object owns its descriptor,
 * and a listener also owns its name in the file system, which is removed when it closes. The
 * sockets are non-blocking: accepting, reading and writing answer kWouldBlock instead of waiting,
 * and the caller tries again once the descriptor is ready.
 */
#include "platform/local_socket.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/logging.h"

namespace platform {

namespace {

constexpr mode_t kPrivateDirectoryMode = 0700;

// Room in sockaddr_un::sun_path for the path and its terminating NUL.
constexpr size_t kMaxSocketPathLength = sizeof(sockaddr_un::sun_path) - 1;

bool FillAddress(const std::string& path, sockaddr_un* address, int* error) {
  if (path.size() > kMaxSocketPathLength) {
    *error = ENAMETOOLONG;
    return false;
  }
  // The zeroed address supplies the terminating NUL: the length check leaves at least one byte of
  // sun_path after the copied bytes.
  memset(address, 0, sizeof(*address));
  address->sun_family = AF_UNIX;
  memcpy(address->sun_path, path.data(), path.size());
  return true;
}

// The full socket path for `name`, or empty with `*error` set.
std::string SocketPathFor(std::string_view name, int* error) {
  if (!LocalSocket::IsValidName(name)) {
    *error = EINVAL;
    return std::string();
  }
  std::filesystem::path directory = LocalSocket::GetPrivateDirectory();
  if (directory.empty()) {
    *error = EACCES;
    return std::string();
  }
  std::string path = (directory / std::string(name)).string();
  if (path.size() > kMaxSocketPathLength) {
    *error = ENAMETOOLONG;
    return std::string();
  }
  return path;
}

// The peer's user id as the kernel recorded it when the connection was made
// (for the accepting end) or when the listener called listen() (for the
// connecting end); a process cannot forge it.
bool PeerIsOurUser(int fd, int* error) {
  ucred credentials{};
  socklen_t length = sizeof(credentials);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
    *error = errno;
    return false;
  }
  if (credentials.uid != geteuid()) {
    LOG(WARNING) << "local socket peer runs as user " << credentials.uid << ", not as " << geteuid()
                 << "; refused";
    *error = EACCES;
    return false;
  }
  return true;
}

int NewSocket(int* error) {
  // SOCK_NONBLOCK is what makes the EAGAIN branches below reachable; SOCK_CLOEXEC keeps the
  // descriptor out of programs this process starts.
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0)
    *error = errno;
  return fd;
}

}  // namespace

LocalSocket::LocalSocket(LocalSocket&& other) noexcept {
  *this = std::move(other);
}

LocalSocket& LocalSocket::operator=(LocalSocket&& other) noexcept {
  // Without this test a self-move would close the very descriptor it is meant to keep.
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    // The name moves along with the descriptor. If the source kept it, its destructor would unlink
    // a name the new owner still listens on.
    bound_path_ = std::exchange(other.bound_path_, std::string());
  }
  return *this;
}

LocalSocket::~LocalSocket() {
  Close();
}

std::filesystem::path LocalSocket::GetPrivateDirectory() {
  std::string directory;
  const char* runtime_dir = getenv("XDG_RUNTIME_DIR");
  if (runtime_dir && runtime_dir[0] == '/')
    directory = std::string(runtime_dir) + "/qvgame";
  else
    directory = "/tmp/qvgame-" + std::to_string(geteuid());

  // A directory made just now and one that already existed (EEXIST) both go on to the same
  // ownership and mode check below; other mkdir errors end here with an empty path.
  if (mkdir(directory.c_str(), kPrivateDirectoryMode) == 0) {
    // The umask may have taken bits away; 0700 exactly is what we check.
    if (chmod(directory.c_str(), kPrivateDirectoryMode) != 0) {
      PLOG(WARNING) << "chmod " << directory;
      return {};
    }
  } else if (errno != EEXIST) {
    PLOG(WARNING) << "Unable to create socket directory " << directory;
    return {};
  }

  // lstat: a symbolic link planted in a shared /tmp must not redirect us.
  struct stat info {};
  if (lstat(directory.c_str(), &info) != 0) {
    PLOG(WARNING) << "lstat " << directory;
    return {};
  }
  // The mask 07777 includes the setuid, setgid and sticky bits, so a directory with mode 02700 is
  // refused just like one with 0755.
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
      (info.st_mode & 07777) != kPrivateDirectoryMode) {
    LOG(WARNING) << "Socket directory " << directory
                 << " refused: not a directory owned by us with mode 0700";
    return {};
  }
  return directory;
}

// A name must be a single path component, so that joining it to the private directory cannot lead
// elsewhere. The length test is only a first bound: SocketPathFor() measures the whole path,
// directory included.
bool LocalSocket::IsValidName(std::string_view name) {
  if (name.empty() || name == "." || name == "..")
    return false;
  if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos)
    return false;
  return name.size() <= kMaxSocketPathLength;
}

bool LocalSocket::Listen(std::string_view name, LocalSocket* listener, int* error) {
  *error = 0;
  std::string path = SocketPathFor(name, error);
  if (path.empty())
    return false;
  sockaddr_un address;
  if (!FillAddress(path, &address, error))
    return false;
  LocalSocket socket(NewSocket(error));
  if (!socket.is_valid())
    return false;
  // bind() never replaces an existing name: a second server with the same
  // name fails here with EADDRINUSE.
  if (bind(socket.fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    *error = errno;
    return false;
  }
  // Recorded as soon as bind() has created the file, so that a failing listen() below also removes
  // the name when `socket` is destroyed. Set any earlier, a failed bind() would unlink the name of
  // the server already using it.
  socket.bound_path_ = path;
  if (listen(socket.fd_, 1) != 0) {
    *error = errno;
    return false;
  }
  *listener = std::move(socket);
  return true;
}

bool LocalSocket::Connect(std::string_view name, LocalSocket* out, int* error) {
  *error = 0;
  std::string path = SocketPathFor(name, error);
  if (path.empty())
    return false;
  sockaddr_un address;
  if (!FillAddress(path, &address, error))
    return false;
  LocalSocket socket(NewSocket(error));
  if (!socket.is_valid())
    return false;
  int result;
  do {
    // On a non-blocking socket a full queue at the listener fails with EAGAIN instead of waiting;
    // that is returned to the caller as a failed connect.
    result = connect(socket.fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    *error = errno;
    return false;
  }
  if (!PeerIsOurUser(socket.fd_, error))
    return false;
  *out = std::move(socket);
  return true;
}

// Both ends come from this process and have no name, so there is neither a path to remove nor a
// peer to check.
bool LocalSocket::CreatePair(LocalSocket* first, LocalSocket* second, int* error) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) {
    *error = errno;
    return false;
  }
  *first = LocalSocket(fds[0]);
  *second = LocalSocket(fds[1]);
  return true;
}

LocalSocket::Result LocalSocket::Accept(LocalSocket* client, int* error) {
  return AcceptClient(client, /*keep_listening=*/false, error);
}

LocalSocket::Result LocalSocket::AcceptAnother(LocalSocket* client, int* error) {
  return AcceptClient(client, /*keep_listening=*/true, error);
}

// Shared by Accept(), which gives up the listener after one client or a hard error, and
// AcceptAnother(), which keeps it. kWouldBlock leaves the listener open in both cases.
LocalSocket::Result LocalSocket::AcceptClient(LocalSocket* client,
                                              bool keep_listening,
                                              int* error) {
  *error = 0;
  if (!is_listening()) {
    *error = EINVAL;
    return Result::kError;
  }
  // The flags are given again because on Linux an accepted socket does not inherit them from the
  // listener.
  int fd = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) {
    // ECONNABORTED: a client came and went before we took it; keep waiting.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED)
      return Result::kWouldBlock;
    *error = errno;
    if (!keep_listening)
      Close();
    return Result::kError;
  }
  LocalSocket accepted(fd);
  // The single-use listener and its name go before the peer is checked, so a refused peer ends the
  // listening too.
  if (!keep_listening)
    Close();
  // On refusal `accepted` closes the connection as it goes out of scope, and `*client` is left
  // untouched.
  if (!PeerIsOurUser(accepted.fd_, error))
    return Result::kError;
  *client = std::move(accepted);
  return Result::kOk;
}

LocalSocket::Result LocalSocket::Read(void* buffer, size_t size, size_t* done, int* error) {
  *done = 0;
  *error = 0;
  for (;;) {
    ssize_t got = recv(fd_, buffer, size, 0);
    if (got > 0) {
      *done = static_cast<size_t>(got);
      return Result::kOk;
    }
    // recv() returns 0 at the end of the stream, but also when asked for 0 bytes, which must not
    // look like a closed peer.
    if (got == 0)
      return size == 0 ? Result::kOk : Result::kEndOfStream;
    if (errno == EINTR)
      continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK)
      return Result::kWouldBlock;
    *error = errno;
    return Result::kError;
  }
}

LocalSocket::Result LocalSocket::Write(const void* data, size_t size, size_t* done, int* error) {
  Buffer buffer = {data, size};
  return WriteGather(&buffer, 1, done, error);
}

// May send less than it was given, and the caller has to offer the rest again. With three buffers
// of 10 bytes and 15 accepted, `*done` is 15 and the next call starts 5 bytes into the second
// buffer.
LocalSocket::Result LocalSocket::WriteGather(const Buffer* buffers,
                                             size_t count,
                                             size_t* done,
                                             int* error) {
  *done = 0;
  *error = 0;
  // sendmsg() rejects more than IOV_MAX parts, so further buffers are left for the next call, as
  // in a partial write.
  std::vector<iovec> parts(std::min<size_t>(count, IOV_MAX));
  for (size_t i = 0; i < parts.size(); ++i)
    parts[i] = {const_cast<void*>(buffers[i].data), buffers[i].size};
  msghdr message = {};
  message.msg_iov = parts.data();
  message.msg_iovlen = parts.size();
  for (;;) {
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error; otherwise SIGPIPE would by
    // default end the process.
    ssize_t sent = sendmsg(fd_, &message, MSG_NOSIGNAL);
    if (sent >= 0) {
      *done = static_cast<size_t>(sent);
      return Result::kOk;
    }
    if (errno == EINTR)
      continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK)
      return Result::kWouldBlock;
    *error = errno;
    return Result::kError;
  }
}

// Can be called repeatedly, since both members are reset. The name goes first, so new clients stop
// finding it before the descriptor closes; accepted and connecting sockets have no name to remove.
void LocalSocket::Close() {
  if (!bound_path_.empty()) {
    unlink(bound_path_.c_str());
    bound_path_.clear();
  }
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
}

}  // namespace platform
