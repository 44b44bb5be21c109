/*
 * Compares the device found for a temporary directory with what stat() reports for it, and checks
 * the paths that must give no device.
 */
#include "platform/device_numbers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "tests/support/local_http_server.h"

namespace platform {
namespace {

TEST(DeviceNumbersTest, TheDeviceHoldingAPath) {
  qv_test::ScopedTempDir temp;
  struct stat st;
  ASSERT_EQ(stat(temp.path().c_str(), &st), 0);
  const std::optional<DeviceNumbers> device = DeviceHoldingPath(temp.path());
  ASSERT_TRUE(device);
  EXPECT_EQ(device->major, major(st.st_dev));
  EXPECT_EQ(device->minor, minor(st.st_dev));
  EXPECT_FALSE(DeviceHoldingPath(temp.path() / "missing"));
  // Only a block-device file stands for a device.
  EXPECT_FALSE(BlockDeviceNumbers(temp.path()));
  // /dev/null is a device file, but a character device and not a block device.
  EXPECT_FALSE(BlockDeviceNumbers("/dev/null"));
}

}  // namespace
}  // namespace platform
