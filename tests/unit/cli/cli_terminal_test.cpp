// What qxctl prints of outside text (a server's error line in a start's
// explanation, a log line in the report) acts on no terminal: its controls
// arrive escaped on both streams, and the panel's own lines as they are.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli/terminal_ui.h"
#include "cli_test_support.h"

namespace qx {
namespace {

TEST(CliTerminal, OutsideControlsAreEscapedOnBothStreams) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  {
    cli::TerminalUi ui(out, err, /*answerYes=*/false);
    ui.AppendToMessager("\r\n启动失败，请稍后重试。");
    ui.AppendToMessager("\r\n[ERROR] \x1B]0;pwned\x07\xE2\x80\xAEgol.exe\xE2\x80\xA9next\xC2\x9B");
    ui.ShowMessage("bad \x1B[2J file");
    ui.Finish();
    cli::WriteShown(out, "report \xFF line\r\n");
  }
  EXPECT_EQ(test::ReadAll(out),
            "\n启动失败，请稍后重试。\n[ERROR] \\x1B]0;pwned\\x07\\u202Egol.exe\\u2029next\\u009B\n"
            "report \\xFF line\n");
  EXPECT_EQ(test::ReadAll(err), "bad \\x1B[2J file\n");
  std::fclose(out);
  std::fclose(err);
}

}  // namespace
}  // namespace qx
