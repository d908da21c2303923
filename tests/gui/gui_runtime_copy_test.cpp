// The runtime a watching or reporting job takes: the setup and the records as
// they stand when it is taken, the copy's own from then on.
#include <gtest/gtest.h>

#include "app/runtime_copy.h"
#include "base/trace.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_ui.h"

namespace qx::test {
namespace gui_runtime_copy_test {

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(RuntimeCopy, TakesTheSetupAndRecordsAsTheyStand) {
  FakePlatform platform;
  FakeUi ui, copyUi;
  Runtime rt(platform, ui);
  rt.DebugMode = 1;
  rt.CommandTimeoutMs = 5000;
  rt.CurrentLanguage = "en";
  rt.records().apache.Port = 8080;
  rt.records().userConfig.MysqlPort = 3307;
  TraceLog(rt, "> before the copy", kNoValue);

  const std::unique_ptr<Runtime> copy = CopyRuntime(rt, copyUi);
  EXPECT_EQ(copy->DebugMode, 1);
  EXPECT_EQ(copy->CommandTimeoutMs, 5000);
  EXPECT_EQ(copy->CurrentLanguage, "en");
  EXPECT_EQ(copy->records().apache.Port, 8080);
  EXPECT_EQ(copy->records().userConfig.MysqlPort, 3307);
  rt.records().apache.Port = 80;
  EXPECT_EQ(copy->records().apache.Port, 8080);

  // Both trace to the one debug console, whose heading is already written.
  TraceLog(*copy, "> in the copy", kNoValue);
  EXPECT_EQ(Count(platform.console, "=== Debug Console"), 1u) << platform.console;
  EXPECT_NE(platform.console.find("> in the copy"), std::string::npos);
}

}  // namespace gui_runtime_copy_test
}  // namespace qx::test
