// Small helpers shared by tests: the process command line as a test wants it,
// gzip bodies for readers of compressed server files, whole files and trees
// read back, and tools run to their end.
#ifndef TESTS_SUPPORT_TEST_UTIL_H_
#define TESTS_SUPPORT_TEST_UTIL_H_

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qv_test {

// Replaces the process command line with "launcher" plus `switches`.
void SetProcessSwitches(std::vector<std::string> switches);

// `text` as one complete gzip stream.
std::string Gzip(const std::string& text);

// The bytes of `path`; empty when it cannot be read.
std::string ReadTestFile(const std::filesystem::path& path);

// Every regular file below `dir`: its '/'-separated relative path and bytes.
std::map<std::string, std::string> ReadTree(const std::filesystem::path& dir);

// Runs `argv` (the program's absolute path first) to its end; true when it
// exited with 0 within two minutes.
bool RunTool(const std::vector<std::string>& argv);

}  // namespace qv_test

#endif  // TESTS_SUPPORT_TEST_UTIL_H_
