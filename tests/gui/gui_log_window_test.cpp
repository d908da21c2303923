// The log view: its tabs, what a missing log shows, following a log, the
// folder button and the support report it copies.
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QThread>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/log_window.h"
#include "gui_fixture.h"

namespace qx::test {
namespace {

// Runs the event loop until the condition holds or 5 s have passed.
template <class Condition>
bool LogViewWaitFor(Condition done) {
  for (int i = 0; i < 500 && !done(); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(10);
  }
  return done();
}

class LogView : public GuiTest {
 protected:
  // Opens the log view; its report button once it may be clicked.
  QPushButton* ReportButton() {
    Trigger("MenuItemViewLogs");
    auto* window = form->findChild<LogWindow*>("LogWindow");
    if (!window) {
      ADD_FAILURE() << "no log view";
      return nullptr;
    }
    auto* copy = window->findChild<QPushButton*>("ButtonCopyReport");
    EXPECT_TRUE(copy && LogViewWaitFor([&] { return copy->isEnabled(); }));
    return copy;
  }
};

std::string LogViewText(QPlainTextEdit* edit) {
  return edit->toPlainText().toStdString();
}

// A log of long lines opens at its left edge, its last line in view.
TEST_F(LogView, OpensAtTheLeftEdgeWithTheLastLineVisible) {
  ASSERT_TRUE(Create());
  Show();
  std::string log;
  for (int i = 0; i < 200; ++i)
    log += "[Tue] [core:error] line " + std::to_string(i) + " " + std::string(400, 'x') + "\n";
  WriteFile("apache/logs/error.log", log);
  Trigger("MenuItemViewLogs");
  auto* window = form->findChild<LogWindow*>("LogWindow");
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(LogViewWaitFor([&] { return window->AppliedPolls() >= 3; }));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  auto* web = window->findChild<QPlainTextEdit*>("LogViewWebServer");
  ASSERT_NE(web, nullptr);
  ASSERT_GT(web->horizontalScrollBar()->maximum(), 0);
  EXPECT_EQ(web->horizontalScrollBar()->value(), 0);
  EXPECT_GT(web->verticalScrollBar()->maximum(), 0);
  const QPoint bottomLeft(2, web->viewport()->height() - 2);
  EXPECT_EQ(web->cursorForPosition(bottomLeft).blockNumber(), web->blockCount() - 1)
      << web->verticalScrollBar()->value() << " of " << web->verticalScrollBar()->maximum();
}

TEST_F(LogView, ShowsEachLogsCurrentRunAndFollowsIt) {
  ASSERT_TRUE(Create());
  Show();
  WriteFile("apache/logs/error.log",
            "[Mon] [core:error] before the start\n"
            "[Tue] [mpm_winnt:notice] AH00455: Apache/2.4.58 (Win64) configured -- resuming "
            "normal operations\n"
            "[Tue] [core:error] [pid 9] AH00037: Symbolic link not allowed\n"
            // A user name a client chose: no start of a run, and its
            // paragraph separator and bidi override show escaped on one line.
            "[Tue] [auth_basic:error] [pid 9] [client 10.0.0.9:5] AH01618: user a\xE2\x80\xA9"
            "b\xE2\x80\xAE configured -- resuming normal operations\n");
  // Written by PHP on a Chinese Windows: GBK ("中文").
  WriteFile("php/logs/php_error.log", "[15-Dec-2026] PHP Warning: \xD6\xD0\xCE\xC4\r\n");
  std::filesystem::remove(root + "mysql/data/mysql_error.log");

  Trigger("MenuItemViewLogs");
  auto* window = form->findChild<LogWindow*>("LogWindow");
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(LogViewWaitFor([&] { return window->AppliedPolls() >= 3; }));

  auto* tabs = window->findChild<QTabWidget*>("LogTabs");
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->count(), 3);
  EXPECT_EQ(tabs->tabText(0).toStdString(), "Apache 错误日志");
  EXPECT_EQ(tabs->tabText(1).toStdString(), "Mysql 错误日志");
  EXPECT_EQ(tabs->tabText(2).toStdString(), "PHP 错误日志");

  auto* web = window->findChild<QPlainTextEdit*>("LogViewWebServer");
  auto* db = window->findChild<QPlainTextEdit*>("LogViewDatabase");
  auto* php = window->findChild<QPlainTextEdit*>("LogViewPhp");
  ASSERT_TRUE(web && db && php);
  EXPECT_TRUE(web->isReadOnly());
  EXPECT_EQ(LogViewText(web),
            "[Tue] [mpm_winnt:notice] AH00455: Apache/2.4.58 (Win64) configured -- resuming "
            "normal operations\n[Tue] [core:error] [pid 9] AH00037: Symbolic link not allowed\n"
            "[Tue] [auth_basic:error] [pid 9] [client 10.0.0.9:5] AH01618: user a\\u2029b\\u202E "
            "configured -- resuming normal operations");
  EXPECT_EQ(web->document()->blockCount(), 3);
  // The error line stands out; the start line does not.
  const QTextBlock first = web->document()->firstBlock();
  EXPECT_EQ(first.blockFormat().background().style(), Qt::NoBrush);
  EXPECT_NE(first.next().blockFormat().background().style(), Qt::NoBrush);

  EXPECT_EQ(LogViewText(db), "日志文件不存在：" + Slashed("mysql/data/mysql_error.log"));
  EXPECT_EQ(LogViewText(php), "[15-Dec-2026] PHP Warning: 中文");

  // Followed while open: a new line, then the log appears where there was none.
  {
    std::ofstream f(root + "apache/logs/error.log", std::ios::app);
    f << "[Tue] [core:notice] later\n";
  }
  WriteFile("mysql/data/mysql_error.log", "2026-12-15 0 [ERROR] InnoDB: damaged\n");
  EXPECT_TRUE(LogViewWaitFor([&] { return LogViewText(web).find("later") != std::string::npos; }))
      << LogViewText(web);
  EXPECT_TRUE(LogViewWaitFor([&] {
    return LogViewText(db) == "2026-12-15 0 [ERROR] InnoDB: damaged";
  })) << LogViewText(db);

  // A second click brings the same window forward.
  Trigger("MenuItemViewLogs");
  EXPECT_EQ(form->findChildren<LogWindow*>().size(), 1);
}

TEST_F(LogView, OpensTheFolderOfItsTabAsTheMenuDoes) {
  ASSERT_TRUE(Create());
  Trigger("MenuItemViewLogs");
  auto* window = form->findChild<LogWindow*>("LogWindow");
  ASSERT_NE(window, nullptr);
  auto* tabs = window->findChild<QTabWidget*>("LogTabs");
  auto* button = window->findChild<QPushButton*>("ButtonOpenLogFolder");
  ASSERT_TRUE(tabs && button);
  const std::string folders[] = {Native("apache/logs/"), Native("mysql/"), Native("php/logs/")};
  for (int tab = 0; tab < 3; ++tab) {
    tabs->setCurrentIndex(tab);
    platform.commands.clear();
    button->click();
    form->Gate().WaitIdle();
    ASSERT_EQ(platform.commands.size(), 1u) << tab;
    EXPECT_EQ(platform.commands[0].commandLine, "explorer " + folders[tab]);
  }
}

TEST_F(LogView, CopiesTheReportWithoutThePassword) {
  ASSERT_TRUE(Create());
  const std::string password = rt->records().userConfig.ApacheAuthPassword;
  ASSERT_GE(password.size(), 8u);
  // The access row's text on the panel would carry the password into the report.
  form->Panel().Append("\r\n用户名:quorix 密码:" + password);
  Trigger("MenuItemViewLogs");
  auto* window = form->findChild<LogWindow*>("LogWindow");
  ASSERT_NE(window, nullptr);
  auto* copy = window->findChild<QPushButton*>("ButtonCopyReport");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->text().toStdString(), "复制诊断报告");
  QGuiApplication::clipboard()->clear();
  ASSERT_TRUE(LogViewWaitFor([&] { return copy->isEnabled(); }));
  copy->click();
  form->Gate().WaitIdle();
  ASSERT_TRUE(LogViewWaitFor([&] { return !QGuiApplication::clipboard()->text().isEmpty(); }));
  const std::string report = QGuiApplication::clipboard()->text().toStdString();
  EXPECT_NE(report.find("Quorix support report"), std::string::npos) << report;
  EXPECT_NE(report.find("用户名:quorix 密码:********"), std::string::npos) << report;
  EXPECT_EQ(report.find(password), std::string::npos) << report;
  EXPECT_TRUE(Ran("sc qc apacheqx") || Ran("sc query apacheqx"));
  EXPECT_EQ(window->findChild<QLabel*>("LogReportStatus")->text().toStdString(),
            "诊断报告已复制到剪贴板。");
}

// The report is built beside the window: nothing is locked meanwhile, and a
// command of its own that runs out of time writes no panel line.
TEST_F(LogView, TheReportLocksNothingAndWritesNoPanelLine) {
  ASSERT_TRUE(Create());
  Show();
  std::atomic<bool> entered{false}, release{false};
  platform.handler = [&](const ProcessRequest& req) {
    if (req.commandLine.rfind("sc qc", 0) == 0) {
      entered = true;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ProcessResult r;
      r.timedOut = true;
      return r;
    }
    return Answer(req);
  };
  QPushButton* copy = ReportButton();
  ASSERT_NE(copy, nullptr);
  const std::string panel = PanelText();
  QGuiApplication::clipboard()->clear();
  copy->click();
  ASSERT_TRUE(LogViewWaitFor([&] { return entered.load(); }));
  QCoreApplication::processEvents();
  EXPECT_FALSE(form->Gate().Busy());
  EXPECT_TRUE(Button("ButtonRun")->isEnabled());
  EXPECT_TRUE(form->menuBar()->isEnabled());
  EXPECT_FALSE(copy->isEnabled());  // one report at a time
  release = true;
  ASSERT_TRUE(LogViewWaitFor([&] { return !QGuiApplication::clipboard()->text().isEmpty(); }));
  form->Gate().WaitIdle();
  EXPECT_EQ(PanelText(), panel);
}

// Run, Stop or Exit do not wait for the report: each of its commands that
// may take the whole command bound is ended, what comes after it is not run,
// and nothing half-made reaches the clipboard.
TEST_F(LogView, AnOperationCutsTheReportShort) {
  const struct Case {
    const char* name;
    const char* held;   // the start of the command that hangs
    const char* after;  // one that comes later in the report (and not in a start)
  } cases[] = {
      {"the service query", "sc query apacheqx", " -t -f "},
      {"the registration query", "sc qc apacheqx", " -t -f "},
      {"the configuration test", " -t -f ", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_TRUE(Create());
    Show();
    std::atomic<bool> entered{false}, endedByCut{false};
    platform.handler = [&](const ProcessRequest& req) {
      if (req.commandLine.find(c.held) != std::string::npos && !entered) {
        entered = true;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!(req.cut && *req.cut) && std::chrono::steady_clock::now() < until)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        endedByCut = req.cut && *req.cut;
        ProcessResult r;  // as the runner returns a child it ended
        r.timedOut = true;
        r.exitCode = kTimedOutExitCode;
        return r;
      }
      return Answer(req);
    };
    QPushButton* copy = ReportButton();
    ASSERT_NE(copy, nullptr);
    QGuiApplication::clipboard()->clear();
    copy->click();
    ASSERT_TRUE(LogViewWaitFor([&] { return entered.load(); }));
    const auto began = std::chrono::steady_clock::now();
    Click("ButtonRun");
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
    EXPECT_TRUE(endedByCut);
    EXPECT_TRUE(Ran("net start apacheqx"));
    if (c.after) {
      for (const auto& line : Commands()) EXPECT_EQ(line.find(c.after), std::string::npos) << line;
    }
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
    // Another report may be asked for.
    EXPECT_TRUE(LogViewWaitFor([&] { return copy->isEnabled(); }));
  }
}

}  // namespace
}  // namespace qx::test
