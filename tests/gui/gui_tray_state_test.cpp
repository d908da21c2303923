// The notification-area icon tells how the servers fare while the window is
// out of sight: its picture, its tooltip, and one notice when a server stops
// without the window's doing.
#include <QCoreApplication>
#include <QImage>
#include <QSystemTrayIcon>

#include "app/tray_icon.h"
#include "app/tray_pictures.h"
#include "gui_fixture.h"

namespace qx::test {
namespace {

constexpr int kTraySizes[] = {16, 20, 24, 32};

QImage TrayStateImage(const QIcon& icon, int size) {
  return icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The share of pixels whose grey value differs noticeably: two pictures that
// differ in colour alone come out near nothing here.
double TrayStateGreyDifference(const QImage& a, const QImage& b) {
  int differing = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      // Transparent corners count as white: the tray's background.
      auto grey = [](QRgb p) {
        const int alpha = qAlpha(p);
        return (qGray(p) * alpha + 255 * (255 - alpha)) / 255;
      };
      if (std::abs(grey(a.pixel(x, y)) - grey(b.pixel(x, y))) > 48) ++differing;
    }
  return static_cast<double>(differing) / (a.width() * a.height());
}

class TrayState : public GuiTest {
 protected:
  QSystemTrayIcon* Icon() { return Find<QSystemTrayIcon>("TrayIcon1"); }
  // The picture shown, as the look it was drawn for.
  bool Shows(TrayLook look) {
    for (int size : kTraySizes)
      if (TrayStateImage(Icon()->icon(), size) != TrayStateImage(TrayPicture(look), size))
        return false;
    return true;
  }
  std::string ToolTip() { return Icon()->toolTip().toStdString(); }
  void MinimiseToTray() {
    desktop.trayAvailable = true;
    Show();
    form->setWindowState(Qt::WindowMinimized);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    ASSERT_TRUE(Icon()->isVisible());
  }
  void RecordNotices() {
    auto* tray = form->findChild<TrayIcon*>();
    ASSERT_NE(tray, nullptr);
    QObject::connect(tray, &TrayIcon::noticeShown, form.get(),
                     [this](const QString& title, const QString& text) {
                       notices.push_back({title.toStdString(), text.toStdString()});
                     });
  }
  void SetPendingAnswer(const char* service, const char* state) {
    platform.handler = [this, service, state](const ProcessRequest& req) {
      if (req.commandLine == std::string("sc query ") + service) {
        ProcessResult r;
        r.out = std::string("\r\nSERVICE_NAME: ") + service +
                "\r\n        TYPE               : 10  WIN32_OWN_PROCESS  \r\n"
                "        STATE              : " +
                state + "\r\n";
        return r;
      }
      return Answer(req);
    };
  }
  void AnswerFromTheWorld() {
    platform.handler = [this](const ProcessRequest& req) { return Answer(req); };
  }

  struct Notice {
    std::string title, text;
  };
  std::vector<Notice> notices;
};

TEST_F(TrayState, ThreePicturesTellTheStatesApartEvenInGrey) {
  struct LookCase {
    const char* web;
    const char* database;
    TrayLook look;
  };
  const LookCase cases[] = {
      {"running", "running", TrayLook::kRunning}, {"running", "stopped", TrayLook::kPartly},
      {"stopped", "running", TrayLook::kPartly},  {"running", "starting", TrayLook::kPartly},
      {"starting", "stopped", TrayLook::kPartly}, {"stopped", "stopping", TrayLook::kPartly},
      {"failed", "running", TrayLook::kPartly},   {"stopped", "stopped", TrayLook::kStopped},
      {"failed", "unknown", TrayLook::kStopped},  {"unknown", "unknown", TrayLook::kStopped},
  };
  for (const LookCase& c : cases)
    EXPECT_EQ(TrayLookOf(c.web, c.database), c.look) << c.web << " / " << c.database;

  const TrayLook looks[] = {TrayLook::kRunning, TrayLook::kPartly, TrayLook::kStopped};
  for (int size : kTraySizes) {
    for (TrayLook look : looks) {
      // Drawn at this size, not scaled from another.
      EXPECT_TRUE(TrayPicture(look).availableSizes().contains(QSize(size, size))) << size;
    }
    for (int i = 0; i < 3; ++i)
      for (int j = i + 1; j < 3; ++j) {
        const double share = TrayStateGreyDifference(TrayStateImage(TrayPicture(looks[i]), size),
                                                     TrayStateImage(TrayPicture(looks[j]), size));
        EXPECT_GT(share, 0.15) << "looks " << i << " and " << j << " at " << size << " px";
      }
  }
}

TEST_F(TrayState, PictureFollowsTheServersThroughOperationsPollsAndPendingStates) {
  world.Set({{"apacheqx", ServiceWorld::Running}, {"mysqlqx", ServiceWorld::Running}});
  ASSERT_TRUE(Create());
  MinimiseToTray();
  EXPECT_TRUE(Shows(TrayLook::kRunning));

  // Stopped from elsewhere: one runs.
  world.Set({{"apacheqx", ServiceWorld::Stopped}});
  PollNow();
  EXPECT_TRUE(Shows(TrayLook::kPartly));

  // Our own stop, from the tray's menu: none runs.
  world.Set({{"apacheqx", ServiceWorld::Running}});
  PollNow();
  EXPECT_TRUE(Shows(TrayLook::kRunning));
  Action("TrayItemStop")->trigger();
  form->Gate().WaitIdle();
  ASSERT_TRUE(Button("ButtonRun")->isEnabled()) << PanelText();
  EXPECT_TRUE(Shows(TrayLook::kStopped));

  // A start under way somewhere else: pending counts as partly.
  SetPendingAnswer("mysqlqx", "2  START_PENDING");
  PollNow();
  EXPECT_TRUE(Shows(TrayLook::kPartly));
  AnswerFromTheWorld();
  PollNow();
  EXPECT_TRUE(Shows(TrayLook::kStopped));

  // Our own start: both run.
  Action("TrayItemRun")->trigger();
  form->Gate().WaitIdle();
  ASSERT_FALSE(Button("ButtonRun")->isEnabled()) << PanelText();
  EXPECT_TRUE(Shows(TrayLook::kRunning));
}

TEST_F(TrayState, ToolTipNamesBothServicesWithStateAndPortInTheCurrentLanguage) {
  UseShippedLanguages();
  world.Set({{"apacheqx", ServiceWorld::Running}, {"mysqlqx", ServiceWorld::Stopped}});
  ASSERT_TRUE(Create());
  Show();
  const std::string web = std::to_string(rt->records().apache.Port);
  const std::string database = std::to_string(rt->records().mysql.Port);
  // The window's title stays the first line.
  EXPECT_EQ(ToolTip(), "Quorix集成运行环境 " QX_VERSION "\napacheqx: 运行中，端口 " + web +
                           "\nmysqlqx: 已停止，端口 " + database);

  Trigger("MenuItemEn");
  EXPECT_EQ(ToolTip(), "Quorix Integrated Runtime Environment " QX_VERSION
                       "\napacheqx: running, port " +
                           web + "\nmysqlqx: stopped, port " + database);

  // A state change, and a port moved by the port dialog's records.
  world.Set({{"mysqlqx", ServiceWorld::Running}});
  rt->records().mysql.Port = 3307;
  PollNow();
  EXPECT_EQ(ToolTip(), "Quorix Integrated Runtime Environment " QX_VERSION
                       "\napacheqx: running, port " +
                           web + "\nmysqlqx: running, port 3307");

  Trigger("MenuItemZhtw");
  EXPECT_NE(ToolTip().find("\napacheqx: 執行中，連接埠 " + web + "\n"), std::string::npos)
      << ToolTip();
}

TEST_F(TrayState, OneNoticeForAStopFromOutsideAndNoneForOurOwn) {
  UseShippedLanguages();
  world.Set({{"apacheqx", ServiceWorld::Running}, {"mysqlqx", ServiceWorld::Running}});
  ASSERT_TRUE(Create());
  RecordNotices();
  MinimiseToTray();

  world.Set({{"apacheqx", ServiceWorld::Stopped}});
  PollNow();
  PollNow();  // finds the same: nothing new to tell
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].text, "apacheqx 已意外停止。");
  EXPECT_EQ(notices[0].title, form->windowTitle().toStdString());

  // Our own stop, and the polls after it: no notice.
  world.Set({{"apacheqx", ServiceWorld::Running}});
  PollNow();
  Action("TrayItemStop")->trigger();
  form->Gate().WaitIdle();
  ASSERT_TRUE(Button("ButtonRun")->isEnabled()) << PanelText();
  PollNow();
  EXPECT_EQ(notices.size(), 1u);

  // Both stop at once, in English now: one notice naming both.
  Trigger("MenuItemEn");
  Action("TrayItemRun")->trigger();
  form->Gate().WaitIdle();
  ASSERT_FALSE(Button("ButtonRun")->isEnabled()) << PanelText();
  world.Set({{"apacheqx", ServiceWorld::Stopped}, {"mysqlqx", ServiceWorld::NotInstalled}});
  PollNow();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[1].text, "apacheqx stopped unexpectedly.\nmysqlqx stopped unexpectedly.");
}

TEST_F(TrayState, AVisibleWindowTellsInItsPanelAndRaisesNoNotice) {
  world.Set({{"apacheqx", ServiceWorld::Running}, {"mysqlqx", ServiceWorld::Running}});
  desktop.trayAvailable = true;
  ASSERT_TRUE(Create());
  RecordNotices();
  Show();
  world.Set({{"mysqlqx", ServiceWorld::Stopped}});
  PollNow();
  EXPECT_NE(PanelText().find("mysqlqx 已意外停止。"), std::string::npos);
  EXPECT_TRUE(notices.empty());
}

}  // namespace
}  // namespace qx::test
