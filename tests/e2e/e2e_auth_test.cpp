// The whole stack for real: qxctl starts Debian's apache2 and mariadbd behind
// the Windows service names on the Linux templates, and Basic authentication
// guards the site as the settings say.
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>

#include "e2e_support.h"
#include "winsim_fixture.h"

namespace qx::test {
namespace {

class E2eStack : public WinsimTest {
 protected:
  WinsimOptions Options() const override {
    WinsimOptions o = RealStack();
    o.userConfigJson = extraSettings;
    return o;
  }

  void SetUp() override {
    for (const char* p :
         {"/usr/sbin/apache2", "/usr/sbin/mariadbd", "/usr/bin/htpasswd", "/usr/bin/curl"}) {
      if (!Executable(p)) GTEST_SKIP() << p << " is not installed (scripts/deps.sh demo)";
    }
    WinsimTest::SetUp();
    if (!Executable(Path("apache/bin/htpasswd.exe").c_str()))
      GTEST_SKIP() << "the htpasswd.exe stand-in is not there yet";
  }

  ToolRun Qxctl(const std::string& command) {
    return RunTool({root + "qxctl", "--root", root, "--yes", command});
  }

  // The HTTP status of a GET; credentials go to curl on standard input.
  std::string HttpStatus(const std::string& path, const std::string& account = "",
                         const std::string& password = "") {
    std::string config;
    if (!account.empty()) config = "user = \"" + account + ":" + password + "\"\n";
    ToolRun r = RunTool({"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "20",
                         "-K", "-", "http://127.0.0.1:" + std::to_string(webPort) + path},
                        config);
    return r.out;
  }

  nlohmann::json Settings() { return nlohmann::json::parse(ReadText("runner/config.user.json")); }

  std::string extraSettings;
};

TEST_F(E2eStack, BasicAuthenticationGuardsTheSite) {
  ToolRun start = Qxctl("start");
  ASSERT_EQ(start.exitCode, 0) << start.out << start.err;
  // The real servers answered on their ports: the guarded web server with
  // its status line, the database server with its greeting.
  EXPECT_NE(start.out.find("\n网站服务器和数据库服务器都已应答，用时 "), std::string::npos)
      << start.out;
  EXPECT_EQ(ServiceState("apacheqx"), "RUNNING");
  EXPECT_EQ(ServiceState("mysqlqx"), "RUNNING");

  nlohmann::json s = Settings();
  const std::string account = s.value("ApacheAuthAccount", "");
  const std::string password = s.value("ApacheAuthPassword", "");
  ASSERT_EQ(account, "quorix");
  ASSERT_EQ(password.size(), 11u);

  for (const char* path : {"/quorix/", "/adminer/", "/"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(HttpStatus(path), "401");
    EXPECT_EQ(HttpStatus(path, account, password), "200");
    EXPECT_EQ(HttpStatus(path, account, password + "x"), "401");
  }
  // The access files themselves are never served.
  EXPECT_EQ(HttpStatus("/quorix/.qxaccess", account, password), "403");

  ToolRun stop = Qxctl("stop");
  EXPECT_EQ(stop.exitCode, 0) << stop.out << stop.err;
  EXPECT_FALSE(PortListening(webPort));
  EXPECT_FALSE(PortListening(dbPort));
}

class E2eStackOpen : public E2eStack {
 protected:
  E2eStackOpen() { extraSettings = R"({"EnableApacheAuth": false})"; }
};

TEST_F(E2eStackOpen, SiteIsOpenWithAuthenticationOff) {
  ToolRun start = Qxctl("start");
  ASSERT_EQ(start.exitCode, 0) << start.out << start.err;
  EXPECT_EQ(HttpStatus("/quorix/"), "200");
  EXPECT_EQ(HttpStatus("/adminer/"), "200");
  EXPECT_EQ(Qxctl("stop").exitCode, 0);
}

}  // namespace
}  // namespace qx::test
