// ChildIOThread: the launcher's "IOThread", an IO-type message loop thread
// that carries the socket work of every child channel. (The original
// platform initialised a single-threaded COM apartment here; there is no
// such thing on POSIX, so the thread is a plain IO thread.)
#ifndef LAUNCHER_CHILD_IO_THREAD_H_
#define LAUNCHER_CHILD_IO_THREAD_H_

#include "base/thread.h"

class ChildIOThread : public base::Thread {
 public:
  ChildIOThread() : base::Thread("IOThread") {}
  ~ChildIOThread() override { Stop(); }
};

#endif  // LAUNCHER_CHILD_IO_THREAD_H_
