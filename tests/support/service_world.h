#pragma once
// A scripted Windows service manager behind the fake platform: "sc query",
// "sc qc", "sc delete", "net start", "net stop" and the two servers' install
// switches answer from a small state table, with the faults a test stages.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "base/runtime.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_ui.h"
#include "support/temp_dir.h"

namespace qx::test {

struct SimService {
  bool installed = false;
  bool running = false;
  std::string binaryPath{};         // empty: this installation's server
  bool startFails = false;          // "net start" leaves it stopped
  bool stopFails = false;           // "net stop" leaves it running
  bool deleteLeavesMarked = false;  // "sc delete" leaves it listed
  bool unreadable = false;          // "sc query" prints no marker
  std::string installOutput{};      // empty: the server's success text
};

class ServiceWorld {
 public:
  explicit ServiceWorld(const Runtime& rt) : rt_(rt) {}

  SimService& operator[](const std::string& name) { return services_[name]; }
  void Attach(FakePlatform& platform) {
    platform.handler = [this](const ProcessRequest& req) { return Handle(req); };
  }
  int starts = 0;

 private:
  static ProcessResult Out(const std::string& text) {
    ProcessResult r;
    r.out = text;
    return r;
  }
  static bool Starts(const std::string& s, const std::string& prefix) {
    return s.rfind(prefix, 0) == 0;
  }

  ProcessResult Handle(const ProcessRequest& req) {
    const std::string& c = req.commandLine;
    for (const char* verb : {"sc query ", "sc qc ", "sc delete ", "net start ", "net stop "}) {
      if (Starts(c, verb)) return Act(verb, c.substr(std::string(verb).size()));
    }
    const std::string apacheInstall = rt_.os.Location + "apache/bin/httpd.exe -k install -n ";
    const std::string mysqlInstall = rt_.os.Location + "mysql/bin/mysqld.exe --install ";
    if (Starts(c, apacheInstall)) return Install(c.substr(apacheInstall.size()));
    if (Starts(c, mysqlInstall)) {
      const std::string rest = c.substr(mysqlInstall.size());
      return Install(rest.substr(0, rest.find(' ')));
    }
    return {};
  }

  ProcessResult Install(const std::string& name) {
    SimService& s = services_[name];
    if (!s.installOutput.empty()) return Out(s.installOutput);
    s.installed = true;
    s.running = false;
    s.binaryPath.clear();
    return Out("The '" + name + "' service is successfully installed.\r\n");
  }

  std::string ExeOf(const std::string& name) const {
    return name == rt_.apache.ServiceName ? rt_.apache.Exe : rt_.mysql.ServerExe;
  }

  ProcessResult Act(const std::string& verb, const std::string& name) {
    SimService& s = services_[name];
    if (verb == "sc query ") {
      if (s.unreadable) return Out("[SC] OpenSCManager FAILED 5:\r\n\r\nAccess is denied.\r\n");
      if (!s.installed) return Out("[SC] EnumQueryServicesStatus:OpenService FAILED 1060:\r\n");
      return Out("SERVICE_NAME: " + name + "\r\n        STATE              : " +
                 (s.running ? "4  RUNNING" : "1  STOPPED") + "\r\n");
    }
    if (!s.installed) return Out("[SC] OpenService FAILED 1060:\r\n");
    if (verb == "sc qc ") {
      const std::string path = s.binaryPath.empty() ? ExeOf(name) : s.binaryPath;
      return Out("SERVICE_NAME: " + name + "\r\n        BINARY_PATH_NAME   : " + path +
                 " -k runservice\r\n");
    }
    if (verb == "sc delete ") {
      if (!s.deleteLeavesMarked) s = SimService{};
      return Out("[SC] DeleteService SUCCESS\r\n");
    }
    if (verb == "net start ") {
      ++starts;
      if (!s.startFails) s.running = true;
      return {};
    }
    if (verb == "net stop " && !s.stopFails) s.running = false;
    return {};
  }

  const Runtime& rt_;
  std::map<std::string, SimService> services_;
};

// A platform that also knows who holds a busy port.
class OwnerAwarePlatform : public FakePlatform {
 public:
  std::string DescribePortOwner(int port) override {
    auto it = owners.find(port);
    return it == owners.end() ? std::string() : it->second;
  }
  std::map<int, std::string> owners;
};

// Runtime records for an installation at dir, as the layout fills them.
// Writes a file, making its folder first.
inline void Put(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline void LayOut(Runtime& rt, const std::string& dir) {
  rt.os.Location = dir + "/";
  rt.os.RunnerLocation = rt.os.Location + "runner/";
  rt.apache.ServiceName = "apacheqx";
  rt.mysql.ServiceName = "mysqlqx";
  rt.apache.Exe = rt.os.Location + "apache/bin/httpd.exe";
  rt.mysql.ServerExe = rt.os.Location + "mysql/bin/mysqld.exe";
  rt.apache.Port = rt.userConfig.ApachePort = 80;
  rt.mysql.Port = rt.userConfig.MysqlPort = 3306;
  rt.apache.ConfigTemplate = rt.os.RunnerLocation + "res/apache/conf/httpd.conf";
  rt.apache.ConfigFile = rt.os.Location + "apache/conf/httpd.conf";
  rt.php.ConfigTemplate = rt.os.RunnerLocation + "res/php/php.ini";
  rt.php.ConfigFile = rt.os.Location + "php/php.ini";
  rt.mysql.ConfigTemplate = rt.os.RunnerLocation + "res/mysql/my.ini";
  rt.mysql.ConfigFile = rt.os.Location + "mysql/my.ini";
  rt.apache.AuthFile = rt.os.Location + "apache/auth/.htaccess";
  rt.product.Id = "quorix";
  rt.product.Title = "Quorix";
  rt.product.MyConfigFile = rt.os.Location + "quorix/config/my.php";
  rt.userConfig.EnableApacheAuth = false;
}

}  // namespace qx::test
