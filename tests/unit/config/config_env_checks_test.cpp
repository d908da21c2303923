/*
 * Checks the install path rule, the text search over command output, and the batch probes behind
 * the architecture and the VC runtime check. The probe tests script a reply in the fake platform,
 * call the check, then read the recorded request, so both the answer and the way the command was
 * launched are pinned. The runtime tests set the architecture by hand, because it picks which
 * detector and installer are run.
 */
#include <gtest/gtest.h>

#include "base/command_runner.h"
#include "config/env_checks.h"
#include "support/config_fixture.h"

namespace qx::test {
namespace {

TEST(InstallPath, AdmitsLettersDigitsUnderscoreSlashesAndColonOnly) {
  // The empty path passes. A byte above 0x7F fails like a space or a dot does, so é, stored as C3
  // A9, is refused.
  const std::pair<const char*, bool> cases[] = {
      {"D:\\web_stack\\", true},   {"/tmp/qx_1/", true},       {"", true},
      {"C:/Mixed\\Sep_09/", true}, {"D:\\web stack\\", false}, {"D:\\web-stack\\", false},
      {"D:\\stack.1\\", false},    {"D:\\网站\\", false},      {"D:\\caf\xC3\xA9\\", false},
      {"D:\\tab\there\\", false},  {"/a/b\n", false},
  };
  for (const auto& [path, ok] : cases) EXPECT_EQ(IsValidInstallPath(path), ok) << path;
}

TEST(OutputContains, IsACaseSensitiveSubstringTestOverTheLines) {
  const std::vector<std::string> lines = {"first", "Backup SUCCESS at 12:00", ""};
  EXPECT_TRUE(OutputContains(lines, "SUCCESS"));
  EXPECT_TRUE(OutputContains(lines, "rst"));
  EXPECT_FALSE(OutputContains(lines, "success"));
  // Each line is searched by itself, so text that spans a line break is not found.
  EXPECT_FALSE(OutputContains(lines, "first\nBackup"));
  // An empty needle gives false, although std::string::find would match it at position 0.
  EXPECT_FALSE(OutputContains(lines, ""));
  EXPECT_FALSE(OutputContains({}, "x"));
}

class EnvChecksTest : public ConfigTest {
 protected:
  void SetUp() override { rt.records().os.RunnerLocation = dir.Runner(); }
  std::string CheckOs() const { return "cmd.exe /c \"" + dir.Runner() + "check_os.bat\""; }
};

TEST_F(EnvChecksTest, ArchitectureComesFromTheProbeUnlessForcedToX86) {
  // Two adjacent digits "64" on any line mean x64; everything else, even no output, means x86.
  const std::pair<const char*, const char*> cases[] = {
      {"", "x86"},          {"x86\r\n", "x86"},
      {"AMD64\r\n", "x64"}, {"first\r\nsecond line has 64 in it\r\n", "x64"},
      {"6 4\r\n", "x86"},
  };
  for (const auto& [out, arch] : cases) {
    // Drops the previous case's reply, so only the one scripted next can answer.
    platform.scripted.clear();
    platform.ScriptOut(CheckOs(), out);
    EXPECT_EQ(DetectArchitecture(rt), std::string(arch)) << out;
  }
  const auto& req = platform.commands.back();
  EXPECT_EQ(req.commandLine, CheckOs());
  EXPECT_FALSE(req.wait);
  EXPECT_TRUE(req.hideWindow);

  platform.commands.clear();
  rt.records().userConfig.ForceX86 = true;
  EXPECT_EQ(DetectArchitecture(rt), "x86");
  EXPECT_TRUE(platform.commands.empty()) << "a forced x86 runs no probe";
}

TEST_F(EnvChecksTest, RuntimeProbeAndInstallerMatchTheArchitecture) {
  for (const std::string arch : {"x86", "x64"}) {
    rt.records().os.Architecture = arch;
    const std::string probe = dir.Runner() + "vc_detector_" + arch + ".bat";
    platform.ScriptOut(probe, "checking\r\nINSTALLED\r\n");
    EXPECT_TRUE(IsVcRuntimeInstalled(rt));
    EXPECT_EQ(platform.commands.back().commandLine, probe);
    EXPECT_FALSE(platform.commands.back().wait);
    EXPECT_TRUE(platform.commands.back().hideWindow);
    EXPECT_EQ(platform.commands.back().timeoutMs, rt.CommandTimeoutMs);

    InstallVcRuntime(rt);
    EXPECT_EQ(platform.commands.back().commandLine, dir.Runner() + "vc_redist." + arch + ".exe");
    EXPECT_FALSE(platform.commands.back().wait);
    EXPECT_FALSE(platform.commands.back().hideWindow) << "the installer's window is shown";
    EXPECT_EQ(platform.commands.back().timeoutMs, 0) << "it waits for the user";
  }
  // The loop above left Architecture at "x64", so only that detector needs a reply. The marker is
  // matched by case: "installed" does not count.
  for (const char* out : {"", "installed\r\n", "NOT FOUND\r\n"}) {
    platform.scripted.clear();
    platform.ScriptOut(dir.Runner() + "vc_detector_x64.bat", out);
    EXPECT_FALSE(IsVcRuntimeInstalled(rt)) << out;
  }
}

}  // namespace
}  // namespace qx::test
