/*
 * Decides whether the disk behind a path has no seek penalty and answers false whenever a step
 * fails. IsLowSeekPenaltyDisk climbs to an existing folder, takes its device number and looks that
 * up in sysfs. When sysfs has no such entry, the mount table gives the name of the real block
 * device, whose number is tried instead. No state is kept between calls.
 */
#include "system/storage_info.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "base/strings/string_util.h"
#include "platform/device_numbers.h"

namespace {

namespace fs = std::filesystem;

// sysfs attribute files hold a line; mountinfo of a busy machine a few
// hundred kB at most.
constexpr std::streamsize kMaxSmallFileBytes = 64;
constexpr std::streamsize kMaxMountinfoBytes = 4 << 20;

// Reads up to limit bytes without asking for a size first, since files in /proc report 0. A
// shorter file ends the read early, and gcount then cuts the buffer to what arrived.
std::string ReadFilePrefix(const fs::path& path, std::streamsize limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return {};
  std::string text(static_cast<size_t>(limit), '\0');
  in.read(text.data(), limit);
  text.resize(static_cast<size_t>(in.gcount()));
  return text;
}

std::string DeviceName(unsigned major, unsigned minor) {
  return std::to_string(major) + ":" + std::to_string(minor);
}

}  // namespace

bool IsNonRotationalBlockDevice(const fs::path& sys_dev_block, unsigned major, unsigned minor) {
  std::error_code error;
  fs::path device = fs::canonical(sys_dev_block / DeviceName(major, minor), error);
  if (error)
    return false;
  // The link is resolved by now, so for 259:2 the parent of nvme0n1/nvme0n1p2 is the disk's
  // folder, which holds queue.
  if (fs::exists(device / "partition", error))
    device = device.parent_path();
  std::string value(
      base::TrimString(ReadFilePrefix(device / "queue" / "rotational", kMaxSmallFileBytes)));
  // A missing or unreadable flag gives an empty text and so counts as rotating.
  return value == "0";
}

std::string MountSourceForDevice(std::string_view mountinfo, unsigned major, unsigned minor) {
  const std::string wanted = DeviceName(major, minor);
  std::istringstream lines{std::string(mountinfo)};
  std::string line;
  while (std::getline(lines, line)) {
    // "36 35 0:33 / /home rw,relatime shared:1 - btrfs /dev/nvme0n1p2 rw"
    std::istringstream fields(line);
    std::string id, parent, device;
    if (!(fields >> id >> parent >> device) || device != wanted)
      continue;
    std::string field;
    while (fields >> field && field != "-") {
    }
    std::string type, source;
    if (field == "-" && fields >> type >> source)
      return source;
  }
  return {};
}

bool IsLowSeekPenaltyDisk(const fs::path& path) {
  if (path.empty())
    return false;
  std::error_code error;
  // Made absolute so the climb below ends at the root.
  fs::path probe = fs::absolute(path, error);
  if (error)
    return false;
  // The game directory may not exist before the first download.
  while (!fs::exists(probe, error) && probe.has_relative_path())
    probe = probe.parent_path();
  const std::optional<platform::DeviceNumbers> holder = platform::DeviceHoldingPath(probe);
  if (!holder)
    return false;

  const fs::path sys_dev_block = "/sys/dev/block";
  unsigned major_number = holder->major;
  unsigned minor_number = holder->minor;
  if (fs::exists(sys_dev_block / DeviceName(major_number, minor_number), error))
    return IsNonRotationalBlockDevice(sys_dev_block, major_number, minor_number);

  std::string source = MountSourceForDevice(
      ReadFilePrefix("/proc/self/mountinfo", kMaxMountinfoBytes), major_number, minor_number);
  // Refuses sources such as tmpfs that name no device node.
  if (source.rfind("/dev/", 0) != 0)
    return false;
  const std::optional<platform::DeviceNumbers> device = platform::BlockDeviceNumbers(source);
  if (!device)
    return false;
  return IsNonRotationalBlockDevice(sys_dev_block, device->major, device->minor);
}
