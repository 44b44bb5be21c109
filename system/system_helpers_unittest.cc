// Machine facts the launcher shows or decides on: the primary adapter and
// the device information text, the solid-state check, the desktop shortcut.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "gtest/gtest.h"
#include "system/desktop_shortcut.h"
#include "system/device_info.h"
#include "system/storage_info.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_util.h"

namespace {

namespace fs = std::filesystem;
using platform::NetworkAdapter;
using platform::NetworkAdapterType;

// Builds an adapter from the four properties the cases vary; an empty ipv4 or mac stands for one
// that the adapter lacks.
NetworkAdapter Adapter(const std::string& name,
                       NetworkAdapterType type,
                       std::vector<uint8_t> mac,
                       const std::string& ipv4) {
  NetworkAdapter adapter;
  adapter.name = name;
  adapter.type = type;
  adapter.hardware_address = std::move(mac);
  adapter.ipv4_address = ipv4;
  return adapter;
}

// ---- Primary adapter and device information ---------------------------------------

TEST(DeviceInfoTest, PrimaryAdapterIsTheFirstEthernetOrWirelessOneWithAnAddress) {
  const std::vector<uint8_t> mac1 = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  const std::vector<uint8_t> mac2 = {0xaa, 0xbb, 0xcc, 0x0d, 0x0e, 0x0f};
  const NetworkAdapter loopback =
      Adapter("lo", NetworkAdapterType::kLoopback, {0, 0, 0, 0, 0, 0}, "127.0.0.1");
  const NetworkAdapter tunnel = Adapter("tun0", NetworkAdapterType::kOther, mac1, "10.8.0.2");
  const NetworkAdapter eth_none = Adapter("eth0", NetworkAdapterType::kEthernet, mac1, "");
  const NetworkAdapter eth_zero = Adapter("eth1", NetworkAdapterType::kEthernet, mac1, "0.0.0.0");
  const NetworkAdapter eth_up = Adapter("eth2", NetworkAdapterType::kEthernet, mac1, "192.168.1.5");
  const NetworkAdapter wifi_up =
      Adapter("wlan0", NetworkAdapterType::kWireless, mac2, "192.168.1.20");
  const NetworkAdapter no_mac = Adapter("eth3", NetworkAdapterType::kEthernet, {}, "10.0.0.1");

  struct Case {
    const char* name;
    std::vector<NetworkAdapter> adapters;
    std::optional<std::string> chosen;
  } cases[] = {
      {"wireless when the first Ethernet has no address", {loopback, eth_none, wifi_up}, "wlan0"},
      {"0.0.0.0 is no address", {eth_zero, wifi_up}, "wlan0"},
      {"the first with an address wins", {eth_up, wifi_up}, "eth2"},
      {"first considered when none has an address", {loopback, eth_none, eth_zero}, "eth0"},
      {"loopback, tunnels and adapters without hardware address never count",
       {loopback, tunnel, no_mac},
       std::nullopt},
      {"no adapters", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<NetworkAdapter> chosen = FindPrimaryAdapter(c.adapters);
    // Comparing optional names lets one check cover both a chosen adapter and none, without
    // reading the name of an empty result.
    EXPECT_EQ(chosen ? std::optional<std::string>(chosen->name) : std::nullopt, c.chosen) << c.name;
  }
}

TEST(DeviceInfoTest, TextIsAddressSlashPublicIpSlashThree) {
  const NetworkAdapter wifi = Adapter("wlan0", NetworkAdapterType::kWireless,
                                      {0xaa, 0xbb, 0xcc, 0x0d, 0x0e, 0x0f}, "192.168.1.20");
  const NetworkAdapter short_mac =
      Adapter("x", NetworkAdapterType::kEthernet, {1, 2, 3}, "10.0.0.1");
  EXPECT_EQ(FormatDeviceInfo(wifi, u"203.0.113.7"), u"AA:BB:CC:0D:0E:0F/203.0.113.7/3");
  // An empty part keeps its slash, so the fields stay at their positions; a short hardware address
  // and a missing adapter both leave the first one empty.
  EXPECT_EQ(FormatDeviceInfo(wifi, u""), u"AA:BB:CC:0D:0E:0F//3");
  EXPECT_EQ(FormatDeviceInfo(short_mac, u"203.0.113.7"), u"/203.0.113.7/3");
  EXPECT_EQ(FormatDeviceInfo(std::nullopt, u""), u"//3");
}

// ---- Solid-state check ----------------------------------------------------------------

TEST(StorageInfoTest, RotationalFlagOfTheDiskBehindADevice) {
  // Imitates the sysfs layout: devices holds the disks' folders, and dev/block holds links named
  // major:minor that lead to them.
  qv_test::ScopedTempDir sys;
  const fs::path devices = sys.path() / "devices";
  const fs::path block = sys.path() / "dev" / "block";
  fs::create_directories(block);
  // With a null flag the disk gets its queue folder but no rotational file.
  auto disk = [&](const std::string& name, const char* rotational) {
    fs::create_directories(devices / name / "queue");
    if (rotational)
      qv_test::WriteTestFile(devices / name / "queue" / "rotational", rotational);
  };
  disk("nvme0n1", "0\n");
  disk("sda", "1\n");
  disk("vda", nullptr);
  // The partition folders lie inside their disk's folder and have no queue of their own, so the
  // true expected for 259:2 can only come from the parent.
  qv_test::WriteTestFile(devices / "nvme0n1" / "nvme0n1p2" / "partition", "2\n");
  qv_test::WriteTestFile(devices / "sda" / "sda1" / "partition", "1\n");
  // Relative targets count from the link's own folder: two steps up from dev/block is the
  // temporary root, then down into devices.
  fs::create_directory_symlink("../../devices/nvme0n1", block / "259:0");
  fs::create_directory_symlink("../../devices/nvme0n1/nvme0n1p2", block / "259:2");
  fs::create_directory_symlink("../../devices/sda/sda1", block / "8:1");
  fs::create_directory_symlink("../../devices/vda", block / "254:0");

  struct Case {
    unsigned major, minor;
    bool solid_state;
  } cases[] = {
      {259, 0, true},   // whole solid-state disk
      {259, 2, true},   // its partition answers for the disk
      {8, 1, false},    // partition of a rotating disk
      {254, 0, false},  // no rotational flag at all
      {7, 3, false},    // unknown device
  };
  // 259:2 resolves to nvme0n1p2, whose partition file sends the check to nvme0n1, where the
  // trimmed flag is 0. For 254:0 the flag reads as empty, and for 7:3 the link cannot be resolved;
  // both give false.
  for (const Case& c : cases) {
    EXPECT_EQ(IsNonRotationalBlockDevice(block, c.major, c.minor), c.solid_state)
        << c.major << ":" << c.minor;
  }
}

TEST(StorageInfoTest, MountSourceIsFoundByDeviceNumber) {
  // The valid lines carry one, one, two and no optional fields before the dash. The broken line
  // has only two words, so reading its device number fails; it stands before 0:35 to show that the
  // search goes on after it.
  const char kMountinfo[] =
      "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
      "36 22 0:33 / /home rw,relatime shared:7 - btrfs /dev/sda3 rw,subvol=/home\n"
      "37 22 0:34 / /mnt/x rw shared:8 master:2 - btrfs /dev/sdb1 rw\n"
      "broken line\n"
      "38 22 0:35 / /run rw - tmpfs tmpfs rw\n";
  EXPECT_EQ(MountSourceForDevice(kMountinfo, 0, 33), "/dev/sda3");
  EXPECT_EQ(MountSourceForDevice(kMountinfo, 0, 34), "/dev/sdb1");  // optional fields skipped
  EXPECT_EQ(MountSourceForDevice(kMountinfo, 0, 35), "tmpfs");      // not a device: caller refuses
  EXPECT_EQ(MountSourceForDevice(kMountinfo, 0, 99), "");
  EXPECT_EQ(MountSourceForDevice("", 0, 33), "");
}

// The empty path is refused at once; the other climbs to an existing folder under /proc before its
// device is looked up.
TEST(StorageInfoTest, PathsThatNameNoDiskAreNotSolidState) {
  EXPECT_FALSE(IsLowSeekPenaltyDisk(""));
  // /proc is a memory file system: no disk behind it.
  EXPECT_FALSE(IsLowSeekPenaltyDisk("/proc/self/does/not/exist"));
}

// ---- Desktop shortcut -----------------------------------------------------------------

TEST(DesktopShortcutTest, DesktopFolderFromUserDirs) {
  const fs::path home = "/home/player";
  // Only a quoted value that is absolute or starts with the whole variable $HOME gives a folder;
  // $HOMEX is another name and yields an empty path. Backslash escapes inside the quotes are
  // undone.
  struct Case {
    const char* text;
    fs::path desktop;
  } cases[] = {
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", home / "Desktop"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/dl\"\nXDG_DESKTOP_DIR=\"$HOME/桌面\"\n", home / "桌面"},
      {"XDG_DESKTOP_DIR=\"/data/desk top\"\n", "/data/desk top"},
      {"XDG_DESKTOP_DIR=\"$HOME/My\\\"Desk\"\n", home / "My\"Desk"},
      {"XDG_DESKTOP_DIR=\"$HOME\"\n", home},
      {"XDG_DESKTOP_DIR=\"$HOMEX/Desktop\"\n", ""},
      {"XDG_DESKTOP_DIR=\"relative/Desktop\"\n", ""},
      {"XDG_DESKTOP_DIR=$HOME/Desktop\n", ""},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseUserDirsDesktop(c.text, home), c.desktop) << c.text;
}

// Exec is escaped twice: quoting puts a backslash before a dollar sign, backtick, quote or
// backslash, and the string value then doubles the backslashes. A single backslash in the path
// thus becomes four, a dollar sign gets two in front, and % becomes %%. Icon has only the second
// step: its backslash is doubled and % stays.
TEST(DesktopShortcutTest, ExecLineQuotesThePathAndRefusesLineBreaks) {
  const std::string icon = "/g/icons/hicolor/256x256/apps/ardune3-launcher.png";
  struct Case {
    std::string target;
    std::string icon;
    std::string lines;  // Exec and Icon lines; empty: no entry
  } cases[] = {
      {"/games/Ardune/launcher", "", "Exec=\"/games/Ardune/launcher\"\n"},
      {"/games/My Game/launcher", "", "Exec=\"/games/My Game/launcher\"\n"},
      {"/g/$HOME`x`/100%/a\"b\\c", "",
       "Exec=\"/g/\\\\$HOME\\\\`x\\\\`/100%%/a\\\\\"b\\\\\\\\c\"\n"},
      {"/g/evil\nExec=rm -rf ~", "", ""},
      {"/g/tab\there", "", ""},
      {std::string("/g/\xff\xfe"), "", ""},
      {"", "", ""},
      // The launcher's icon, as a plain string value.
      {"/g/launcher", icon, "Exec=\"/g/launcher\"\nIcon=" + icon + "\n"},
      {"/g/launcher", "/g/a\\b 100%.png", "Exec=\"/g/launcher\"\nIcon=/g/a\\\\b 100%.png\n"},
      // An icon path that cannot go into the entry is left out, the entry stays.
      {"/g/launcher", "/g/x\nExec=evil", "Exec=\"/g/launcher\"\n"},
      {"", icon, ""},
  };
  for (const Case& c : cases) {
    std::string text = DesktopEntryText(c.target, c.icon);
    // A refused target must give no text at all, not an entry without its Exec line.
    if (c.lines.empty()) {
      EXPECT_EQ(text, "") << c.target;
      continue;
    }
    EXPECT_EQ(text, "[Desktop Entry]\nType=Application\nName=Ardune-Sunfold\n" + c.lines +
                        "Terminal=false\n")
        << c.target;
  }
}

TEST(DesktopShortcutTest, WritesAnExecutableEntryAndReplacesTheOldOne) {
  qv_test::ScopedTempDir home;
  // Both variables point into the temporary folder, so the shortcut goes to its desktop and not to
  // the user's.
  qv_test::ScopedEnv home_env("HOME", home.path().string());
  qv_test::ScopedEnv config_env("XDG_CONFIG_HOME", (home.path() / "config").string());
  qv_test::WriteTestFile(home.path() / "config" / "user-dirs.dirs",
                         "XDG_DESKTOP_DIR=\"$HOME/桌面\"\n");
  const fs::path entry = home.path() / "桌面" / kDesktopShortcutFileName;

  CreateDesktopShortcut("/games/launcher");
  EXPECT_FALSE(fs::exists(entry)) << "created a desktop folder that was not there";

  fs::create_directories(home.path() / "桌面");
  qv_test::WriteTestFile(home.path() / "elsewhere.txt", "keep");
  // The old entry is a link, so a plain write would change elsewhere.txt instead of replacing the
  // entry.
  fs::create_symlink(home.path() / "elsewhere.txt", entry);
  CreateDesktopShortcut("/games/launcher");
  // The second call meets the file left by the first and must replace it too.
  CreateDesktopShortcut("/games/qv_tech/launch.exe");

  EXPECT_EQ(qv_test::ReadTestFile(entry), DesktopEntryText("/games/qv_tech/launch.exe"));
  EXPECT_FALSE(fs::is_symlink(entry));
  EXPECT_EQ(qv_test::ReadTestFile(home.path() / "elsewhere.txt"), "keep") << "wrote through a link";
  struct stat info;
  ASSERT_EQ(stat(entry.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  // elsewhere.txt lies outside this folder, so the entry is the only file expected.
  size_t files = 0;
  for ([[maybe_unused]] const auto& file : fs::directory_iterator(home.path() / "桌面"))
    ++files;
  EXPECT_EQ(files, 1u) << "a part file was left behind";
}

}  // namespace
