/*
 * Checks the text form of generated channel ids and the rule that turns an id into a pipe name and
 * secret. SplitId takes a prefixless id apart without using the code under test, so a mistake
 * there cannot hide itself. Fixed ids then pin the parsing rule, and a last test passes a
 * generated id through it.
 */
#include "ipc_protocol/channel_id.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace IPC {
namespace {

// "<pid>.<sequence>.<random>\\<secret>", each part decimal digits.
struct IdParts {
  std::string pid, sequence, random, secret;
};

bool AllDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

bool SplitId(const std::string& id, IdParts* parts) {
  // Without a dot, first is npos and first + 1 wraps to 0, so the second search fails too and the
  // check below catches both.
  size_t first = id.find('.');
  size_t second = id.find('.', first + 1);
  size_t backslash = id.find('\\');
  if (first == std::string::npos || second == std::string::npos || backslash == std::string::npos ||
      backslash < second) {
    return false;
  }
  // For "4711.0.18\9" the marks are at 4, 6 and 9, which gives "4711", "0", "18" and "9".
  parts->pid = id.substr(0, first);
  parts->sequence = id.substr(first + 1, second - first - 1);
  parts->random = id.substr(second + 1, backslash - second - 1);
  parts->secret = id.substr(backslash + 1);
  return AllDigits(parts->pid) && AllDigits(parts->sequence) && AllDigits(parts->random) &&
         AllDigits(parts->secret);
}

TEST(ChannelIdTest, GeneratedIdsHaveTheExpectedForm) {
  IdParts first, second;
  std::string a = GenerateChannelId("");
  std::string b = GenerateChannelId("");
  ASSERT_TRUE(SplitId(a, &first)) << a;
  ASSERT_TRUE(SplitId(b, &second)) << b;
  EXPECT_EQ(std::to_string(getpid()), first.pid);
  // One process-wide sequence, one step per id.
  EXPECT_EQ(std::stoul(first.sequence) + 1, std::stoul(second.sequence));
  for (const IdParts* parts : {&first, &second}) {
    EXPECT_LE(std::stoll(parts->random), 2147483647);
    long long secret = std::stoll(parts->secret);
    EXPECT_GE(secret, 1);
    EXPECT_LE(secret, 2147483647);
  }
  // rfind with position 0 can match only at the very start, so this is a prefix test.
  EXPECT_EQ(0u, GenerateChannelId("abc").rfind("abc." + std::to_string(getpid()) + ".", 0));
}

TEST(ChannelIdTest, RandomPartsDiffer) {
  // 2^31 values each: a repeat among 50 draws means the source is broken.
  std::set<std::string> names, secrets;
  // 50 draws make 1225 pairs, so an honest repeat has a chance below one in a million per set.
  for (int i = 0; i < 50; ++i) {
    std::string id = GenerateChannelId("");
    size_t backslash = id.find('\\');
    // The backward search from the backslash finds the dot before the random part.
    size_t start = id.rfind('.', backslash) + 1;
    names.insert(id.substr(start, backslash - start));
    secrets.insert(id.substr(backslash + 1));
  }
  EXPECT_EQ(50u, names.size());
  EXPECT_EQ(50u, secrets.size());
}

TEST(ChannelIdTest, PipeNameAndSecretDerivation) {
  struct Case {
    const char* id;
    bool valid;
    const char* pipe_name;
    uint32_t secret;
  };
  const Case cases[] = {
      // No backslash: the whole id, no secret.
      {"1234.0.5678", true, "\\\\.\\pipe\\chrome.1234.0.5678", 0},
      // Backslash at position 12: the first 11 characters.
      {"1234.56.7890\\99", true, "\\\\.\\pipe\\chrome.1234.56.789", 99},
      {"1.2.3\\2147483647", true, "\\\\.\\pipe\\chrome.1.2.", 2147483647},
      {"ab\\0", true, "\\\\.\\pipe\\chrome.a", 0},
      {"ab\\4294967295", true, "\\\\.\\pipe\\chrome.a", 4294967295u},
      // Nothing left to name a pipe.
      {"", false, "", 0},
      {"\\5", false, "", 0},
      {"a\\5", false, "", 0},
      // Secrets that are not a 32-bit decimal number.
      {"1234.5.6\\", false, "", 0},
      {"1234.5.6\\x", false, "", 0},
      {"1234.5.6\\-1", false, "", 0},
      {"1234.5.6\\+1", false, "", 0},
      {"1234.5.6\\12 ", false, "", 0},
      {"1234.5.6\\4294967296", false, "", 0},
      {"1234.5.6\\1\\2", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Both outputs start with values no valid case expects, so a success that forgets to write one
    // is noticed, even where the secret is 0.
    std::string pipe_name = "untouched";
    uint32_t secret = 12345;
    ASSERT_EQ(c.valid, PipeNameForChannelId(c.id, &pipe_name, &secret));
    if (!c.valid)
      continue;
    EXPECT_EQ(c.pipe_name, pipe_name);
    EXPECT_EQ(c.secret, secret);
  }
}

TEST(ChannelIdTest, GeneratedIdsNameAPipeWithoutTheirSecret) {
  std::string id = GenerateChannelId("");
  std::string pipe_name;
  uint32_t secret = 0;
  ASSERT_TRUE(PipeNameForChannelId(id, &pipe_name, &secret));
  size_t backslash = id.find('\\');
  EXPECT_EQ(std::string(kPipeNamePrefix) + id.substr(0, backslash - 1), pipe_name);
  // The secret is compared as text, so it must survive parsing and printing digit for digit.
  EXPECT_EQ(id.substr(backslash + 1), std::to_string(secret));
  EXPECT_NE(0u, secret);
  // The prefix has backslashes of its own, so the search starts behind it.
  EXPECT_EQ(std::string::npos, pipe_name.find('\\', kPipeNamePrefix.size()));
}

}  // namespace
}  // namespace IPC
