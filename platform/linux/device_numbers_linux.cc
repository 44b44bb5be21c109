/*
 * Finds the major and minor device numbers behind a path with one stat call, which follows
 * symbolic links.
 */
#include "platform/device_numbers.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace platform {

std::optional<DeviceNumbers> DeviceHoldingPath(const std::filesystem::path& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0)
    return std::nullopt;
  return DeviceNumbers{major(info.st_dev), minor(info.st_dev)};
}

std::optional<DeviceNumbers> BlockDeviceNumbers(const std::filesystem::path& device_file) {
  struct stat info;
  if (::stat(device_file.c_str(), &info) != 0 || !S_ISBLK(info.st_mode))
    return std::nullopt;
  // st_rdev is the device this node stands for; st_dev would be the file system holding the node.
  return DeviceNumbers{major(info.st_rdev), minor(info.st_rdev)};
}

}  // namespace platform
