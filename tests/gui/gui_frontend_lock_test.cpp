// One front end per installation, one window per installation: a second
// window brings the running one forward and ends; qxctl, an older program's
// lock or a window that does not answer get the refusal box.
#include <sys/stat.h>
#include <unistd.h>

#include <QLocalSocket>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>

#include "app/frontend_guard.h"
#include "app/single_window.h"
#include "gui_fixture.h"
#include "platform/file_lock.h"
#include "platform/process_alive.h"

namespace qx::test {
namespace {

// The channel's private folder goes below the test's own temporary folder
// (TMPDIR), as it does for a user without XDG_RUNTIME_DIR.
class FrontEnd : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    tmp = root + "tmp";
    std::filesystem::create_directories(tmp);
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) oldRuntime_ = old;
    if (const char* old = std::getenv("TMPDIR")) oldTmp_ = old;
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", tmp.c_str(), 1);
    channelFolder = tmp + "/quorix-" + std::to_string(::geteuid());
  }
  void TearDown() override {
    if (oldRuntime_) ::setenv("XDG_RUNTIME_DIR", oldRuntime_->c_str(), 1);
    oldTmp_ ? ::setenv("TMPDIR", oldTmp_->c_str(), 1) : ::unsetenv("TMPDIR");
    GuiTest::TearDown();
  }
  // Another front end's hold on this installation: the operating system's
  // lock and the text it wrote.
  void HoldLock(FileLock& holder, const std::string& text) {
    ASSERT_EQ(holder.TryTake(FrontEndLockPath(root + "runner/")), FileLock::Take::Taken);
    ASSERT_TRUE(holder.Rewrite(text));
  }

  std::string tmp, channelFolder;

 private:
  std::optional<std::string> oldRuntime_, oldTmp_;
};

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Runs f on a thread of its own while this (the GUI) thread serves events: the
// window that answers a request lives here, the second start is elsewhere.
template <class F>
auto OffGuiThread(F f) {
  auto result = std::async(std::launch::async, std::move(f));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
      10000));
  return result.get();
}

// A peer that sends a line and waits until the channel closes the connection:
// what the channel answered (nothing, for a line that is no request).
std::string SendAndAwaitClose(const QString& name, const char* line) {
  return OffGuiThread([&] {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(2000)) return std::string("no connection");
    socket.write(line);
    socket.waitForBytesWritten(2000);
    while (socket.state() == QLocalSocket::ConnectedState && socket.waitForReadyRead(2000)) {
    }
    return socket.readAll().toStdString();
  });
}

TEST_F(FrontEnd, ASecondWindowIsRefusedUnlessAWindowOfThisInstallationAnswers) {
  ui = std::make_unique<QtUi>(desktop);
  rt = std::make_unique<Runtime>(platform, *ui);
  EXPECT_EQ(RunnerLocationOf(platform.programPath), root + "runner/");
  const std::string lockPath = FrontEndLockPath(root + "runner/");
  // Another process (this test's parent stands in for it) holds the lock.
  const std::string holder = std::to_string(getppid());
  struct Case {
    const char* what;
    std::string lockText;
  } const cases[] = {
      {"qxctl", holder + " qxctl\n"},
      {"an older program (pid only)", holder + "\n"},
      {"a window that does not listen", holder + " window\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    desktop.messages.clear();
    FileLock held;
    HoldLock(held, c.lockText);
    FrontEndLock second;
    EXPECT_EQ(TakeFrontEndLock(*rt, desktop, second, /*raiseTimeoutMs=*/300),
              FrontEndStart::Refused);
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_NE(desktop.messages[0].find("进程 " + holder), std::string::npos) << desktop.messages[0];
    EXPECT_EQ(ReadFile(lockPath.substr(root.size())), c.lockText);
  }

  // Once it is gone, the window takes the lock and says that a window holds it.
  FrontEndLock first;
  EXPECT_EQ(TakeFrontEndLock(*rt, desktop, first), FrontEndStart::Go);
  EXPECT_TRUE(first.held());
  EXPECT_EQ(ReadFile(lockPath.substr(root.size())),
            std::to_string(CurrentProcessId()) + " window\n");
}

TEST_F(FrontEnd, ARaiseRequestBringsTheWindowBackFromTheNotificationArea) {
  desktop.trayAvailable = true;
  ASSERT_TRUE(Create());
  Show();
  SingleWindowChannel channel(form.get());
  ASSERT_TRUE(ListenForLaterStarts(*rt, *form, channel));
  auto* tray = form->findChild<QSystemTrayIcon*>("TrayIcon1");
  ASSERT_NE(tray, nullptr);
  form->setWindowState(Qt::WindowMinimized);
  QTest::qWait(50);
  ASSERT_FALSE(form->isVisible());
  ASSERT_TRUE(tray->isVisible());

  // The running window's lock (this process plays it), as a second start of
  // this installation sees it.
  FileLock running;
  HoldLock(running, std::to_string(CurrentProcessId()) + " window\n");
  Runtime second(platform, *ui);
  FrontEndLock lock;
  EXPECT_EQ(OffGuiThread([&] { return TakeFrontEndLock(second, desktop, lock); }),
            FrontEndStart::OtherWindowRaised);
  EXPECT_TRUE(desktop.messages.empty()) << desktop.messages.front();
  // The window answers once it has raised itself: no wait needed.
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(form->isMinimized());
  EXPECT_EQ(form->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized), Qt::WindowNoState);
  EXPECT_FALSE(tray->isVisible());
  EXPECT_TRUE(QTest::qWaitForWindowActive(form.get(), 2000));

  // On screen behind another window, it is asked for the focus all the same.
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 2000));
  FrontEndLock again;
  EXPECT_EQ(OffGuiThread([&] { return TakeFrontEndLock(second, desktop, again); }),
            FrontEndStart::OtherWindowRaised);
  EXPECT_TRUE(QTest::qWaitForWindowActive(form.get(), 2000));
  EXPECT_FALSE(form->isMinimized());
}

// A window closed for good (the program waits for its jobs on the way out)
// is not brought back by a later start's request, nor said to be.
TEST_F(FrontEnd, AClosedWindowIsNotRaised) {
  desktop.trayAvailable = true;
  ASSERT_TRUE(Create());
  Show();
  SingleWindowChannel channel(form.get());
  channel.RaiseOnlyWhile([this] { return !form->Ended(); });
  ASSERT_TRUE(ListenForLaterStarts(*rt, *form, channel));
  EXPECT_EQ(SendAndAwaitClose(WindowChannelName(*rt), "raise\n"), "raised\n");
  ASSERT_TRUE(form->close());
  ASSERT_FALSE(form->isVisible());
  EXPECT_EQ(SendAndAwaitClose(WindowChannelName(*rt), "raise\n"), "");
  EXPECT_FALSE(form->isVisible());
}

// Whoever else listens under the window's name (here this process, while the
// lock names another) is not the window: it is not believed, and the second
// start says who holds the installation.
TEST_F(FrontEnd, AListenerThatDoesNotHoldTheLockRaisesNothing) {
  ASSERT_TRUE(Create());
  SingleWindowChannel stranger(form.get());
  ASSERT_TRUE(ListenForLaterStarts(*rt, *form, stranger));
  const std::string holder = std::to_string(getppid());
  FileLock lock;
  HoldLock(lock, holder + " window\n");

  Runtime second(platform, *ui);
  FrontEndLock mine;
  EXPECT_EQ(OffGuiThread([&] { return TakeFrontEndLock(second, desktop, mine, 1000); }),
            FrontEndStart::Refused);
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_NE(desktop.messages[0].find("进程 " + holder), std::string::npos) << desktop.messages[0];
  // A later peer's line answered (connections are taken in order) means the
  // second start's connection has been taken and dealt with too.
  EXPECT_EQ(SendAndAwaitClose(WindowChannelName(*rt), "ping\n"), "");
  EXPECT_FALSE(form->isVisible());
}

// Only the user reaches the channel: its folder and socket are closed to
// everyone else.
TEST_F(FrontEnd, TheChannelIsTheUsersAlone) {
  ASSERT_TRUE(Create());
  SingleWindowChannel channel(form.get());
  ASSERT_TRUE(ListenForLaterStarts(*rt, *form, channel));
  const std::string socket = channelFolder + "/" + FrontEndChannelName(root + "runner/");
  EXPECT_EQ(WindowChannelName(*rt).toStdString(), socket);
  EXPECT_EQ(ModeOf(channelFolder), 0700u);
  ASSERT_TRUE(std::filesystem::is_socket(socket));
  EXPECT_EQ(ModeOf(socket) & 077, 0u);
}

// A window that cannot listen says so in the trace (and a later start gets
// the refusal box); the trace level is known once the start-up has run.
TEST_F(FrontEnd, AFailedListenIsTraced) {
  WriteConfigIni("", /*debugMode=*/1);
  // Someone else's link where the private folder belongs.
  std::filesystem::create_directory_symlink(root + "runner", channelFolder);
  Build();
  Show();
  SingleWindowChannel channel(form.get());
  EXPECT_FALSE(ListenForLaterStarts(*rt, *form, channel));
  form->StartUp();
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->StartupDone(); }, 10000));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return platform.console.find("SingleWindowChannel") != std::string::npos; }, 2000))
      << platform.console;
  EXPECT_NE(platform.console.find(channelFolder), std::string::npos) << platform.console;
}

TEST(SingleWindow, TwoInstallationsHaveTwoChannelsThatDoNotCross) {
  QWidget windowA, windowB;
  SingleWindowChannel channelA(&windowA), channelB(&windowB);
  const QString nameA = QString::fromStdString(FrontEndChannelName("/srv/qx_a/runner/"));
  const QString nameB = QString::fromStdString(FrontEndChannelName("/srv/qx_b/runner/"));
  ASSERT_TRUE(channelA.Listen(nameA));
  ASSERT_TRUE(channelB.Listen(nameB));

  EXPECT_TRUE(OffGuiThread([&] { return RequestRaise(nameB, CurrentProcessId(), 2000); }));
  EXPECT_TRUE(windowB.isVisible());
  EXPECT_FALSE(windowA.isVisible());

  EXPECT_TRUE(OffGuiThread([&] { return RequestRaise(nameA, CurrentProcessId(), 2000); }));
  EXPECT_TRUE(windowA.isVisible());

  // A third installation has no window: nobody answers, and quickly.
  const QString nameC = QString::fromStdString(FrontEndChannelName("/srv/qx_c/runner/"));
  EXPECT_FALSE(OffGuiThread([&] { return RequestRaise(nameC, CurrentProcessId(), 300); }));
}

TEST(SingleWindow, APeerThatIsNotASecondStartRaisesNothing) {
  QWidget window;
  SingleWindowChannel channel(&window);
  const QString name = QString::fromStdString(FrontEndChannelName("/srv/qx_peer/runner/"));
  ASSERT_TRUE(channel.Listen(name));

  // The channel has read the line and closed the connection when the peer
  // sees it closed: whatever it did about the line, it has done.
  EXPECT_EQ(SendAndAwaitClose(name, "show me everything\n"), "");
  EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace qx::test
