#include "site/auth.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "base/command_runner.h"
#include "support/install_folder.h"
#include "support/site_world.h"

namespace qx::test {
namespace {

const char kOnBlock[] =
    "AuthName \"quorix runner authentication required\"\r\nAuthType Basic\r\n"
    "AuthUserFile \"";

class AuthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform.handler = [this](const ProcessRequest& r) { return world.Handle(r); };
    Layout("quorix");
  }
  void Layout(const std::string& id) {
    folder.LayOut(rt, id);
    for (const char* d : {"apache/auth", "adminer", "htdocs", "quorix/www", "quorixpro/www",
                          "tavoline/www", "pomerel/www"})
      folder.MakeDir(d);
    for (const char* t : {"adminer", "htdocs", "default", "pro", "quorix", "tavoline", "pomerel"})
      PutFile(rt.records().apache.AccessFileDir + t + ".qxaccess",
              std::string("# ") + t + "\n%AUTH_CONFIG%\n");
    rt.records().userConfig.ApacheAuthAccount = "quorix";
    rt.records().userConfig.ApacheAuthPassword = "s3cret_pw";
  }
  std::string AuthFile() { return GetFile(rt.records().apache.AuthFile); }

  InstallFolder folder;
  FakePlatform platform;
  FakeUi ui;
  Runtime rt{platform, ui};
  SiteWorld world{rt};
};

TEST_F(AuthTest, RandomPasswordLengthAndAlphabet) {
  const std::string alphabet = kPasswordAlphabet;
  ASSERT_EQ(alphabet.size(), 62u);
  for (auto [length, expected] : {std::pair{-5, 0}, {-1, 0}, {0, 1}, {10, 11}, {200, 201}}) {
    const std::string p = RandomPassword(rt, length);
    EXPECT_EQ(p.size(), static_cast<size_t>(expected)) << "length " << length;
    EXPECT_EQ(p.find_first_not_of(alphabet), std::string::npos) << p;
  }
  std::set<char> seen;
  for (int i = 0; i < 100; ++i)
    for (char c : RandomPassword(rt, 10)) seen.insert(c);
  EXPECT_EQ(seen.size(), 62u);  // every character can occur
}

TEST_F(AuthTest, RandomPasswordDropsBytesThatWouldBiasTheDraw) {
  // 248..255 would map onto the first eight characters a second time.
  platform.nextRandom = 248;
  EXPECT_EQ(RandomPassword(rt, 2), "123");
}

TEST_F(AuthTest, AuthOnWritesOneEntryAndGuardsEveryAccessFile) {
  rt.DebugMode = 2;
  rt.records().userConfig.EnableApacheAuth = true;
  ApplyApacheAuth(rt);
  ApplyApacheAuth(rt);  // the file is rebuilt, never added to

  EXPECT_EQ(AuthFile(), "quorix:{FAKE}s3cret_pw\n");
  ASSERT_EQ(world.htpasswdArgs.size(), 2u);
  const ProcessRequest& req = platform.commands.back();
  EXPECT_TRUE(req.wait);  // the exit code is read
  EXPECT_EQ(req.commandLine.find("s3cret_pw"), std::string::npos);
  EXPECT_EQ(world.htpasswdArgs.back()[1], "-i");
  EXPECT_EQ(world.htpasswdStdin.back(), "s3cret_pw");
  EXPECT_EQ(platform.console.find("s3cret_pw"), std::string::npos);
  EXPECT_FALSE(FileExists(rt.records().apache.AuthFile + ".qxnew"));

  for (const std::string& dest : {rt.records().apache.AdminerDir, rt.records().apache.HtdocsDir,
                                  rt.records().product.ProductDir + "www/"}) {
    const std::string text = GetFile(dest + ".qxaccess");
    EXPECT_NE(text.find(kOnBlock), std::string::npos) << dest;
    EXPECT_NE(text.find("Require valid-user\r\n"), std::string::npos) << dest;
  }
  EXPECT_EQ(ui.authRefreshes, 2);
}

TEST_F(AuthTest, AuthOffEmptiesThePasswordFileWithoutHtpasswd) {
  PutFile(rt.records().apache.AuthFile, "quorix:old-entry\n");
  rt.records().userConfig.EnableApacheAuth = false;
  ApplyApacheAuth(rt);
  EXPECT_EQ(AuthFile(), "");
  EXPECT_TRUE(world.htpasswdArgs.empty());
  EXPECT_EQ(GetFile(rt.records().apache.HtdocsDir + ".qxaccess"),
            "# htdocs\r\nRequire all granted\r\n");
  EXPECT_EQ(ui.authRefreshes, 1);
}

// Which templates each layout reads, and where their access files go.
TEST_F(AuthTest, AccessFilesFollowTheLayout) {
  struct Case {
    std::string id, proDir;
    std::vector<std::pair<std::string, std::string>> files;  // template, destination folder
  } cases[] = {
      {"quorix", "", {{"adminer", "adminer/"}, {"htdocs", "htdocs/"}, {"default", "quorix/www/"}}},
      {"quorix",
       "quorixpro/",
       {{"adminer", "adminer/"},
        {"htdocs", "htdocs/"},
        {"default", "quorix/www/"},
        {"pro", "quorixpro/www/"}}},
      {"all",
       "",
       {{"adminer", "adminer/"},
        {"htdocs", "htdocs/"},
        {"quorix", "quorix/www/"},
        {"tavoline", "tavoline/www/"},
        {"pomerel", "pomerel/www/"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id + " " + c.proDir);
    std::filesystem::remove_all(folder.Location());
    Layout(c.id);
    rt.records().product.ProDir = c.proDir.empty() ? "" : folder.Location() + c.proDir;
    rt.records().userConfig.EnableApacheAuth = false;
    rt.DebugMode = 1;
    platform.console.clear();
    rt.consoleOpen = false;
    ApplyApacheAuth(rt);

    size_t at = 0;
    for (const auto& [tmpl, dest] : c.files) {
      EXPECT_EQ(GetFile(folder.Location() + dest + ".qxaccess"),
                "# " + tmpl + "\r\nRequire all granted\r\n");
      at = platform.console.find("src: " + rt.records().apache.AccessFileDir + tmpl + ".qxaccess",
                                 at);
      EXPECT_NE(at, std::string::npos) << tmpl << " out of order";
    }
    size_t written = 0;
    for (size_t p = platform.console.find("saved! |<"); p != std::string::npos;
         p = platform.console.find("saved! |<", p + 1))
      ++written;
    EXPECT_EQ(written, c.files.size());
  }
}

// A failure to build the password file leaves it empty (nobody gets in with a
// stale entry) and says why on the panel; the access files still follow.
TEST_F(AuthTest, FailureLeavesAnEmptyPasswordFileAndSaysWhy) {
  struct Case {
    std::string what, account, password;
    int exitCode;
    std::string error, panelHas;
    bool htpasswdRuns;
  } cases[] = {
      {"htpasswd refuses", "quorix", "pw", 5, "htpasswd: input too long\n", "input too long", true},
      {"exit code without text", "quorix", "pw", 3, "", "exit code 3", true},
      {"colon in the account", "a:b", "pw", 0, "", "冒号", false},
      {"line break in the password", "quorix", "pw\nx", 0, "", "控制字符", false},
      {"line break in the account", "a\nb", "pw", 0, "", "控制字符", false},
      // The rules the dialog keeps hold for a pair from the settings file too.
      {"no password", "quorix", "", 0, "", "不能为空", false},
      {"a password too long", "quorix", std::string(256, 'x'), 0, "", "密码不能超过 255", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PutFile(rt.records().apache.AuthFile, "quorix:stale\n");
    world.htpasswdArgs.clear();
    ui.panel.clear();
    world.htpasswdExit = c.exitCode;
    world.htpasswdError = c.error;
    rt.records().userConfig.EnableApacheAuth = true;
    rt.records().userConfig.ApacheAuthAccount = c.account;
    rt.records().userConfig.ApacheAuthPassword = c.password;
    ApplyApacheAuth(rt);
    EXPECT_EQ(AuthFile(), "");
    EXPECT_FALSE(FileExists(rt.records().apache.AuthFile + ".qxnew"));
    EXPECT_EQ(world.htpasswdArgs.size(), c.htpasswdRuns ? 1u : 0u);
    EXPECT_NE(ui.panel.find("生成访问密码文件失败"), std::string::npos) << ui.panel;
    EXPECT_NE(ui.panel.find(c.panelHas), std::string::npos) << ui.panel;
    EXPECT_NE(GetFile(rt.records().apache.HtdocsDir + ".qxaccess").find("Require valid-user"),
              std::string::npos);
  }
}

TEST_F(AuthTest, AwkwardAccountsAndPasswordsArriveWhole) {
  const std::pair<std::string, std::string> cases[] = {
      {"my user", "pass word"},     {"a\"b", "p\"q\\"}, {"back\\slash\\", "\\\\\""},
      {"管理员", "密码ü€"},         {"-c", "-b"},       {"x;y&z|w", "$(rm -rf /);`id`"},
      {"u", std::string(250, 'x')},
  };
  rt.records().userConfig.EnableApacheAuth = true;
  for (const auto& [account, password] : cases) {
    rt.records().userConfig.ApacheAuthAccount = account;
    rt.records().userConfig.ApacheAuthPassword = password;
    ApplyApacheAuth(rt);
    const auto& argv = world.htpasswdArgs.back();
    ASSERT_EQ(argv.size(), 4u) << account;
    EXPECT_EQ(argv[2], rt.records().apache.AuthFile + ".qxnew");
    EXPECT_EQ(argv[3], account);
    EXPECT_EQ(world.htpasswdStdin.back(), password);
    EXPECT_EQ(platform.commands.back().commandLine.find(password), std::string::npos);
    EXPECT_EQ(AuthFile(), account + ":{FAKE}" + password + "\n");
  }
}

TEST_F(AuthTest, StartFailureOfHtpasswdTravelsUpWithTheFileEmptied) {
  PutFile(rt.records().apache.AuthFile, "quorix:stale\n");
  rt.records().userConfig.EnableApacheAuth = true;
  platform.handler = [](const ProcessRequest&) -> ProcessResult {
    throw ProcessStartError("no such file", 2);
  };
  EXPECT_THROW(ApplyApacheAuth(rt), CommandStartError);
  EXPECT_EQ(AuthFile(), "");
  EXPECT_FALSE(FileExists(rt.records().apache.AuthFile + ".qxnew"));
  EXPECT_EQ(ui.authRefreshes, 0);
}

// The new entries land in the live file itself: its mode, its owner and a
// link to it survive, as with every other file the program writes.
TEST_F(AuthTest, ThePasswordFileKeepsItsModeOwnerAndLink) {
  struct Case {
    std::string what;
    mode_t mode;
    bool link;
  } cases[] = {
      {"owner only", 0600, false},
      {"group readable", 0640, false},
      {"a link to a file elsewhere", 0600, true},
  };
  rt.records().userConfig.EnableApacheAuth = true;
  const std::string shared = folder.Location() + "shared/htpasswd";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(rt.records().apache.AuthFile);
    std::filesystem::remove(shared);
    const std::string real = c.link ? shared : rt.records().apache.AuthFile;
    PutFile(real, "quorix:old-entry\n");
    ASSERT_EQ(::chmod(real.c_str(), c.mode), 0);
    // Root can hand the file to someone else; the replacement must follow.
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
      ASSERT_EQ(::chown(real.c_str(), 4242, 4343), 0);
    }
    if (c.link) std::filesystem::create_symlink(real, rt.records().apache.AuthFile);

    ApplyApacheAuth(rt);
    EXPECT_EQ(GetFile(real), "quorix:{FAKE}s3cret_pw\n");
    EXPECT_EQ(std::filesystem::is_symlink(rt.records().apache.AuthFile), c.link);
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    if (asRoot) {
      EXPECT_EQ(st.st_uid, 4242u);
      EXPECT_EQ(st.st_gid, 4343u);
    }
  }
}

// A leftover of an interrupted run neither blocks the change nor gets in.
TEST_F(AuthTest, AStaleStagingFileDoesNotBlockTheChange) {
  const std::string stale = rt.records().apache.AuthFile + ".qxnew";
  struct Case {
    std::string what;
    bool folder;
  } cases[] = {{"read-only file", false}, {"folder that cannot be removed", true}};
  rt.records().userConfig.EnableApacheAuth = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PutFile(rt.records().apache.AuthFile, "quorix:old-entry\n");
    if (c.folder) {
      PutFile(stale + "/inside", "x");
    } else {
      PutFile(stale, "intruder:stale-entry\n");
      ASSERT_EQ(::chmod(stale.c_str(), 0444), 0);
    }
    ui.panel.clear();
    ApplyApacheAuth(rt);
    EXPECT_EQ(AuthFile(), "quorix:{FAKE}s3cret_pw\n");
    EXPECT_EQ(ui.panel, "");
    EXPECT_EQ(ui.authRefreshes, 1);
    ui.authRefreshes = 0;
    // Nothing else is left beside the password file.
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(folder.Location() + "apache/auth"))
      left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    const std::vector<std::string> expected =
        c.folder ? std::vector<std::string>{".htaccess", ".htaccess.qxnew"}
                 : std::vector<std::string>{".htaccess"};
    EXPECT_EQ(left, expected);
    std::filesystem::remove_all(stale);
  }
}

// A password file nobody may write is refused, never replaced behind its
// owner's back, and the error says which file it is.
TEST_F(AuthTest, AReadOnlyPasswordFileIsAnErrorThatNamesIt) {
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "authentication on" : "authentication off");
    PutFile(rt.records().apache.AuthFile, "quorix:old-entry\n");
    ASSERT_EQ(::chmod(rt.records().apache.AuthFile.c_str(), 0444), 0);
    rt.records().userConfig.EnableApacheAuth = on;
    try {
      ApplyApacheAuth(rt);
      ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
      EXPECT_NE(std::string(e.what()).find(rt.records().apache.AuthFile), std::string::npos)
          << e.what();
    }
    EXPECT_EQ(AuthFile(), "quorix:old-entry\n");
    EXPECT_FALSE(FileExists(rt.records().apache.AuthFile + ".qxnew"));
    EXPECT_EQ(ui.authRefreshes, 0);
    ASSERT_EQ(::chmod(rt.records().apache.AuthFile.c_str(), 0644), 0);
  }
}

TEST_F(AuthTest, MissingTemplateOrFolderStopsBeforeTheRefresh) {
  std::filesystem::remove(rt.records().apache.AccessFileDir + "default.qxaccess");
  EXPECT_THROW(ApplyApacheAuth(rt), FileError);
  EXPECT_TRUE(FileExists(rt.records().apache.HtdocsDir + ".qxaccess"));  // written before it
  EXPECT_EQ(ui.authRefreshes, 0);

  std::filesystem::remove_all(folder.Location() + "apache/auth");
  EXPECT_THROW(ApplyApacheAuth(rt), FileError);
}

}  // namespace
}  // namespace qx::test
