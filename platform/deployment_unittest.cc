/*
 * Lays a small override text over the compiled-in values, then checks that an unreadable override
 * file ends the process.
 */
#include "platform/deployment.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(DeploymentTest, OverrideReplacesOnlyTheKeysItNames) {
  Deployment values = CompiledInDeployment();
  EXPECT_FALSE(values.patch_host.empty());
  EXPECT_EQ("9e54e040ab336726b661538274b9d735", values.crash_appkey);
  const std::string compiled_update_host = values.update_host;
  // patch_host under [other] must not count, while [Deployment] and PATCH_HOST match despite their
  // case.
  ApplyDeploymentText(
      "[other]\npatch_host=wrong\n[Deployment]\nPATCH_HOST = 127.0.0.1:9999\nunknown=1\n"
      "ca_file=/tmp/ca.pem\n",
      &values);
  EXPECT_EQ("127.0.0.1:9999", values.patch_host);
  EXPECT_EQ("/tmp/ca.pem", values.ca_file);
  EXPECT_EQ(compiled_update_host, values.update_host);
}

TEST(DeploymentDeathTest, UnreadableOverrideFileIsAClearStartupError) {
  // The block runs in a child process, so the variable set there does not reach other tests.
  EXPECT_DEATH(
      {
        setenv("QV_DEPLOYMENT_FILE", "/nonexistent/deploy.ini", 1);
        GetDeployment();
      },
      "cannot read the deployment file named by QV_DEPLOYMENT_FILE: /nonexistent/deploy.ini");
}

}  // namespace
}  // namespace platform
