#include "tests/support/test_util.h"

#include <zlib.h>

#include "base/command_line.h"

namespace qv_test {

void SetProcessSwitches(std::vector<std::string> switches) {
  base::CommandLine::Reset();
  switches.insert(switches.begin(), "launcher");
  std::vector<const char*> argv;
  for (const std::string& s : switches)
    argv.push_back(s.c_str());
  base::CommandLine::Init(static_cast<int>(argv.size()), argv.data());
}

std::string Gzip(const std::string& text) {
  z_stream stream{};
  deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, text.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

}  // namespace qv_test
