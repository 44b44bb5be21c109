// The pump of IO loops, one per system behind one name: MessagePumpForIO.
//
// An IO loop (base::MessageLoop::Type::kIO) runs tasks and also drives the
// system's own I/O. How the system tells about I/O differs, so this is the
// one place where base/ chooses by system:
//
//   Linux    a readiness loop (message_pump_epoll_linux.h): code registers a
//            descriptor with WatchFileDescriptor() and is told when it can
//            read or write without blocking; it then does the I/O itself.
//   Windows  a completion loop (an I/O completion port): code starts
//            overlapped reads and writes on its handles and is told when one
//            has finished, with the byte count. A port for it registers each
//            handle with the pump and receives the completions on the IO
//            thread.
//
// Only system-specific code (platform/posix/, platform/linux/, a future
// platform/win/) reaches the pump's own calls, through CurrentIOPump().
// Product code never does: it uses the objects that code offers, such as
// platform::LocalChannel, whose delegates hear "bytes arrived", "can write"
// and "closed" whichever loop the system has.
#ifndef BASE_MESSAGE_PUMP_FOR_IO_H_
#define BASE_MESSAGE_PUMP_FOR_IO_H_

#if defined(__linux__)
#include "base/message_pump_epoll_linux.h"
#else
#error "no IO message pump for this system yet"
#endif

namespace base {

#if defined(__linux__)
using MessagePumpForIO = MessagePumpEpoll;
#endif

// The pump of the calling thread's loop, which must be an IO loop (a fatal
// check otherwise). Owned by that loop; valid while it lives. Loop thread
// only.
MessagePumpForIO* CurrentIOPump();

}  // namespace base

#endif  // BASE_MESSAGE_PUMP_FOR_IO_H_
