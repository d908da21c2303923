// The access row and the access account dialog.
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "gui_fixture.h"

namespace qx::test {
namespace {

// Each test starts from the fresh folder and fake platform of GuiTest and must call Create before
// it uses form or rt. A direct click can return while its job still runs on the worker, so
// Gate().WaitIdle() comes before the outcome is read; Trigger waits by itself.
class AccessRow : public GuiTest {
 protected:
  // The count runs from set-up and takes in start-up's commands, so tests compare it with an
  // earlier count rather than with a fixed number.
  int PasswordFileRuns() const {
    int n = 0;
    for (const auto& c : Commands())
      if (c.find("htpasswd") != std::string::npos) ++n;
    return n;
  }
  QColor LabelColour() {
    return Find<QLabel>("apacheAuthLabel")->palette().color(QPalette::WindowText);
  }
  // Opens the account dialog from the menu and lets script play the user.
  void WithAccountDialog(const std::function<void(QDialog*)>& script) {
    // RunModal calls this once the dialog is shown and rejects the dialog afterwards if it is
    // still visible. The script therefore has to do its typing, clicking and visibility checks
    // while it runs: after Trigger returns the dialog is closed in any case.
    desktop.onModal = script;
    Trigger("MenuItemChangeAuthAccount");
    // The script usually refers to locals of the calling test, so it must not stay behind for a
    // later dialog.
    desktop.onModal = nullptr;
  }
  void Type(const char* field, const std::string& text) {
    Find<QLineEdit>(field)->setText(QString::fromStdString(text));
  }
};

TEST_F(AccessRow, ShowsTheGeneratedAccountInDarkRed) {
  ASSERT_TRUE(Create());
  Show();
  EXPECT_EQ(rt->records().userConfig.ApacheAuthAccount, "quorix");
  // Checked first, because with an empty password the label comparison below would also accept a
  // row that shows none.
  ASSERT_FALSE(rt->records().userConfig.ApacheAuthPassword.empty());
  EXPECT_EQ(Find<QLabel>("apacheAuthLabel")->text().toStdString(),
            "用户名:quorix 密码:" + rt->records().userConfig.ApacheAuthPassword);
  EXPECT_EQ(LabelColour(), QColor(128, 0, 0));
  EXPECT_TRUE(Find<QLabel>("apacheAuthChangeBtn")->isEnabled());
}

TEST_F(AccessRow, ToggleRewritesTheFilesAndRecolours) {
  ASSERT_TRUE(Create());
  Show();
  auto* toggle = Find<QCheckBox>("apacheAuthToggle");
  const int before = PasswordFileRuns();
  toggle->click();
  form->Gate().WaitIdle();
  EXPECT_FALSE(rt->records().userConfig.EnableApacheAuth);
  EXPECT_EQ(LabelColour(), QColor(128, 128, 128));
  EXPECT_FALSE(Find<QLabel>("apacheAuthChangeBtn")->isEnabled());
  EXPECT_EQ(PasswordFileRuns(), before);  // off: no password file to build

  // The label stays clickable and opens the dialog.
  bool opened = false;
  // Set directly instead of through WithAccountDialog, which uses the menu: here the click on the
  // label has to be what opens the dialog.
  desktop.onModal = [&](QDialog* d) { opened = d->objectName() == "AuthConfigDialogForm"; };
  QTest::mouseClick(Find<QLabel>("apacheAuthLabel"), Qt::LeftButton);
  EXPECT_TRUE(opened);

  toggle->click();
  form->Gate().WaitIdle();
  EXPECT_TRUE(rt->records().userConfig.EnableApacheAuth);
  EXPECT_EQ(LabelColour(), QColor(128, 0, 0));
  EXPECT_TRUE(Find<QLabel>("apacheAuthChangeBtn")->isEnabled());
  // Switching off and on again adds one run, not two, since only switching on builds the password
  // file.
  EXPECT_EQ(PasswordFileRuns(), before + 1);
}

// The password file's tool is waited for: on the worker, so a tool that hangs
// leaves the window answering (locked, like any operation).
TEST_F(AccessRow, TheToggleRunsThePasswordToolOffTheWindowsThread) {
  ASSERT_TRUE(Create());
  Show();
  auto* toggle = Find<QCheckBox>("apacheAuthToggle");
  // Switched off first, while the tool still answers at once, so that the timed click below
  // switches on, the direction that runs htpasswd.
  toggle->click();
  form->Gate().WaitIdle();
  // Atomic because the handler uses them on the worker while the test uses them on the window's
  // thread.
  std::atomic<bool> entered{false}, release{false};
  platform.handler = [&](const ProcessRequest& req) {
    if (req.commandLine.find("htpasswd") != std::string::npos) {
      entered = true;
      // Bounded, so that a window that waits here fails instead of hanging.
      for (int i = 0; i < 3000 && !release; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return Answer(req);
  };
  QElapsedTimer t;
  t.start();
  toggle->click();
  // The handler can hold the tool for 3000 sleeps of at least 1 ms, so a click that waited for it
  // would take 3 seconds or more and miss this limit.
  EXPECT_LT(t.elapsed(), 2000) << "the click waited for the tool";
  EXPECT_TRUE(form->Gate().Busy());
  while (!entered && t.elapsed() < 10000) QCoreApplication::processEvents();
  EXPECT_TRUE(entered);
  // Has to come before WaitIdle, which would otherwise sit through the rest of the handler's
  // bounded wait.
  release = true;
  form->Gate().WaitIdle();
  EXPECT_TRUE(rt->records().userConfig.EnableApacheAuth);
  EXPECT_EQ(LabelColour(), QColor(128, 0, 0));
}

// The dialog's confirmation waits for the same tool: on the worker too, the
// dialog disabled meanwhile, closed once the files are written.
TEST_F(AccessRow, TheDialogWaitsForThePasswordToolOffTheWindowsThread) {
  ASSERT_TRUE(Create());
  std::atomic<bool> release{false};
  // Installed after Create, so that no htpasswd run at start-up is held up.
  platform.handler = [&](const ProcessRequest& req) {
    if (req.commandLine.find("htpasswd") != std::string::npos)
      for (int i = 0; i < 3000 && !release; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return Answer(req);
  };
  bool answeredAtOnce = false, disabledMeanwhile = false, closedAfter = false;
  WithAccountDialog([&](QDialog* d) {
    Type("authAccountInput", "alice");
    Type("authPasswordInput", "s3cret pass");
    QElapsedTimer t;
    t.start();
    QTest::mouseClick(Find<QPushButton>("ConfirmButton"), Qt::LeftButton);
    answeredAtOnce = t.elapsed() < 2000;
    // Read before release is set, while the tool is still held: the dialog must be on screen but
    // refuse input, with the gate busy.
    disabledMeanwhile = !d->isEnabled() && d->isVisible() && form->Gate().Busy();
    release = true;
    form->Gate().WaitIdle();
    // Enabled again as well as closed, because the same dialog object serves the next opening and
    // would otherwise come up unusable.
    closedAfter = !d->isVisible() && d->isEnabled();
  });
  EXPECT_TRUE(answeredAtOnce) << "the click waited for the tool";
  EXPECT_TRUE(disabledMeanwhile);
  EXPECT_TRUE(closedAfter);
  EXPECT_EQ(Find<QLabel>("apacheAuthLabel")->text().toStdString(), "用户名:alice 密码:s3cret pass");
}

TEST_F(AccessRow, SettingTheBoxFromCodeDoesNotApplyAgain) {
  ASSERT_TRUE(Create());
  Show();
  Find<QCheckBox>("apacheAuthToggle")->click();  // off, by the user
  form->Gate().WaitIdle();
  const int before = PasswordFileRuns();
  // Changed in the records only, so that RefreshAuthPanel is what moves the box. Setting it from
  // there must not count as the user's click, which would run htpasswd again.
  rt->records().userConfig.EnableApacheAuth = true;
  form->RefreshAuthPanel();
  EXPECT_TRUE(Find<QCheckBox>("apacheAuthToggle")->isChecked());
  EXPECT_EQ(PasswordFileRuns(), before);
}

// The row's labels change width with the account, the language and the fonts
// the system gives; when they no longer fit on one line the row grows a line
// and the panel above gives way, with no resize of the window to prompt it.
TEST_F(AccessRow, ALongerAccountGrowsTheRowRatherThanCuttingIt) {
  ASSERT_TRUE(Create());
  Show();
  auto* row = Find<QWidget>("FlowPanel1");
  auto* panel = Find<QWidget>("MemoMessager");
  auto fits = [&] {
    for (const char* name :
         {"apacheAuthToggle", "apacheAuthLabel", "apacheAuthChangeBtn", "copyAuthPassword"}) {
      const QRect r = Find<QWidget>(name)->geometry();
      // QRect's bottom() and right() are the last pixels inside the rectangle: a label at top 0
      // with height 20 has bottom 19 and just fits a row 20 high, hence >= and not >.
      if (r.bottom() >= row->height() || r.right() >= row->width()) return false;
    }
    // A taller row must take its space from the panel and not lie over it.
    return panel->geometry().bottom() < row->geometry().top();
  };
  const int oneLine = row->height();
  EXPECT_TRUE(fits());

  rt->records().userConfig.ApacheAuthPassword = std::string(30, 'p');
  form->RefreshAuthPanel();
  // Qt posts layout requests instead of laying out at once, so the old geometry would be read if
  // they were not delivered here.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents();
  EXPECT_GT(row->height(), oneLine);
  EXPECT_TRUE(fits()) << "the access row was cut";

  // The way back counts too: a row that only ever grew would keep the extra line for good.
  rt->records().userConfig.ApacheAuthPassword = "short";
  form->RefreshAuthPanel();
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(row->height(), oneLine);
  EXPECT_TRUE(fits());
}

TEST_F(AccessRow, CopyPutsExactlyThePasswordOnTheClipboard) {
  ASSERT_TRUE(Create());
  Show();
  auto* copy = Find<QLabel>("copyAuthPassword");
  QTest::mouseClick(copy, Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
            rt->records().userConfig.ApacheAuthPassword);
  EXPECT_EQ(copy->text().toStdString(), "已复制");
  // Stands for the mouse moving off the label, which is what brings the caption back after a copy.
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(copy, &leave);
  EXPECT_EQ(copy->text().toStdString(), "复制密码");
}

TEST_F(AccessRow, DialogSavesThePairAndUpdatesTheRowBeforeClosing) {
  ASSERT_TRUE(Create());
  Show();
  std::string labelWhileOpen;
  WithAccountDialog([&](QDialog* d) {
    EXPECT_EQ(d->windowTitle().toStdString(), "配置访问验证账号");
    EXPECT_EQ(Find<QLineEdit>("authAccountInput")->text().toStdString(), "quorix");
    Type("authAccountInput", "alice");
    Type("authPasswordInput", "s3cret pass");
    QTest::mouseClick(Find<QPushButton>("ConfirmButton"), Qt::LeftButton);
    form->Gate().WaitIdle();
    // Still inside the script, so the menu command has not returned: the row must already show the
    // new pair and cannot rely on a refresh made after the dialog.
    labelWhileOpen = Find<QLabel>("apacheAuthLabel")->text().toStdString();
    EXPECT_FALSE(d->isVisible());
  });
  EXPECT_EQ(labelWhileOpen, "用户名:alice 密码:s3cret pass");
  EXPECT_EQ(rt->records().userConfig.ApacheAuthAccount, "alice");
  EXPECT_EQ(rt->records().userConfig.ApacheAuthPassword, "s3cret pass");
  const std::string saved = ReadFile("runner/config.user.json");
  // The quotes are part of the search, so a longer value that merely contains the name does not
  // match.
  EXPECT_NE(saved.find("\"alice\""), std::string::npos);
  // The password reaches htpasswd on standard input, never on its command line.
  bool sawAccount = false;
  for (const auto& c : platform.commands) {
    if (c.commandLine.find("htpasswd") == std::string::npos) continue;
    EXPECT_EQ(c.commandLine.find("s3cret"), std::string::npos);
    // One match is enough, since the list reaches back to set-up and earlier htpasswd runs can
    // name the former account.
    sawAccount = sawAccount || c.commandLine.find("alice") != std::string::npos;
  }
  // Also guards the loop: without any htpasswd command the check for the password would pass
  // having looked at nothing.
  EXPECT_TRUE(sawAccount);
}

TEST_F(AccessRow, DialogRefusesWhatThePasswordFileCannotHold) {
  struct Case {
    std::string account, password, message;
  };
  std::string chinese;  // 86 characters, 258 bytes
  // A limit counted in characters would let these 86 through. Counted in UTF-8 bytes, 86 * 3 = 258
  // is over 255, while 85 of them would be exactly 255.
  for (int i = 0; i < 86; ++i) chinese += "汉";
  for (const Case& c :
       {Case{"", "pw", "用户名或密码不能为空。"}, Case{"bob", "", "用户名或密码不能为空。"},
        Case{"bob:x", "pw", "用户名不能包含冒号（:）。"},
        Case{"bob\tx", "pw", "用户名和密码不能包含换行符等控制字符。"},
        Case{std::string(256, 'a'), "pw", "用户名不能超过 255 个字节（一个汉字占 3 个字节）。"},
        Case{"bob", chinese, "密码不能超过 255 个字节（一个汉字占 3 个字节）。"}}) {
    SCOPED_TRACE(c.account.substr(0, 20));
    // The framework has already set up once, so each case tears down first, which ends the jobs
    // and destroys the windows before their folder goes. Starting afresh keeps one case's messages
    // and typed text out of the next.
    TearDown();
    SetUp();
    ASSERT_TRUE(Create());
    // A copy, so that it still holds the old pair if the dialog changes the records.
    const UserConfiguration stored = rt->records().userConfig;
    const int runs = PasswordFileRuns();
    bool stayedOpen = false;
    WithAccountDialog([&](QDialog* d) {
      Type("authAccountInput", c.account);
      Type("authPasswordInput", c.password);
      QTest::mouseClick(Find<QPushButton>("ConfirmButton"), Qt::LeftButton);
      form->Gate().WaitIdle();
      stayedOpen = d->isVisible();
    });
    EXPECT_TRUE(stayedOpen);
    // Comparing the whole list also fails on a second box, not just on a wrong or missing text.
    EXPECT_EQ(desktop.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(rt->records().userConfig.ApacheAuthAccount, stored.ApacheAuthAccount);
    EXPECT_EQ(rt->records().userConfig.ApacheAuthPassword, stored.ApacheAuthPassword);
    EXPECT_EQ(PasswordFileRuns(), runs);
  }
}

TEST_F(AccessRow, AnErrorApplyingThePairKeepsTheDialogOpenWithThePairSaved) {
  ASSERT_TRUE(Create());
  // Needed before the next call, which throws when the path does not exist.
  ASSERT_TRUE(std::filesystem::exists(rt->records().apache.AuthFile));
  // Leaves the file without write permission, so that applying the pair fails at this file after
  // the settings have been saved.
  std::filesystem::permissions(rt->records().apache.AuthFile,
                               std::filesystem::perms::owner_read |
                                   std::filesystem::perms::group_read |
                                   std::filesystem::perms::others_read);
  bool stayedOpen = false;
  WithAccountDialog([&](QDialog* d) {
    Type("authAccountInput", "alice");
    Type("authPasswordInput", "s3cret pass");
    QTest::mouseClick(Find<QPushButton>("ConfirmButton"), Qt::LeftButton);
    form->Gate().WaitIdle();
    stayedOpen = d->isVisible();
  });
  EXPECT_TRUE(stayedOpen);
  ASSERT_EQ(desktop.messages.size(), 1u);
  // The message has to name the file, so the user can tell which one could not be written.
  EXPECT_NE(desktop.messages[0].find(rt->records().apache.AuthFile), std::string::npos)
      << desktop.messages[0];
  // A failure in applying does not roll the pair back: the records and the settings file both keep
  // the new account.
  EXPECT_EQ(rt->records().userConfig.ApacheAuthAccount, "alice");
  EXPECT_NE(ReadFile("runner/config.user.json").find("\"alice\""), std::string::npos);
}

TEST_F(AccessRow, ClosingWithTheCloseBoxKeepsTheTypedTextButStoresNothing) {
  ASSERT_TRUE(Create());
  const std::string account = rt->records().userConfig.ApacheAuthAccount;
  // The script only types and returns, so RunModal rejects the dialog, as closing it without
  // confirming does.
  WithAccountDialog([&](QDialog*) { Type("authAccountInput", "typed"); });
  EXPECT_EQ(rt->records().userConfig.ApacheAuthAccount, account);
  std::string shown;
  // The second opening shows the same dialog object, whose field must keep the text although the
  // records still hold the old account.
  WithAccountDialog(
      [&](QDialog*) { shown = Find<QLineEdit>("authAccountInput")->text().toStdString(); });
  EXPECT_EQ(shown, "typed");
}

}  // namespace
}  // namespace qx::test
