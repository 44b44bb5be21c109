// Small helpers shared by tests: the process command line as a test wants it,
// and gzip bodies for readers of compressed server files.
#ifndef TESTS_SUPPORT_TEST_UTIL_H_
#define TESTS_SUPPORT_TEST_UTIL_H_

#include <string>
#include <vector>

namespace qv_test {

// Replaces the process command line with "launcher" plus `switches`.
void SetProcessSwitches(std::vector<std::string> switches);

// `text` as one complete gzip stream.
std::string Gzip(const std::string& text);

}  // namespace qv_test

#endif  // TESTS_SUPPORT_TEST_UTIL_H_
