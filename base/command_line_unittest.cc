/*
 * Checks parsing, lookup and rebuilding with small literal argument vectors. The first test runs a
 * table of single queries; the others compare whole vectors, so they pin down the order as well as
 * the content.
 */
#include "base/command_line.h"

#include <gtest/gtest.h>

namespace base {
namespace {

// One table row: argv is parsed, then query is looked up. Rows with present false expect an empty
// value, which is what the lookup returns for an absent switch.
struct SwitchCase {
  std::vector<std::string> argv;
  std::string query;
  bool present;
  std::string value;
};

TEST(CommandLineTest, SwitchSyntax) {
  const SwitchCase cases[] = {
      {{"launcher", "--quiet"}, "quiet", true, ""},
      {{"launcher", "-quiet"}, "quiet", true, ""},
      {{"launcher", "/quiet"}, "quiet", true, ""},
      {{"launcher", "--QUIET"}, "quiet", true, ""},
      {{"launcher", "--quiet"}, "QuIeT", true, ""},
      {{"launcher", "--install_path=/g/Game Dir"}, "install_path", true, "/g/Game Dir"},
      {{"launcher", "--install_path="}, "install_path", true, ""},
      {{"launcher", "--a=b=c"}, "a", true, "b=c"},
      {{"launcher", "--v=1", "--v=2"}, "v", true, "2"},
      {{"launcher", "--", "--quiet"}, "quiet", false, ""},
      {{"launcher", "quiet"}, "quiet", false, ""},
      {{"launcher", "--quietly"}, "quiet", false, ""},
      {{"launcher", "-", "--=x"}, "", false, ""},
  };
  for (const SwitchCase& c : cases) {
    CommandLine cl(c.argv);
    SCOPED_TRACE(c.argv.back());
    EXPECT_EQ(c.present, cl.HasSwitch(c.query));
    EXPECT_EQ(c.value, cl.GetSwitchValueASCII(c.query));
  }
}

TEST(CommandLineTest, ArgumentsAndRebuild) {
  CommandLine cl(std::vector<std::string>{"prog", "one", "--Flag", "--k=v", "--", "--two"});
  EXPECT_EQ((std::vector<std::string>{"one", "--two"}), cl.GetArgs());
  // "one" preceded the switches but moves behind the "--", which also keeps "--two" an argument if
  // the result is parsed again.
  EXPECT_EQ((std::vector<std::string>{"prog", "--flag", "--k=v", "--", "one", "--two"}), cl.argv());
}

TEST(CommandLineTest, CopySwitchesFromCopiesOnlyListedOnes) {
  CommandLine parent(std::vector<std::string>{"launcher", "--v=2", "--quiet", "--enable-logging"});
  CommandLine child(std::string("/opt/QVFerrow"));
  child.AppendSwitchASCII("channel", "1.2.3\\4");
  // The copies follow the order of this list, not the parent's. "vmodule" is absent from the
  // parent and adds nothing.
  child.CopySwitchesFrom(parent, {"enable-logging", "v", "vmodule"});
  EXPECT_EQ((std::vector<std::string>{"/opt/QVFerrow", "--channel=1.2.3\\4", "--enable-logging", "--v=2"}),
            child.argv());
}

}  // namespace
}  // namespace base
