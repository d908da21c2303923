#include "flows/stale_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fakes/fake_ui.h"
#include "platform/files.h"
#include "site/auth.h"
#include "support/install_folder.h"
#include "support/site_world.h"

namespace qx::test {
namespace {

class StaleFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.LayOut(rt);
    dir.MakeFolders(rt);
    platform.handler = [this](const ProcessRequest& r) { return world.Handle(r); };
  }

  InstallFolder dir;
  FakePlatform platform;
  FakeUi ui;
  Runtime rt{platform, ui};
  SiteWorld world{rt};
};

// Only the password file's own staging copies go, and only beside it: a name
// that merely resembles one is somebody else's.
TEST_F(StaleFilesTest, ThePasswordFilesStagingCopiesAreSweptAndNothingLikeThem) {
  const std::string auth = rt.records().apache.AuthFile;
  const std::string authName = std::filesystem::path(auth).filename().string();
  const std::string elsewhere = rt.records().apache.HtdocsDir;
  struct Case {
    std::string path;
    bool swept;
  } cases[] = {
      {auth + ".qxnew", true},
      {auth + ".qxnew-a1B2c3D4", true},
      {auth + ".qxnew-00000000", true},
      {auth + ".qxnew-a1B2c3D", false},    // one character short
      {auth + ".qxnew-a1B2c3D4e", false},  // one too many
      {auth + ".qxnew-a1B2c3_4", false},   // not from the password alphabet
      {auth + ".qxnew-", false},
      {auth + ".qxnewer", false},
      {dir / "apache/auth/users.qxnew-a1B2c3D4", false},  // another file's
      {elsewhere + authName + ".qxnew-a1B2c3D4", false},  // not where they are made
      {elsewhere + authName + ".qxnew", false},
      {auth, false},
  };
  for (const auto& c : cases) PutFile(c.path, "x");
  RemoveStaleFiles(rt);
  for (const auto& c : cases) EXPECT_EQ(FileExists(c.path), !c.swept) << c.path;
  EXPECT_EQ(ui.panel, "");
}

// The sweep knows the very names the writer makes: a copy under the fresh
// name (taken when the fixed one is blocked) that a killed run left is found.
TEST_F(StaleFilesTest, AFreshlyNamedStagingCopyOfAKilledRunIsSwept) {
  const std::string blocked = rt.records().apache.AuthFile + ".qxnew";
  PutFile(blocked + "/inside", "x");  // a folder: no file of that name can be made
  rt.records().userConfig.EnableApacheAuth = true;
  rt.records().userConfig.ApacheAuthAccount = "quorix";
  rt.records().userConfig.ApacheAuthPassword = "s3cret_pw";
  for (const char* t : {"adminer", "htdocs", "default", "pro", "quorix", "tavoline", "pomerel"})
    PutFile(rt.records().apache.AccessFileDir + t + ".qxaccess", "%AUTH_CONFIG%\n");
  ApplyApacheAuth(rt);
  ASSERT_FALSE(world.htpasswdArgs.empty());
  const std::string staging = world.htpasswdArgs.back()[2];
  ASSERT_EQ(staging.rfind(blocked + "-", 0), 0u) << staging;

  PutFile(staging, "quorix:{FAKE}s3cret_pw\n");  // as the killed run left it
  RemoveStaleFiles(rt);
  EXPECT_FALSE(FileExists(staging));
  EXPECT_TRUE(FileExists(rt.records().apache.AuthFile));
  EXPECT_TRUE(DirExists(blocked));  // a folder is not a file of ours
}

}  // namespace
}  // namespace qx::test
