/*
 * Parses an argument vector into switches and plain arguments, and builds a vector back from them.
 * Parsing and the switch-appending methods all go through AppendSwitchASCII, which keeps a map for
 * lookup and a vector for order, both holding the same lower-case names. One heap-allocated
 * instance serves the process: Init must come before ForCurrentProcess, and Reset deletes the
 * instance, so pointers obtained earlier must not be used after it.
 */
#include "base/command_line.h"

#include <algorithm>
#include <memory>

#include "base/logging.h"
#include "base/strings/string_util.h"

namespace base {

namespace {
CommandLine* g_current_process = nullptr;
}  // namespace

CommandLine::CommandLine(std::string program) : program_(std::move(program)) {}

CommandLine::CommandLine(int argc, const char* const* argv)
    : CommandLine(StringVector(argv, argv + argc)) {}

CommandLine::CommandLine(const StringVector& argv) {
  if (argv.empty())
    return;
  program_ = argv[0];
  ParseArguments(StringVector(argv.begin() + 1, argv.end()));
}

bool CommandLine::Init(int argc, const char* const* argv) {
  if (g_current_process)
    return false;
  g_current_process = new CommandLine(argc, argv);
  return true;
}

void CommandLine::Reset() {
  delete g_current_process;
  g_current_process = nullptr;
}

CommandLine* CommandLine::ForCurrentProcess() {
  CHECK(g_current_process) << "CommandLine::Init was not called";
  return g_current_process;
}

bool CommandLine::InitializedForCurrentProcess() {
  return g_current_process != nullptr;
}

bool CommandLine::ParseSwitch(std::string_view arg, std::string* name, std::string* value) {
  size_t prefix = 0;
  // Tested before the one-character prefixes, since "--v" also starts with '-' and would otherwise
  // give the name "-v".
  if (arg.substr(0, 2) == "--")
    prefix = 2;
  else if (!arg.empty() && (arg[0] == '-' || arg[0] == '/'))
    prefix = 1;
  else
    return false;
  std::string_view rest = arg.substr(prefix);
  size_t eq = rest.find('=');
  // Without '=', eq is npos and the name is the whole rest. Only the first '=' splits, so
  // "--a=b=c" gives "a" and "b=c".
  std::string_view switch_name = rest.substr(0, eq);
  // "-" and "--=x" end up here. The outputs stay untouched, and ParseArguments keeps such items as
  // plain arguments.
  if (switch_name.empty())
    return false;
  *name = ToLowerASCII(switch_name);
  *value = eq == std::string_view::npos ? std::string() : std::string(rest.substr(eq + 1));
  return true;
}

void CommandLine::ParseArguments(const StringVector& arguments) {
  bool parse_switches = true;
  for (const std::string& arg : arguments) {
    // Only the first bare "--" is dropped; a later one is kept as an argument.
    if (parse_switches && arg == "--") {
      parse_switches = false;
      continue;
    }
    std::string name, value;
    if (parse_switches && ParseSwitch(arg, &name, &value))
      AppendSwitchASCII(name, value);
    else
      args_.push_back(arg);
  }
}

bool CommandLine::HasSwitch(std::string_view name) const {
  return switches_.find(ToLowerASCII(name)) != switches_.end();
}

std::string CommandLine::GetSwitchValueASCII(std::string_view name) const {
  auto it = switches_.find(ToLowerASCII(name));
  return it == switches_.end() ? std::string() : it->second;
}

void CommandLine::AppendSwitch(std::string_view name) {
  AppendSwitchASCII(name, std::string_view());
}

void CommandLine::AppendSwitchASCII(std::string_view name, std::string_view value) {
  std::string key = ToLowerASCII(name);
  // A repeated name keeps its first position but takes the new value: "--v=1 --q --v=2" rebuilds
  // as "--v=2 --q".
  if (switches_.find(key) == switches_.end())
    switch_order_.push_back(key);
  switches_[key] = std::string(value);
}

void CommandLine::AppendArg(std::string arg) {
  args_.push_back(std::move(arg));
}

void CommandLine::CopySwitchesFrom(const CommandLine& source, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    auto it = source.switches_.find(ToLowerASCII(name));
    if (it != source.switches_.end())
      AppendSwitchASCII(it->first, it->second);
  }
}

CommandLine::StringVector CommandLine::argv() const {
  StringVector out;
  out.push_back(program_);
  for (const std::string& name : switch_order_) {
    // at() would throw on a name missing from the map, so a name may enter switch_order_ only
    // together with its map entry.
    const std::string& value = switches_.at(name);
    // An empty value is stored the same way as no value, so "--name=" comes back as "--name".
    out.push_back(value.empty() ? "--" + name : "--" + name + "=" + value);
  }
  if (!args_.empty()) {
    out.push_back("--");
    out.insert(out.end(), args_.begin(), args_.end());
  }
  return out;
}

}  // namespace base
