/*
 * Makes channel ids and turns them back into a pipe name and secret. Both ends of a channel pass
 * the same id through PipeNameForChannelId, so they agree on both without further exchange. The
 * ids of one process share one atomic counter, so concurrent calls draw separate sequence numbers.
 */
#include "ipc_protocol/channel_id.h"

#include <charconv>

#include "base/atomic_sequence_num.h"
#include "platform/current_process.h"
#include "platform/rand_util.h"

namespace IPC {

namespace {

base::AtomicSequenceNumber g_channel_ids;

// 0 .. 2147483647, uniform.
int32_t RandomPositiveInt31() {
  return static_cast<int32_t>(platform::RandGenerator(uint64_t{1} << 31));
}

}  // namespace

std::string GenerateChannelId(std::string_view prefix) {
  std::string id(prefix);
  if (!id.empty())
    id += '.';
  int32_t secret;
  // Zero is drawn again because PipeNameForChannelId reports 0 for an id without a secret.
  do {
    secret = RandomPositiveInt31();
  } while (secret == 0);
  id += std::to_string(platform::CurrentProcessId());
  id += '.';
  id += std::to_string(static_cast<unsigned>(g_channel_ids.GetNext()));
  id += '.';
  id += std::to_string(RandomPositiveInt31());
  id += '\\';
  id += std::to_string(secret);
  return id;
}

bool PipeNameForChannelId(std::string_view channel_id, std::string* pipe_name,
                          uint32_t* secret) {
  std::string_view name = channel_id;
  uint32_t value = 0;
  size_t backslash = channel_id.find('\\');
  if (backslash != std::string_view::npos) {
    // The name stops one character short of the backslash.
    if (backslash < 2)
      return false;
    name = channel_id.substr(0, backslash - 1);
    std::string_view digits = channel_id.substr(backslash + 1);
    const char* end = digits.data() + digits.size();
    if (digits.empty() || digits[0] < '0' || digits[0] > '9')
      return false;
    auto [stop, error] = std::from_chars(digits.data(), end, value);
    // Trailing text leaves stop before end, and 4294967296 sets error.
    if (error != std::errc() || stop != end)
      return false;
  }
  if (name.empty())
    return false;
  // Both outputs are written only after the last check, so a failed call leaves them untouched.
  pipe_name->assign(kPipeNamePrefix);
  pipe_name->append(name);
  *secret = value;
  return true;
}

}  // namespace IPC
