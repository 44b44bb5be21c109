// How the Linux process list names processes from their /proc facts.
#include "platform/linux/proc_parsers.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/program_names.h"

namespace platform {
namespace {

TEST(ProcessIteratorTest, NamesFromProcFacts) {
  EXPECT_EQ("QVFerrow", ExeNameFromProcFacts("/opt/game/QVFerrow", "QVFerrow"));
  EXPECT_EQ("QVFerrow", ExeNameFromProcFacts("/opt/game/QVFerrow (deleted)", ""));
  EXPECT_EQ("QVUnZip.exe", ExeNameFromProcFacts("/usr/lib/wine/wine64-preloader",
                                                "C:\\Games\\Ardune\\QVUnZip.exe"));
  EXPECT_EQ("wine64-preloader", ExeNameFromProcFacts("/usr/lib/wine/wine64-preloader", ""));
  // Where the program lies: the runtime's loader shows it in its first
  // argument, and only a Unix path or one on drive Z: (the root) tells.
  const struct {
    const char* exe_link;
    const char* argv0;
    const char* program_path;
  } cases[] = {
      {"/opt/game/QVFerrow (deleted)", "QVFerrow", "/opt/game/QVFerrow"},
      {"/usr/lib/wine/wine64-preloader", "Z:\\opt\\game\\QVUnZip.exe", "/opt/game/QVUnZip.exe"},
      {"/usr/lib/wine/wine-preloader", "z:\\opt\\game\\..\\x\\QVUnZip.exe", "/opt/x/QVUnZip.exe"},
      {"/usr/bin/wine", "/opt/game/./QVUnZip.exe", "/opt/game/QVUnZip.exe"},
      {"/usr/lib/wine/wine64-preloader", "C:\\Games\\QVUnZip.exe", ""},
      {"/usr/lib/wine/wine64-preloader", "QVUnZip.exe", ""},
      {"/usr/lib/wine/wine64-preloader", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::filesystem::path(c.program_path), ProgramPathFromProcFacts(c.exe_link, c.argv0))
        << c.argv0;
  }
  EXPECT_EQ("QVFerrow", ProgramFileName("QVFerrow.exe"));
  EXPECT_EQ("launch.exe", ProgramFileName("launch.exe"));
}

}  // namespace
}  // namespace platform
