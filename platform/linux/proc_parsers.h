// How the Linux process list (process_iterator_linux.cc) names a process
// from its /proc facts: the executable link target and the first
// command-line argument. Internal to platform/linux/ and its tests.
#ifndef PLATFORM_LINUX_PROC_PARSERS_H_
#define PLATFORM_LINUX_PROC_PARSERS_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// ProcessEntry::exe_name from the facts.
std::string ExeNameFromProcFacts(std::string_view exe_link, std::string_view argv0);
// ProcessEntry::program_path from the facts.
std::filesystem::path ProgramPathFromProcFacts(std::string_view exe_link, std::string_view argv0);

}  // namespace platform

#endif  // PLATFORM_LINUX_PROC_PARSERS_H_
