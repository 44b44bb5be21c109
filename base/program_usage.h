// The answers every program and tool gives to --help and --version, and the
// usage error of a tool given a switch it does not know:
//
//   --help, -h   usage on standard output, exit code 0
//   --version    "<program> <version>" on standard output, exit code 0
//   unknown      "<program>: <problem>" and the usage on standard error,
//                exit code 2
//
// The version is the product's (base/version.h), the same for every program.
// Used on the main thread before anything else starts.
#ifndef BASE_PROGRAM_USAGE_H_
#define BASE_PROGRAM_USAGE_H_

#include <string_view>

namespace base {

enum class UsageRequest { kNone, kHelp, kVersion };

class CommandLine;

// The request of one argument: "--help" and "-h" ask for help, "--version"
// for the version.
UsageRequest UsageRequestOf(std::string_view arg);

// The same for the programs that read their switches through CommandLine
// (any switch form: "--help", "-help", "/help", "-h", "--version").
UsageRequest UsageRequestOf(const CommandLine& command_line);

// Prints the usage or the version line on standard output; returns 0, the
// exit code.
int AnswerUsageRequest(UsageRequest request, std::string_view program, std::string_view usage);

// Prints "<program>: <problem>" (when `problem` is not empty) and the usage on
// standard error; returns 2, the exit code.
int UsageError(std::string_view program, std::string_view problem, std::string_view usage);

}  // namespace base

#endif  // BASE_PROGRAM_USAGE_H_
