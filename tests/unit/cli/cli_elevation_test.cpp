// qxctl refuses a command that changes services when its token is not
// elevated (Windows' service manager would refuse every step with access
// denied): the refusal is in the user's language, exits 1, and changes
// nothing. Wine always reports an elevated token, so the fake platform plays
// the unelevated prompt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "base/runtime.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "cli/terminal_ui.h"
#include "fakes/fake_platform.h"
#include "platform/files.h"
#include "support/temp_dir.h"
#include "cli_test_support.h"

namespace qx {
namespace {

std::string SourceDir() {
  std::string path = __FILE__;  // <root>/tests/unit/cli/<this file>
  for (int i = 0; i < 4; ++i) path = path.substr(0, path.find_last_of("/\\"));
  return path;
}

using test::ReadAll;

std::set<std::string> FilesUnder(const std::string& folder) {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    out.insert(e.path().string());
  return out;
}

struct Installation {
  test::TempDir dir{"qxcli_"};
  Installation(const std::string& language) {
    const std::string runner = dir / "runner";
    MakeDirs(runner + "/languages");
    for (const char* code : {"zh_cn", "zh_tw", "en"}) {
      const std::string name = std::string("/languages/") + code + ".ini";
      WriteFileAtomic(runner + name, ReadFileBytes(SourceDir() + "/runner" + name));
    }
    WriteFileAtomic(runner + "/config.ini", "[basic]\r\nforce_x86 = true\r\n");
    WriteFileAtomic(runner + "/config.user.json", "{\"language\": \"" + language + "\"}");
  }
};

struct QxctlRun {
  int code = -1;
  std::string out, err;
  std::vector<std::string> commands;
};

QxctlRun RunQxctl(const Installation& inst, const std::string& command, bool elevated) {
  test::FakePlatform platform;
  platform.programPath = inst.dir / "qxctl";
  platform.elevated = elevated;
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  cli::TerminalUi ui(out, err, /*answerYes=*/true);
  Runtime rt(platform, ui);
  cli::Options options;
  options.command = command;
  QxctlRun r;
  r.code = cli::RunCommand(rt, ui, options);
  r.out = ReadAll(out);
  r.err = ReadAll(err);
  std::fclose(out);
  std::fclose(err);
  r.commands = platform.CommandLines();
  return r;
}

TEST(CliElevation, CommandsThatChangeServicesAreRefusedInTheUsersLanguage) {
  struct Case {
    std::string language, expected;
  } const languages[] = {
      {"zh_cn", "此命令会更改服务，需要管理员权限"},
      {"zh_tw", "此命令會變更服務，需要系統管理員權限"},
      {"en", "run it from an elevated command prompt"},
  };
  for (const auto& lang : languages) {
    for (const char* command : {"start", "stop", "restart", "uninstall"}) {
      SCOPED_TRACE(lang.language + " " + command);
      Installation inst(lang.language);
      const auto before = FilesUnder(inst.dir.path());
      const QxctlRun r = RunQxctl(inst, command, /*elevated=*/false);
      EXPECT_EQ(r.code, 1);
      EXPECT_NE(r.err.find(lang.expected), std::string::npos) << r.err;
      EXPECT_EQ(r.out, "");
      // Not one service tool, server program or probe ran; no lock, no
      // settings file, nothing written.
      EXPECT_TRUE(r.commands.empty()) << r.commands.front();
      EXPECT_EQ(FilesUnder(inst.dir.path()), before);
    }
  }
}

TEST(CliElevation, LookingAndElevatedChangesAreNotRefused) {
  Installation inst("en");
  // status only asks the service manager.
  QxctlRun r = RunQxctl(inst, "status", /*elevated=*/false);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err.find("elevated"), std::string::npos);
  EXPECT_NE(std::find(r.commands.begin(), r.commands.end(), "sc query apacheqx"), r.commands.end());

  // Elevated, stop goes on to the service manager.
  r = RunQxctl(inst, "stop", /*elevated=*/true);
  EXPECT_EQ(r.err.find("elevated"), std::string::npos) << r.err;
  EXPECT_NE(std::find(r.commands.begin(), r.commands.end(), "sc query apacheqx"), r.commands.end());
}

}  // namespace
}  // namespace qx
