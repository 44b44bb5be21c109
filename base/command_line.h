// CommandLine: the program, its switches and its other arguments.
//
// Switch syntax: "--name", "-name" or "/name", optionally "=value"; names
// are compared without regard to ASCII case (stored lower-case); a bare "--"
// ends the switches, everything after it is an argument. When a switch is
// given twice the last value wins.
//
//   base::CommandLine::Init(argc, argv);
//   const base::CommandLine& cl = *base::CommandLine::ForCurrentProcess();
//   if (cl.HasSwitch("quiet")) ...
//   std::string path = cl.GetSwitchValueASCII("install_path");
//
// Values are kept as given (UTF-8 on POSIX). Building a child's command line
// with AppendSwitch* produces the "--name=value" form in an argument vector,
// which is passed to the child as is (never through a shell).
#ifndef BASE_COMMAND_LINE_H_
#define BASE_COMMAND_LINE_H_

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace base {

class CommandLine {
 public:
  using StringVector = std::vector<std::string>;
  using SwitchMap = std::map<std::string, std::string, std::less<>>;

  // A command line with only a program.
  explicit CommandLine(std::string program);
  // Parses argv; argv[0] is the program.
  CommandLine(int argc, const char* const* argv);
  explicit CommandLine(const StringVector& argv);

  // The process-wide instance. Init() returns false if it already existed.
  static bool Init(int argc, const char* const* argv);
  static void Reset();
  static CommandLine* ForCurrentProcess();
  static bool InitializedForCurrentProcess();

  const std::string& GetProgram() const { return program_; }
  void SetProgram(std::string program) { program_ = std::move(program); }

  bool HasSwitch(std::string_view name) const;
  // Empty when absent or given without a value.
  std::string GetSwitchValueASCII(std::string_view name) const;
  const SwitchMap& GetSwitches() const { return switches_; }
  // Arguments that are not switches, in order.
  const StringVector& GetArgs() const { return args_; }

  void AppendSwitch(std::string_view name);
  void AppendSwitchASCII(std::string_view name, std::string_view value);
  void AppendArg(std::string arg);
  // Copies the listed switches that `source` has (with their values).
  void CopySwitchesFrom(const CommandLine& source, const std::vector<std::string>& names);

  // Program, switches in the order appended or parsed, then "--" and the
  // arguments when there are any.
  StringVector argv() const;

  // Splits one argument into name and value when it is a switch.
  static bool ParseSwitch(std::string_view arg, std::string* name, std::string* value);

 private:
  void ParseArguments(const StringVector& arguments);

  std::string program_;
  SwitchMap switches_;
  std::vector<std::string> switch_order_;  // lower-case names, first appearance
  StringVector args_;
};

}  // namespace base

#endif  // BASE_COMMAND_LINE_H_
