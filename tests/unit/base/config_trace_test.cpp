/*
 * Checks the exact text that trace calls put on the debug console and message calls put on the
 * panel, both through one runtime over fakes. DebugMode is set before the first trace call, since
 * the header names the level. In both outputs a new entry or message starts with its line break,
 * and text added later continues that line.
 */
#include <gtest/gtest.h>

#include "base/panel.h"
#include "base/trace.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_ui.h"

namespace qx::test {
namespace {

class TraceTest : public ::testing::Test {
 protected:
  FakePlatform platform;
  FakeUi ui;
  Runtime rt{platform, ui};
};

TEST_F(TraceTest, LevelZeroOrLessWritesNothing) {
  for (int level : {0, -1}) {
    rt.DebugMode = level;
    TraceLog(rt, "> Op", "x");
    TraceWrite(rt, "more", kNoValue, false);
  }
  EXPECT_EQ(platform.console, "");
  EXPECT_FALSE(rt.consoleOpen);
}

TEST_F(TraceTest, EntriesFollowTheHeaderEachOnAFreshLine) {
  rt.DebugMode = 2;
  TraceLog(rt, "> StopService", "apacheqx");
  // kNoValue leaves out the colon as well, so "true" follows directly on the value of the entry
  // above.
  TraceWrite(rt, "true", kNoValue, false);
  TraceWrite(rt, " x", "", false);
  TraceLog(rt, "named", "");
  TraceLog(rt, "", kNoValue);
  TraceLog(rt, "value with marker inside", "`x");
  EXPECT_EQ(platform.console,
            "=== Debug Console [Mode: 2] ===\r\n"
            "\r\n> StopService: apacheqx"
            "true"
            " x: "
            "\r\nnamed: "
            "\r\n"
            "\r\nvalue with marker inside: `x");
  EXPECT_TRUE(rt.consoleOpen);
}

TEST(BoolText, PicksTheTextForTheValue) {
  EXPECT_EQ(BoolText(true, "true", "false"), "true");
  EXPECT_EQ(BoolText(false, "true", "false"), "false");
}

class PanelTest : public TraceTest {};

TEST_F(PanelTest, LinesStartWithABreakAndAppendContinuesTheLastLine) {
  PrintMessage(rt, "正在启动 Apache...");
  AppendMessage(rt, "成功。");
  PrintMessage(rt, "");
  PrintMessage(rt, "");
  PrintFormatMessage(rt, "%s版本：%s", {"php", "8.2"});
  PrintMessage(rt, "a\r\nb");
  EXPECT_EQ(ui.panel, "\r\n正在启动 Apache...成功。\r\n\r\n\r\nphp版本：8.2\r\na\r\nb");
  EXPECT_EQ(ui.PanelLines(), (std::vector<std::string>{"", "正在启动 Apache...成功。", "", "",
                                                       "php版本：8.2", "a", "b"}));
}

TEST_F(PanelTest, TranslatedFormatsWithWrongDirectivesStillPrint) {
  // The one argument fills the first %s. The directives left without an argument, the unknown %x
  // and the final % stay as text.
  PrintFormatMessage(rt, "%s %s %d %x 100%", {"only"});
  EXPECT_EQ(ui.panel, "\r\nonly %s %d %x 100%");
}

}  // namespace
}  // namespace qx::test
