/*
 * Works out how to run the game's starter from its first bytes, runs it and blocks until it ends.
 * RunGameStarterAndWait reads the head, GameStartCommand turns it into an argument vector, and the
 * process is launched from that vector without a shell. An empty vector means the file cannot be
 * started, and the reason travels back through `why`.
 */
#include "launcher/game_starter.h"

#include <fstream>
#include <system_error>

#include "base/logging.h"
#include "base/strings/string_util.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace {

// The kernel reads at most this much of a "#!" line; so do we.
constexpr size_t kMaxHeadBytes = 256;

bool StartsWith(std::string_view text, std::string_view prefix) {
  // substr clamps to the text's length, so a text shorter than the prefix compares unequal and an
  // empty file matches no kind.
  return text.substr(0, prefix.size()) == prefix;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// "#!/bin/sh", "#! /usr/bin/env python3": the interpreter and its one
// optional argument, split the way the kernel splits them.
bool ParseInterpreterLine(std::string_view head, std::string* interpreter, std::string* argument) {
  // The caller has already matched "#!", so two characters are there to skip.
  std::string_view line = head.substr(2);
  const size_t end = line.find('\n');
  // A full buffer without a newline may hold a cut-off path. A shorter head is the whole file, so
  // its missing newline is accepted.
  if (end == std::string_view::npos && head.size() >= kMaxHeadBytes)
    return false;  // longer than any interpreter line we accept
  // Trimming also drops a carriage return, so "#!/bin/sh\r\n" yields "/bin/sh".
  line = TrimBlanks(line.substr(0, end));
  // Splits at the first blank only: "/usr/bin/env -S python3 -u" gives the single argument "-S
  // python3 -u".
  const size_t blank = line.find_first_of(" \t");
  *interpreter = std::string(line.substr(0, blank));
  *argument = blank == std::string_view::npos ? "" : std::string(TrimBlanks(line.substr(blank)));
  return !interpreter->empty() && interpreter->front() == '/';
}

std::string ReadHead(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string head(kMaxHeadBytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // Cuts the buffer to what was read. A file that cannot be opened gives an empty head, which
  // GameStartCommand rejects.
  head.resize(static_cast<size_t>(in.gcount()));
  return head;
}

}  // namespace

std::vector<std::string> GameStartCommand(const fs::path& starter,
                                          std::string_view head,
                                          const fs::path& wine,
                                          std::string* why) {
  if (StartsWith(head, "#!")) {
    std::string interpreter, argument;
    if (!ParseInterpreterLine(head, &interpreter, &argument)) {
      *why = "the starter's interpreter line names no absolute interpreter";
      return {};
    }
    // For "#!/usr/bin/env python3" the vector is /usr/bin/env, python3, starter; an empty argument
    // is left out, as the interpreter would take it for a real one.
    std::vector<std::string> argv = {interpreter};
    if (!argument.empty())
      argv.push_back(argument);
    argv.push_back(starter.string());
    return argv;
  }
  // The literal is split because E is a hex digit and would otherwise be read as part of the \x7f
  // escape.
  if (StartsWith(head,
                 "\x7f"
                 "ELF"))
    return {starter.string()};
  if (StartsWith(head, "MZ")) {
    if (wine.empty()) {
      *why = "the starter is a Windows program and no Windows runtime (wine) is installed";
      return {};
    }
    return {wine.string(), starter.string()};
  }
  *why = "the starter is neither a script nor a program this system can run";
  return {};
}

fs::path FindWindowsRuntime() {
  return platform::FindProgramOnPath("wine");
}

bool RunGameStarterAndWait(const fs::path& starter, std::string* why) {
  std::error_code error;
  if (!fs::is_regular_file(starter, error)) {
    *why = starter.string() + " is missing or not a file";
    return false;
  }
  const std::string head = ReadHead(starter);
  const bool windows_program = StartsWith(head, "MZ");
  // PATH is searched for wine only when the head calls for it.
  std::vector<std::string> argv =
      GameStartCommand(starter, head, windows_program ? FindWindowsRuntime() : fs::path(), why);
  if (argv.empty())
    return false;
  // Only a native program is its own first argument; interpreters and wine just read the file, so
  // those starters keep their permissions.
  if (argv.front() == starter.string() && !platform::IsExecutableFile(starter)) {
    // Adds the one bit and leaves the others as they are.
    fs::permissions(starter, fs::perms::owner_exec, fs::perm_options::add, error);
    if (error) {
      *why = "cannot make the starter executable: " + error.message();
      return false;
    }
  }

  platform::LaunchOptions options;
  options.current_directory = starter.parent_path();
  platform::Process process = platform::LaunchProcess(argv, options);
  if (!process.IsValid()) {
    *why = base::StringPrintf("cannot start %s (error %d)", argv.front().c_str(),
                              process.launch_error());
    return false;
  }
  LOG(INFO) << "game starter running: " << argv.front() << " (" << argv.size() << " arguments)";
  int exit_code = 0;
  // A timeout merely begins another wait, so there is no limit on how long the game may run.
  while (!process.WaitForExitWithTimeout(base::TimeDelta(60 * 60 * 1000), &exit_code)) {
  }
  LOG(INFO) << "game starter ended with " << exit_code;
  // True says the starter ran and ended; a nonzero exit code is only logged.
  return true;
}
