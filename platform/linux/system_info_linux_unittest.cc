// The Linux system-fact readers (system_info.h, linux/system_facts_parsers.h),
// fed with the texts and sysfs trees real machines have (and broken ones).
#include "platform/system_info.h"
#include "platform/linux/system_facts_parsers.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "gtest/gtest.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// PRETTY_NAME wins over NAME, even when NAME comes first in the text. Without it, NAME and VERSION
// are joined by one blank, and NAME alone stands as it is. Lines with no key or no "=" yield
// nothing.
TEST(SystemFactsTest, OsReleaseName) {
  struct Case {
    const char* what;
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"pretty name",
       "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 "
       "(bookworm)\"\nVERSION=\"12\"\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"single quotes and blanks", "  PRETTY_NAME='Arch Linux'  \n", "Arch Linux"},
      {"escaped quote", "PRETTY_NAME=\"Say \\\"hi\\\" OS\"\n", "Say \"hi\" OS"},
      {"unquoted", "PRETTY_NAME=Gentoo\n", "Gentoo"},
      {"name and version", "NAME=Fedora\nVERSION=\"39 (Workstation Edition)\"\n",
       "Fedora 39 (Workstation Edition)"},
      {"name only", "# comment\nNAME=Alpine\n", "Alpine"},
      {"unterminated quote keeps the rest", "PRETTY_NAME=\"Broken\n", "Broken"},
      {"nothing usable", "ID=debian\n=x\nPRETTY_NAME\n", ""},
      {"empty", "", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseOsReleaseName(c.text), c.expected) << c.what;
}

// The fields are system name, kernel release and machine. The machine shows up only as a word
// size, so x86_64 and aarch64 give the same ending. The trailing blank is part of the expected
// text.
TEST(SystemFactsTest, OperatingSystemDescription) {
  EXPECT_EQ(DescribeOperatingSystem({"Debian GNU/Linux 12 (bookworm)", "6.1.0-18-amd64", "x86_64"}),
            "Debian GNU/Linux 12 (bookworm) 6.1.0-18-amd64 64-Bit ");
  EXPECT_EQ(DescribeOperatingSystem({"Raspbian GNU/Linux 11 (bullseye)", "6.1.21-v7+", "armv7l"}),
            "Raspbian GNU/Linux 11 (bullseye) 6.1.21-v7+ 32-Bit ");
  EXPECT_EQ(DescribeOperatingSystem({"Ubuntu 22.04.3 LTS", "5.15.0", "aarch64"}),
            "Ubuntu 22.04.3 LTS 5.15.0 64-Bit ");
  // With no facts at all the result is empty, not a lone word size.
  EXPECT_EQ(DescribeOperatingSystem({}), "");
}

// The two clocks differ on purpose: a parser that kept the last match would answer 800.
constexpr char kX86Cpuinfo[] =
    "processor\t: 0\n"
    "vendor_id\t: GenuineIntel\n"
    "model name\t: Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz\n"
    "cpu MHz\t\t: 3192.614\n"
    "\n"
    "processor\t: 1\n"
    "model name\t: Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz\n"
    "cpu MHz\t\t: 800.000\n";

// There is no "model name" or "cpu MHz" here. The brand stands under "Processor", while
// "processor", differing only in case, holds the index 0.
constexpr char kArmCpuinfo[] =
    "Processor\t: ARMv7 Processor rev 4 (v7l)\n"
    "processor\t: 0\n"
    "BogoMIPS\t: 38.40\n"
    "Hardware\t: BCM2835\n";

TEST(SystemFactsTest, CpuinfoBrandAndClock) {
  EXPECT_EQ(ParseCpuinfoBrand(kX86Cpuinfo), "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz");
  // The fraction is cut off: rounding 3192.614 would give 3193.
  EXPECT_EQ(ParseCpuinfoMhz(kX86Cpuinfo), 3192u);  // the first processor's
  EXPECT_EQ(ParseCpuinfoBrand(kArmCpuinfo), "ARMv7 Processor rev 4 (v7l)");
  EXPECT_EQ(ParseCpuinfoMhz(kArmCpuinfo), 0u);
  // "Hardware" serves as the brand only when nothing better is there; kArmCpuinfo has that line
  // too, yet its "Processor" line wins.
  EXPECT_EQ(ParseCpuinfoBrand("Hardware\t: BCM2835\n"), "BCM2835");
  EXPECT_EQ(ParseCpuinfoMhz("cpu MHz\t: garbage\n"), 0u);
  EXPECT_EQ(ParseCpuinfoMhz("cpu MHz\t: -5\n"), 0u);
  // This is a valid double that no unsigned integer can hold. Converting it would be undefined
  // behaviour, so the range has to be checked before the cast.
  EXPECT_EQ(ParseCpuinfoMhz("cpu MHz\t: 1e300\n"), 0u);
  EXPECT_EQ(ParseCpuinfoBrand(""), "");
}

TEST(SystemFactsTest, NvidiaDriverVersion) {
  // Two decoys surround the version: the digits in "x86_64" before it and the compiler's 12.2.0 on
  // the next line.
  EXPECT_EQ(ParseNvidiaDriverVersion("NVRM version: NVIDIA UNIX x86_64 Kernel Module  535.104.05  "
                                     "Sat Aug 19 01:15:15 UTC 2023\n"
                                     "GCC version:  gcc version 12.2.0 (Debian 12.2.0-14)\n"),
            "535.104.05");
  // Here the architecture follows "Kernel Module", so the version can't be found by counting words
  // or by taking what comes right after that phrase.
  EXPECT_EQ(
      ParseNvidiaDriverVersion(
          "NVRM version: NVIDIA UNIX Open Kernel Module for x86_64  550.54.14  Release Build\n"),
      "550.54.14");
  EXPECT_EQ(ParseNvidiaDriverVersion("NVRM version: NVIDIA UNIX x86_64 Kernel Module  456.28\n"),
            "456.28");
  EXPECT_EQ(ParseNvidiaDriverVersion("NVRM version: something else\n"), "");
  // A dotted number counts only on the NVRM line.
  EXPECT_EQ(ParseNvidiaDriverVersion("GCC version: 12.2.0\n"), "");
}

// Vendors start in the first column, their devices after one tab and subsystems after two; a "C"
// line opens the device classes. Device 1c82 stands under two vendors, so a lookup must stay
// inside the block of the vendor it was asked for.
constexpr char kPciIds[] =
    "# pci.ids excerpt\n"
    "1002  Advanced Micro Devices, Inc. [AMD/ATI]\n"
    "\t731f  Navi 10 [Radeon RX 5600 OEM/5600 XT / 5700/5700 XT]\n"
    "10de  NVIDIA Corporation\n"
    "\t1c81  GP107 [GeForce GTX 1050]\n"
    "\t\t1043 8613  GeForce GTX 1050 Ti subsystem\n"
    "\t1c82  GP107 [GeForce GTX 1050 Ti]\n"
    "\t1d01  GP108\n"
    "8086  Intel Corporation\n"
    "\t1c82  Some Intel device with the same id\n"
    "C 03  Display controller\n"
    "\t00  VGA compatible controller\n";

// The name is the vendor's full name plus the bracketed part of the device's name, or all of it
// when there are no brackets: "GP107 [GeForce GTX 1050 Ti]" adds "GeForce GTX 1050 Ti", "GP108"
// adds itself. An unlisted device of a known vendor shows its hex id; an unknown vendor gives an
// empty string.
TEST(SystemFactsTest, PciDeviceNames) {
  struct Case {
    uint16_t vendor;
    uint16_t device;
    const char* expected;
  };
  const Case cases[] = {
      {0x10de, 0x1c82, "NVIDIA Corporation GeForce GTX 1050 Ti"},
      {0x10de, 0x1d01, "NVIDIA Corporation GP108"},
      {0x10de, 0x2204, "NVIDIA Corporation Device 2204"},
      {0x1002, 0x731f,
       "Advanced Micro Devices, Inc. [AMD/ATI] Radeon RX 5600 OEM/5600 XT / 5700/5700 XT"},
      {0x8086, 0x1c82, "Intel Corporation Some Intel device with the same id"},
      {0x1234, 0x1111, ""},
  };
  for (const Case& c : cases) {
    // A lookup consumes the stream, so each case needs a fresh one.
    std::istringstream ids(kPciIds);
    EXPECT_EQ(LookUpPciDeviceName(ids, c.vendor, c.device), c.expected)
        << std::hex << c.vendor << ":" << c.device;
  }
  // The text breaks off inside a device id. The partial "1c" must not match 1c82, but the vendor
  // already read is still used.
  std::istringstream truncated("10de  NVIDIA Corporation\n\t1c");
  EXPECT_EQ(LookUpPciDeviceName(truncated, 0x10de, 0x1c82), "NVIDIA Corporation Device 1c82");
}

// A /sys/class/drm look-alike: cardN links to devices with PCI id files and
// a driver link, beside connectors and render nodes that are not adapters.
class DisplayAdapterTreeTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp() writes the unique suffix over the X's, so this must be a writable array, not a
    // pointer to a literal.
    char pattern[] = "/tmp/qv_drm_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "drm");
    fs::create_directories(root_ / "drivers" / "nvidia");
    fs::create_directories(root_ / "drivers" / "i915");
  }
  void TearDown() override { fs::remove_all(root_); }

  // A null argument leaves that file or link out, as for a device that lacks it.
  void AddCard(const std::string& name,
               const char* vendor,
               const char* device,
               const char* driver) {
    fs::path dev = root_ / "devices" / name;
    fs::create_directories(dev);
    if (vendor)
      std::ofstream(dev / "vendor") << vendor;
    if (device)
      std::ofstream(dev / "device") << device;
    // The driver folders are empty, so the driver's name can only come from the link's target.
    if (driver)
      fs::create_directory_symlink(root_ / "drivers" / driver, dev / "driver");
    fs::create_directories(root_ / "drm" / name);
    fs::create_directory_symlink(dev, root_ / "drm" / name / "device");
  }

  fs::path WritePciIds() {
    fs::path path = root_ / "pci.ids";
    // The temporary stream closes at the end of this statement, so the text is written before a
    // reader opens the path.
    std::ofstream(path) << kPciIds;
    return path;
  }

  fs::path root_;
};

// card10 is added first and also sorts before card2 as text, so only a numeric order puts card2 in
// front. The connector and the render node carry valid ids, which leaves their names as the only
// ground for skipping them.
TEST_F(DisplayAdapterTreeTest, CardsInNumberOrderNamedFromPciIds) {
  AddCard("card10", "0x8086\n", "0x9999\n", "i915");
  AddCard("card2", "0x10de\n", "0x1c82\n", "nvidia");
  AddCard("card2-HDMI-A-1", "0x10de\n", "0x1c82\n", nullptr);
  AddCard("renderD128", "0x10de\n", "0x1c82\n", nullptr);
  std::vector<DisplayAdapter> adapters = ReadDisplayAdapters(root_ / "drm", WritePciIds());
  ASSERT_EQ(adapters.size(), 2u);
  EXPECT_EQ(adapters[0].description, "NVIDIA Corporation GeForce GTX 1050 Ti");
  EXPECT_EQ(adapters[0].driver, "nvidia");
  EXPECT_EQ(adapters[0].vendor_id, 0x10de);
  EXPECT_EQ(adapters[0].device_id, 0x1c82);
  EXPECT_EQ(adapters[1].description, "Intel Corporation Device 9999");
}

// Each card lacks one more fact than the one before, which walks the description down its
// fallbacks: driver, then ids, then the card's own name.
TEST_F(DisplayAdapterTreeTest, FallbacksWithoutPciNames) {
  AddCard("card0", "0x10de\n", "0x1c82\n", "nvidia");  // no id list: the driver
  AddCard("card1", "0x1af4\n", "0x1050\n", nullptr);   // no driver: the ids
  AddCard("card2", nullptr, nullptr, nullptr);         // not PCI, no driver: the card
  // Nine hex digits don't fit a 16-bit id. The value must be dropped rather than truncated to
  // 6789, so the card's name is used.
  AddCard("card3", "junk", "0x123456789\n", nullptr);  // unreadable ids
  std::vector<DisplayAdapter> adapters = ReadDisplayAdapters(root_ / "drm", root_ / "missing.ids");
  ASSERT_EQ(adapters.size(), 4u);
  EXPECT_EQ(adapters[0].description, "nvidia");
  EXPECT_EQ(adapters[1].description, "1af4:1050");
  EXPECT_EQ(adapters[2].description, "card2");
  EXPECT_EQ(adapters[3].description, "card3");
  // A missing directory means no adapters; it is not an error.
  EXPECT_TRUE(ReadDisplayAdapters(root_ / "nothing-here", "").empty());
}

TEST(SystemFactsTest, AdapterKinds) {
  // Wired and wireless adapters share link type 1, so only the flag tells them apart.
  EXPECT_EQ(ClassifyNetworkAdapter(1, false), NetworkAdapterType::kEthernet);
  EXPECT_EQ(ClassifyNetworkAdapter(1, true), NetworkAdapterType::kWireless);
  EXPECT_EQ(ClassifyNetworkAdapter(772, false), NetworkAdapterType::kLoopback);
  EXPECT_EQ(ClassifyNetworkAdapter(65534, false), NetworkAdapterType::kOther);  // tun
  EXPECT_EQ(ClassifyNetworkAdapter(-1, false), NetworkAdapterType::kOther);
}

// Runs against the real host, so it checks only what should hold on any machine with a loopback
// interface.
TEST(SystemFactsTest, ThisMachinesAdapters) {
  std::vector<NetworkAdapter> adapters = GetNetworkAdapters();
  bool has_loopback = false;
  for (const NetworkAdapter& adapter : adapters) {
    EXPECT_FALSE(adapter.name.empty());
    if (adapter.type == NetworkAdapterType::kLoopback) {
      has_loopback = true;
      // A loopback interface may have no IPv4 address, for instance while it is down.
      if (!adapter.ipv4_address.empty()) {
        // rfind() with position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(adapter.ipv4_address.rfind("127.", 0), 0u) << adapter.ipv4_address;
      }
    }
    if (adapter.type == NetworkAdapterType::kEthernet ||
        adapter.type == NetworkAdapterType::kWireless) {
      // The address is kept as six raw bytes, not as printed hex text.
      EXPECT_EQ(adapter.hardware_address.size(), 6u) << adapter.name;
    }
  }
  EXPECT_TRUE(has_loopback);
}

}  // namespace
}  // namespace platform
