// Whether the disk behind a path is solid-state. The launcher chooses the
// default download method from it: the content-network method writes many
// files at once, which only a disk without seek penalty takes well.
//
// On Linux the block device behind the path reports it in sysfs:
// queue/rotational is 0 for solid-state disks. Reads a few small files;
// any thread.
#ifndef SYSTEM_STORAGE_INFO_H_
#define SYSTEM_STORAGE_INFO_H_

#include <filesystem>
#include <string>
#include <string_view>

// True when the disk that holds `path` (or, while `path` does not exist yet,
// its nearest existing parent) reports no seek penalty. False for an empty
// path and whenever the disk cannot be told (network and memory file
// systems, containers).
bool IsLowSeekPenaltyDisk(const std::filesystem::path& path);

// The parts, with the system's folders as arguments for tests:
// whether the block device major:minor under `sys_dev_block` (normally
// /sys/dev/block) reports queue/rotational 0; a partition answers for its
// disk.
bool IsNonRotationalBlockDevice(const std::filesystem::path& sys_dev_block,
                                unsigned major,
                                unsigned minor);
// The mount source ("/dev/nvme0n1p2") of the file system whose device
// number is major:minor, from a /proc/self/mountinfo text; empty when none.
// File systems such as btrfs report an anonymous device number that sysfs
// does not know; their source names the real block device.
std::string MountSourceForDevice(std::string_view mountinfo, unsigned major, unsigned minor);

#endif  // SYSTEM_STORAGE_INFO_H_
