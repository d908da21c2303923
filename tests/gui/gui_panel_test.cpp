// The message panel: line semantics, foreign bytes, and scrolling to the end.
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "app/message_panel.h"
#include "app/panel_text.h"
#include "base/panel.h"
#include "gui_fixture.h"

namespace qx::test {
namespace {

TEST(PanelText, Utf8Validity) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain ascii", true},
      {"控制面板", true},
      {"\xF0\x9F\x98\x80", true},   // outside the BMP
      {"\xB2\xE2\xCA\xD4", false},  // GBK for 测试
      {"\xE6\x8E", false},          // cut short
      {"\xC0\xAF", false},          // overlong "/"
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"ok\xFF", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
}

TEST(PanelText, ForeignBytesAreDecodedNotReplaced) {
  const QString text = DecodePanelBytes("\xB2\xE2\xCA\xD4 ok");
  EXPECT_FALSE(text.contains(QChar::ReplacementCharacter)) << text.toStdString();
  EXPECT_TRUE(text.endsWith(" ok"));
  EXPECT_EQ(DecodePanelBytes("控制面板").toStdString(), "控制面板");
}

// One code-page line in a listing sent as one text must not turn its UTF-8
// lines into mojibake (nor the other way round).
TEST(PanelText, EachLineIsDecodedOnItsOwn) {
  const std::string gbk = "\xB2\xE2\xCA\xD4";  // 测试
  struct Case {
    std::string bytes;
    std::string shown;
  };
  const Case cases[] = {
      {"备份成功\n" + gbk + "\n备份成功", "备份成功\n测试\n备份成功"},
      {gbk + "\r\n控制面板", "测试\r\n控制面板"},
      {"控制面板\r" + gbk, "控制面板\r测试"},
      {"控制面板\n\n" + gbk + " ok\n", "控制面板\n\n测试 ok\n"},
      {"a\xFF\n备份", "a\xC3\xBF\n备份"},  // no code page fits: Latin-1, that line only
  };
  for (const Case& c : cases) EXPECT_EQ(DecodePanelBytes(c.bytes).toStdString(), c.shown);

  PanelLineBreaks breaks;
  EXPECT_EQ(breaks.Convert("\r\n备份成功\r\n" + gbk + "\r\n备份成功").toStdString(),
            "\n备份成功\n测试\n备份成功");
}

TEST(PanelText, LineBreaksOfEveryKindBecomeOneBreak) {
  PanelLineBreaks breaks;
  EXPECT_EQ(breaks.Convert("\r\na\r\nb").toStdString(), "\na\nb");
  EXPECT_EQ(breaks.Convert("c\rd\ne").toStdString(), "c\nd\ne");
  // A CR LF split over two texts is still one break.
  EXPECT_EQ(breaks.Convert("f\r").toStdString(), "f\n");
  EXPECT_EQ(breaks.Convert("\ng").toStdString(), "g");
  EXPECT_EQ(breaks.Convert("\nh").toStdString(), "\nh");
}

using Panel = GuiTest;

TEST_F(Panel, TheCaretReturnsToTheEndAfterTheUserMovedIt) {
  ASSERT_TRUE(Create());
  Show();
  auto* memo = Find<QPlainTextEdit>("MemoMessager");
  for (int i = 0; i < 20; ++i) PrintMessage(*rt, "line " + std::to_string(i));
  // The user clicks into the first lines and selects a word.
  QTextCursor user(memo->document());
  user.setPosition(3);
  user.setPosition(6, QTextCursor::KeepAnchor);
  memo->setTextCursor(user);
  PrintMessage(*rt, "newest\r\ntwo lines");
  EXPECT_EQ(memo->textCursor().position(), memo->document()->characterCount() - 1);
  AppendMessage(*rt, " and more");
  EXPECT_EQ(memo->textCursor().position(), memo->document()->characterCount() - 1);
}

// The window's first frame does without the panel's font (its face loads
// after it); the text has it all the same, from the first line on and once
// the empty panel has been painted.
TEST_F(Panel, TheTextIsSetInThePanelsFont) {
  for (const bool lineFirst : {true, false}) {
    SCOPED_TRACE(lineFirst ? "a line before any paint" : "painted empty");
    TearDown();
    SetUp();
    Build();
    auto* memo = Find<QPlainTextEdit>("MemoMessager");
    EXPECT_EQ(memo->font().pixelSize(), 15);
    if (lineFirst)
      form->Panel().Append("\r\n正在启动服务");
    else
      Show();
    EXPECT_EQ(memo->document()->defaultFont(), memo->font());
  }
}

TEST_F(Panel, PrintStartsALineAndAppendExtendsIt) {
  ASSERT_TRUE(Create());
  Show();
  auto* memo = Find<QPlainTextEdit>("MemoMessager");
  memo->clear();
  memo->verticalScrollBar()->setValue(0);
  PrintMessage(*rt, "first");
  AppendMessage(*rt, " done");
  PrintMessage(*rt, "");
  PrintMessage(*rt, "");
  PrintMessage(*rt, "two\r\nlines");
  EXPECT_EQ(memo->toPlainText().toStdString(), "\nfirst done\n\n\ntwo\nlines");
  EXPECT_EQ(memo->textCursor().position(), memo->document()->characterCount() - 1);
  EXPECT_TRUE(memo->isReadOnly());
}

// Outside text on the panel (a server's error line, a child's output in any
// code page) shows its controls escaped; the panel's own lines as written.
TEST_F(Panel, OutsideControlsShowEscapedAndTheLinesStayLines) {
  ASSERT_TRUE(Create());
  auto* memo = Find<QPlainTextEdit>("MemoMessager");
  memo->clear();
  PrintMessage(*rt, "启动失败，请稍后重试。");
  PrintMessage(*rt,
               "[ERROR] a\xE2\x80\xA9"
               "b \x1B[31mred\xE2\x80\xAE");
  PrintMessage(*rt, "\xB2\xE2\xCA\xD4\x1B[0m");  // GBK 测试, then ESC
  EXPECT_EQ(memo->toPlainText().toStdString(),
            "\n启动失败，请稍后重试。\n[ERROR] a\\u2029b \\x1B[31mred\\u202E\n测试\\x1B[0m");
  EXPECT_EQ(memo->document()->blockCount(), 4);
}

// The support report masks the panel's lines: it gets them as the core wrote
// them, since escaped or decoded, a password no longer matches itself.
TEST_F(Panel, TheReportGetsTheLinesAsWritten) {
  ASSERT_TRUE(Create());
  MessagePanel* panel = &form->Panel();
  PrintMessage(*rt, "pw Kx9\xB2\xE2mQ2\x1B[0m");
  AppendMessage(*rt, " and\rcr\nlf");
  PrintMessage(*rt, "last");
  EXPECT_EQ(panel->LastLines(4),
            (std::vector<std::string>{"pw Kx9\xB2\xE2mQ2\x1B[0m and", "cr", "lf", "last"}));
  EXPECT_EQ(panel->LastLines(1), std::vector<std::string>{"last"});
}

// A job that writes without end cannot grow the panel past its bound.
TEST_F(Panel, HoldsAtMostItsBoundOfLines) {
  ASSERT_TRUE(Create());
  auto* memo = Find<QPlainTextEdit>("MemoMessager");
  std::string many;
  for (int i = 0; i < kPanelMaxLines + 10; ++i) many += "\r\nl" + std::to_string(i);
  AppendMessage(*rt, many);
  PrintMessage(*rt, "last");
  EXPECT_EQ(memo->document()->blockCount(), kPanelMaxLines);
  EXPECT_EQ(memo->document()->lastBlock().text().toStdString(), "last");
}

TEST_F(Panel, ScrollsToTheEndEvenWhenTheUserScrolledUp) {
  ASSERT_TRUE(Create());
  Show();
  auto* memo = Find<QPlainTextEdit>("MemoMessager");
  for (int i = 0; i < 200; ++i) PrintMessage(*rt, "line " + std::to_string(i));
  memo->verticalScrollBar()->setValue(0);
  PrintMessage(*rt, "newest");
  EXPECT_EQ(memo->verticalScrollBar()->value(), memo->verticalScrollBar()->maximum());
  EXPECT_GT(memo->verticalScrollBar()->maximum(), 0);
}

}  // namespace
}  // namespace qx::test

namespace qx::test {
namespace {

// Each line is added to the document in place: replacing the whole text per
// line (what a naive panel does) makes a long run's output freeze the window.
// A cursor held on an early line survives only an in-place append. The cost
// itself is measured by the window benchmark.
TEST_F(Panel, LinesAreAddedWithoutReplacingTheDocument) {
  ASSERT_TRUE(Create());
  Show();
  auto* memo = Find<QPlainTextEdit>("MemoMessager");
  PrintMessage(*rt, "marker line");
  QTextCursor held(memo->document());
  held.movePosition(QTextCursor::End);
  held.movePosition(QTextCursor::StartOfBlock);
  const QTextDocument* document = memo->document();
  for (int i = 0; i < 500; ++i) PrintMessage(*rt, "output line " + std::to_string(i));
  EXPECT_EQ(memo->document(), document);
  EXPECT_EQ(held.block().text().toStdString(), "marker line");
}

}  // namespace
}  // namespace qx::test
