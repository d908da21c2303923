#pragma once
// A fresh installation folder with the stand-in Windows world first on PATH,
// and a Runtime on the real platform whose waits cost nothing.
//
//   class MyTest : public qx::test::WinsimTest {};
//   TEST_F(MyTest, Starts) { StageFault("start_fails", "apacheqx"); ... }
//
// Override Options() to change the layout. Every server the world started is
// stopped in TearDown, and the folder is removed (kept when QX_KEEP_WINSIM=1).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/runtime.h"
#include "fakes/fake_ui.h"
#include "platform/real_platform.h"
#include "support/temp_dir.h"

namespace qx::test {

// What a program launched without waiting (explorer, the services console)
// records comes in its own time: true once read() gives want, within 10 s.
template <typename Read, typename Want>
bool Eventually(Read read, const Want& want) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (read() != want) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The real platform, except that a sleep is recorded and advances a virtual
// offset of the tick count instead of blocking, and ProgramPath points into
// the installation folder.
class ZeroSleepPlatform : public RealPlatform {
 public:
  void SleepMs(int ms) override;
  uint64_t TickCountMs() override;
  std::string ProgramPath() override { return programPath; }
  // The system's answer, unless the test named a holder for the port (the
  // kernel's "System" of Windows, which no Linux socket table shows).
  std::string DescribePortOwner(int port) override;

  std::vector<int> sleeps;  // every requested wait, in order
  std::map<int, std::string> portOwners;
  uint64_t slept = 0;  // their sum
  std::string programPath;
};

struct WinsimOptions {
  bool allInOne = false;        // product/id=all with quorix, pomerel and tavoline
  bool linuxTemplates = false;  // config.ini names the res\linux templates
  bool product = true;          // lay out a product folder
  // Ports seeded into config.user.json. 0 picks a free port; -1 seeds none
  // (the program's own defaults 80 and 3306 apply).
  int webPort = 0;
  int dbPort = 0;
  std::string userConfigJson;         // extra members, e.g. R"({"AutoChangePort": true})"
  std::vector<std::string> ini;       // config.ini settings "section/key=value"
  std::vector<std::string> programs;  // files copied into the folder (e.g. QX_QXCTL)
  std::string mode = "sim";           // "sim" or "real"
};

class WinsimTest : public ::testing::Test {
 protected:
  virtual WinsimOptions Options() const { return {}; }
  void SetUp() override;
  void TearDown() override;

  // Fills rt->records().os the way LoadConfig does (program folder, runner folder,
  // config files, architecture x64) without reading anything.
  void FillOsPaths();

  // ---- the stand-in world ----
  // Faults are files in the state folder: <fault> for every service,
  // <fault>.<service> for one; value is the file's text. See tools/winsim/README.md.
  void StageFault(const std::string& fault, const std::string& service = "",
                  const std::string& value = "");
  void ClearFault(const std::string& fault, const std::string& service = "");
  // "RUNNING", "STOPPED" or "MISSING", as the world sees it now.
  std::string ServiceState(const std::string& name);
  std::string ServiceBinary(const std::string& name);  // BINARY_PATH_NAME; "" when missing
  void RegisterService(const std::string& name, const std::string& binaryPath);
  // The stack's own registrations, as the install switches make them.
  std::string ApacheBinaryPath() const;
  std::string MysqlBinaryPath() const;
  // Writes apache/conf/httpd.conf and mysql/my.ini with just these ports, for
  // tests that start services without running the template engine.
  void WriteServerConfigs(int web, int db);

  struct ToolRun {
    std::string out, err;
    int exitCode = -1;
  };
  // Runs a program (found on PATH, stand-ins first) with these arguments.
  ToolRun RunTool(const std::vector<std::string>& argv, const std::string& stdinText = "");
  // Every stand-in invocation so far, one command line each ("sc query apacheqx").
  std::vector<std::string> CommandLog() const;
  std::vector<std::string> ExplorerLog() const;  // folders explorer was given
  std::vector<std::string> StartedLog() const;   // what "cmd.exe /c start X" named

  // ---- ports ----
  // Listens on 127.0.0.1:port (0: any free port) until ReleasePort or the
  // end of the test; returns the port.
  int HoldPort(int port = 0);
  void ReleasePort(int port);
  static int FreePort();
  static bool PortListening(int port);
  // Whether this process may listen on ports below 1024, where the automatic
  // web port search begins (80).
  static bool MayListenOnLowPorts();

  // ---- files below the installation folder ----
  std::string Path(const std::string& relative) const { return root + relative; }
  std::string ReadText(const std::string& relative) const;  // "" when missing
  void WriteText(const std::string& relative, const std::string& text);

  std::string root;             // installation folder, ending in "/"
  std::string stateDir;         // QX_WINSIM_STATE
  std::string binDir;           // the Windows tools (first on PATH)
  int webPort = 0, dbPort = 0;  // the seeded ports (80 and 3306 when none were seeded)

  ZeroSleepPlatform platform;
  FakeUi ui;
  std::unique_ptr<Runtime> rt;

 private:
  std::unique_ptr<TempDir> folder_;
  std::vector<std::pair<int, int>> heldPorts_;  // port, fd
  std::vector<std::pair<std::string, std::string>> savedEnv_;
  std::vector<std::string> unsetEnv_;
  void SetEnv(const std::string& name, const std::string& value);
  void UnsetEnv(const std::string& name);
};

// The folders of the build, for tests that need them.
std::string WinsimDir();  // tools/winsim of the source tree
std::string SourceDir();

// A WinsimTest whose runtime has read the settings and resolved the layout,
// as a front end has before its first command.
class LaidOutWinsimTest : public WinsimTest {
 protected:
  void SetUp() override;
};

// A WinsimTest whose installation holds the qxctl of this build (the test is
// skipped where none was built), run as a user runs it from that folder.
class QxctlWinsimTest : public WinsimTest {
 protected:
  WinsimOptions Options() const override;
  void SetUp() override;
  // The settling waits cost nothing against the stand-in world.
  ToolRun Qx(const std::vector<std::string>& args);
};

}  // namespace qx::test
