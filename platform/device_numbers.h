// Which device holds a file: the numbers the system gives its disks and
// partitions, to find the disk's own facts (is it solid-state?).
#ifndef PLATFORM_DEVICE_NUMBERS_H_
#define PLATFORM_DEVICE_NUMBERS_H_

#include <filesystem>
#include <optional>

namespace platform {

struct DeviceNumbers {
  unsigned major = 0;
  unsigned minor = 0;
};

// The device of the file system that holds `path` (which must exist).
std::optional<DeviceNumbers> DeviceHoldingPath(const std::filesystem::path& path);

// The device a block-device file (as "/dev/nvme0n1p2") stands for; empty
// when `device_file` is missing or not a block device.
std::optional<DeviceNumbers> BlockDeviceNumbers(const std::filesystem::path& device_file);

}  // namespace platform

#endif  // PLATFORM_DEVICE_NUMBERS_H_
