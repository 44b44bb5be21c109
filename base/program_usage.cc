/*
 * Classifies a help or version request, prints the answer or a usage error, and returns the exit
 * code for the caller to pass on, without ending the process itself.
 */
#include "base/program_usage.h"

#include <cstdio>

#include "base/command_line.h"
#include "base/version.h"

namespace base {

UsageRequest UsageRequestOf(std::string_view arg) {
  if (arg == "--help" || arg == "-h")
    return UsageRequest::kHelp;
  if (arg == "--version")
    return UsageRequest::kVersion;
  return UsageRequest::kNone;
}

// Help wins over the version when both switches are present.
UsageRequest UsageRequestOf(const CommandLine& command_line) {
  if (command_line.HasSwitch("help") || command_line.HasSwitch("h"))
    return UsageRequest::kHelp;
  if (command_line.HasSwitch("version"))
    return UsageRequest::kVersion;
  return UsageRequest::kNone;
}

// Every request but kVersion prints the usage, kNone included.
int AnswerUsageRequest(UsageRequest request, std::string_view program, std::string_view usage) {
  if (request == UsageRequest::kVersion) {
    // A string_view need not end in NUL, so the precision bounds the read.
    std::printf("%.*s %s\n", static_cast<int>(program.size()), program.data(), kProductVersion);
  } else {
    std::fwrite(usage.data(), 1, usage.size(), stdout);
  }
  std::fflush(stdout);
  return 0;
}

int UsageError(std::string_view program, std::string_view problem, std::string_view usage) {
  if (!problem.empty()) {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(program.size()), program.data(),
                 static_cast<int>(problem.size()), problem.data());
  }
  std::fwrite(usage.data(), 1, usage.size(), stderr);
  return 2;
}

}  // namespace base
