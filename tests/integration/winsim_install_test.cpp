// make_install.py lays out installations the control panel accepts, and the
// Linux templates it selects are configurations Debian's servers accept.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "config/layout.h"
#include "config/user_settings.h"
#include "site/templates.h"
#include "winsim_fixture.h"

namespace qx::test {
namespace {

// Uses lstat, because stat would follow a symbolic link and report its target as a regular file.
// Only the owner's execute bit counts.
bool IsRegularExecutable(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

class WinsimInstall : public WinsimTest {
 protected:
  // Runs the script once more, besides the run SetUp has already made. The first element of extra
  // is the target folder, followed by switches.
  ToolRun MakeInstall(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"python3", WinsimDir() + "/make_install.py"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunTool(args);
  }
};

TEST_F(WinsimInstall, RefusesFolderNamesTheProgramWouldReject) {
  // Each name breaks the rule in one way: a hyphen, a dot, a space, or characters outside ASCII.
  for (const char* name : {"qx-demo", "qx.1", "qx demo", "演示"}) {
    SCOPED_TRACE(name);
    ToolRun r = MakeInstall({root + "other/" + name});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("letters, digits and _"), std::string::npos) << r.err;
    // The refusal must come before anything is created.
    EXPECT_NE(::access((root + "other/" + name).c_str(), F_OK), 0);
  }
}

TEST_F(WinsimInstall, StandardLayoutHasTheStackAndTheProgramCopies) {
  // The fixture's own folder: the pieces the control panel runs are executable
  // files (no symbolic links: a program finds its folder from its own path).
  for (const char* p : {"apache/bin/httpd.exe", "mysql/bin/mysqld.exe", "runner/check_os.bat",
                        "runner/vc_detector_x86.bat", "runner/vc_detector_x64.bat",
                        "runner/vc_redist.x86.exe", "runner/vc_redist.x64.exe", "winsim/bin/sc",
                        "winsim/bin/net", "winsim/bin/cmd.exe", "winsim/bin/explorer"}) {
    EXPECT_TRUE(IsRegularExecutable(Path(p))) << p;
  }
  // Looks for the port SetUp chose, with the exact spacing the script writes.
  EXPECT_NE(ReadText("runner/config.user.json").find("\"port\": " + std::to_string(webPort)),
            std::string::npos);

  const std::string other = root + "copies/qx_b/";
  // The program is copied under its bare file name: winsim/bin/sc arrives as sc directly in the
  // new folder.
  ASSERT_EQ(MakeInstall({other, "--program", Path("winsim/bin/sc")}).exitCode, 0);
  EXPECT_TRUE(IsRegularExecutable(other + "sc"));
}

TEST_F(WinsimInstall, AllInOneLayoutHasThreeProducts) {
  const std::string other = root + "aio/qx_all/";
  ToolRun r = MakeInstall({other, "--all-in-one"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* p :
       {"quorix/config/my.php", "pomerel/system/config/my.php", "tavoline/config/my.php",
        "quorix/VERSION", "pomerel/VERSION", "tavoline/VERSION"}) {
    EXPECT_EQ(::access((other + p).c_str(), R_OK), 0) << p;
  }
  // Besides the three product folders, the layout has an entry named all.
  EXPECT_EQ(::access((other + "all").c_str(), F_OK), 0);
  std::string ini = ReadText("aio/qx_all/runner/config.ini");
  EXPECT_NE(ini.find("id=all"), std::string::npos);
  // The single product's line, spelled with spaces, must be gone, so that the file does not name
  // two products.
  EXPECT_EQ(ini.find("id = quorix"), std::string::npos);
}

// Runs the script a second time over the fixture's own folder. The user's file must come back byte
// for byte, while config.ini must take up the new setting.
TEST_F(WinsimInstall, LayingOutAgainKeepsTheUsersSettings) {
  WriteText("runner/config.user.json", R"({"apache":{"port":8123}})");
  ASSERT_EQ(MakeInstall({root, "--ini", "debug/mode=2"}).exitCode, 0);
  EXPECT_EQ(ReadText("runner/config.user.json"), R"({"apache":{"port":8123}})");
  EXPECT_NE(ReadText("runner/config.ini").find("mode=2"), std::string::npos);
}

// The Linux templates, filled in by the control panel itself.
class WinsimLinuxTemplates : public WinsimTest {
 protected:
  WinsimOptions Options() const override {
    WinsimOptions o;
    o.linuxTemplates = true;
    return o;
  }
};

// The first half checks the text of the generated files and needs no server; the second half hands
// them to the real programs.
TEST_F(WinsimLinuxTemplates, GeneratedFilesAreAcceptedByDebiansServers) {
  LoadConfig(*rt);
  ResolveLayout(*rt);
  // Confirms that the option took effect; otherwise the checks below would judge another template.
  ASSERT_NE(rt->records().apache.ConfigTemplate.find("res/linux/httpd.conf"), std::string::npos);
  ASSERT_TRUE(ApplyServerConfig(*rt));

  const std::string conf = ReadText("apache/conf/httpd.conf");
  EXPECT_NE(conf.find("Listen " + std::to_string(webPort) + "\r\n"), std::string::npos);
  EXPECT_NE(conf.find("AccessFileName .qxaccess"), std::string::npos);
  // A placeholder left in the file would mean the template engine did not fill it in.
  for (const char* placeholder : {"%APP_LOCATION%", "%APACHE_PORT%", "%PRODUCT_ID%"})
    EXPECT_EQ(conf.find(placeholder), std::string::npos) << placeholder;
  EXPECT_NE(ReadText("mysql/my.ini").find("port = " + std::to_string(dbPort)), std::string::npos);
  EXPECT_NE(ReadText("mysql/my.ini").find("datadir = \"" + root + "mysql/data\""),
            std::string::npos);

  // Placed after the text checks, so those still run on a machine without the servers.
  if (::access("/usr/sbin/apache2", X_OK) != 0 || ::access("/usr/sbin/mariadbd", X_OK) != 0)
    GTEST_SKIP() << "apache2 or mariadbd is not installed (scripts/deps.sh demo)";
  // With -t Apache only parses the configuration and exits, so no port is opened.
  std::vector<std::string> apache = {"/usr/sbin/apache2", "-t", "-f",
                                     Path("apache/conf/httpd.conf")};
  // Defines a name that IfDefine sections of a configuration can test.
  if (::geteuid() == 0) apache.push_back("-DQX_AS_ROOT");
  ToolRun a = RunTool(apache);
  EXPECT_EQ(a.exitCode, 0) << a.out << a.err;
  // Apache prints this verdict on its error stream, not on standard output.
  EXPECT_NE(a.err.find("Syntax OK"), std::string::npos) << a.err;

  // --defaults-file has to be the first option. With --help --verbose the server reads the file,
  // prints its settings and exits without serving.
  std::vector<std::string> maria = {"/usr/sbin/mariadbd", "--defaults-file=" + Path("mysql/my.ini"),
                                    "--help", "--verbose"};
  // The server refuses to run as root unless that user is named explicitly.
  if (::geteuid() == 0) maria.push_back("--user=root");
  ToolRun m = RunTool(maria);
  // The error text can be very long, so a failure shows only its first 2000 characters.
  EXPECT_EQ(m.exitCode, 0) << m.err.substr(0, 2000);
}

}  // namespace
}  // namespace qx::test
