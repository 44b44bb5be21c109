// Channel ids and the pipe names they stand for.
//
// A channel id is the text the launcher puts on a worker's command line
// (switch "channel"): "<pid>.<sequence>.<random>\<secret>", e.g.
// "4711.0.1804289383\846930886". The pipe name is the pipe prefix followed
// by the id up to the backslash, less the character just before it; the
// text after the backslash is the channel secret that the worker's hello
// must carry. An id without a backslash names the pipe with all of it and
// has no secret (0). Both ends derive name and secret with the same rule.
//
// Channel ids carry the secret: never log them. Pipe names are safe to log.
//
// Thread: any.
#ifndef IPC_PROTOCOL_CHANNEL_ID_H_
#define IPC_PROTOCOL_CHANNEL_ID_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace IPC {

inline constexpr std::string_view kPipeNamePrefix = "\\\\.\\pipe\\chrome.";

// A fresh id: "<prefix>." when `prefix` is not empty, then this process's
// id, a process-wide sequence number (from 0), a random number in
// 0..2147483647, a backslash and a secret in 1..2147483647. The random
// numbers come from the system's cryptographic source.
std::string GenerateChannelId(std::string_view prefix);

// The pipe name (with kPipeNamePrefix) and secret of `channel_id`. False
// for an id that names nothing (empty before the backslash, less its last
// character) or whose secret is not a decimal number below 2^32.
bool PipeNameForChannelId(std::string_view channel_id, std::string* pipe_name,
                          uint32_t* secret);

}  // namespace IPC

#endif  // IPC_PROTOCOL_CHANNEL_ID_H_
