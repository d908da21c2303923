// The port dialog: stored values on show, saving, refusals and the spinners.
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "gui_fixture.h"

namespace qx::test {
namespace {

// A modal dialog holds its caller until it closes, so a test cannot open it and then look at it.
// The checks are passed in as a script that runs while the dialog is open, and the helpers for
// fields and the save button are meant to be called from inside that script.
class PortDialog : public GuiTest {
 protected:
  void WithPortDialog(const std::function<void(QDialog*)>& script) {
    desktop.onModal = script;
    Trigger("MenuItem2");
    // Scripts capture the test's locals by reference, so none may stay installed for a later modal
    // dialog.
    desktop.onModal = nullptr;
  }
  QLineEdit* Edit(const char* name) { return Find<QLineEdit>(name); }
  void Save() { QTest::mouseClick(Find<QPushButton>("Button1"), Qt::LeftButton); }
};

TEST_F(PortDialog, ShowsTheStoredSettingsNotEarlierEdits) {
  WriteFile(
      "runner/config.user.json",
      "{\"apache\": {\"port\": 8081}, \"mysql\": {\"port\": 3310}, \"AutoChangePort\": true}");
  ASSERT_TRUE(Create());
  WithPortDialog([&](QDialog* d) {
    EXPECT_EQ(d->windowTitle().toStdString(), "配置端口");
    EXPECT_EQ(Edit("Edit1")->text(), "8081");
    EXPECT_EQ(Edit("Edit2")->text(), "3310");
    EXPECT_TRUE(Find<QCheckBox>("CheckBox1")->isChecked());
    Edit("Edit1")->setText("1234");  // closed with the close box afterwards
  });
  // The second opening must show 8081 again and not the unsaved 1234.
  WithPortDialog([&](QDialog*) { EXPECT_EQ(Edit("Edit1")->text(), "8081"); });
  EXPECT_EQ(rt->records().userConfig.ApachePort, 8081);
}

TEST_F(PortDialog, SavingStoresBothPortsAndUsesThemAtOnce) {
  world.Set({{"apacheqx", ServiceWorld::Running}, {"mysqlqx", ServiceWorld::Running}});
  ASSERT_TRUE(Create());
  WithPortDialog([&](QDialog* d) {
    Edit("Edit1")->setText("8080");
    Edit("Edit2")->setText("3307");
    Find<QCheckBox>("CheckBox1")->setChecked(true);
    Save();
    EXPECT_FALSE(d->isVisible());
  });
  EXPECT_EQ(rt->records().userConfig.ApachePort, 8080);
  EXPECT_EQ(rt->records().userConfig.MysqlPort, 3307);
  EXPECT_TRUE(rt->records().userConfig.AutoChangePort);
  // Saving has to reach three places: the user settings, the server records used by the running
  // program, and the file on disk.
  EXPECT_EQ(rt->records().apache.Port, 8080);
  EXPECT_EQ(rt->records().mysql.Port, 3307);
  EXPECT_NE(ReadFile("runner/config.user.json").find("8080"), std::string::npos);
  Click("ButtonVisit");
  EXPECT_EQ(desktop.urls, std::vector<std::string>{"http://127.0.0.1:8080/"});
}

TEST_F(PortDialog, RefusesBadPortsAndStoresNeitherField) {
  struct Case {
    const char *web, *db, *message;
  };
  // Each row pairs one bad field with a good one, so storing the good one by itself would show up
  // below. The twenty-digit number exceeds 64 bits and must still be reported as an invalid port,
  // not as a non-integer.
  const Case cases[] = {
      {"0", "3307", "端口号 0 无效"},
      {"8080", "65536", "端口号 65536 无效"},
      {"99999999999999999999", "3307", "端口号 99999999999999999999 无效"},
      {"8080", "", "\"\" is an invalid integer"},
      {"", "3307", "\"\" is an invalid integer"},
  };
  ASSERT_TRUE(Create());
  const std::string savedBefore = ReadFile("runner/config.user.json");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.web) + "/" + c.db);
    desktop.messages.clear();
    // Noted inside the script and checked outside it, since the dialog is only looked at while it
    // is open.
    bool stayedOpen = false;
    WithPortDialog([&](QDialog* d) {
      Edit("Edit1")->setText(c.web);
      Edit("Edit2")->setText(c.db);
      Save();
      stayedOpen = d->isVisible();
    });
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(desktop.messages.size(), 1u);
    // A match at position 0 makes this a prefix test; the message may go on after it.
    EXPECT_EQ(desktop.messages[0].rfind(c.message, 0), 0u) << desktop.messages[0];
    EXPECT_EQ(rt->records().userConfig.ApachePort, 80);
    EXPECT_EQ(rt->records().userConfig.MysqlPort, 3306);
    EXPECT_EQ(rt->records().apache.Port, 80);
  }
  // Compared once after all the rows, so not one of the refusals may have touched the file.
  EXPECT_EQ(ReadFile("runner/config.user.json"), savedBefore);
}

TEST_F(PortDialog, SpinnersStepWithinTheWholePortRange) {
  ASSERT_TRUE(Create());
  struct Case {
    const char *spinner, *field, *start, *button, *expected;
  };
  // A step past either end stays put: 65535 up remains 65535 and 1 down remains 1. A start outside
  // the range is pulled to the limit, so 70000 down gives 65535 and not 69999.
  const Case cases[] = {
      {"UpDown1", "Edit1", "100", "up", "101"},  // no longer stuck at 100
      {"UpDown1", "Edit1", "65535", "up", "65535"}, {"UpDown1", "Edit1", "1", "down", "1"},
      {"UpDown2", "Edit2", "9999", "up", "10000"},  {"UpDown2", "Edit2", "70000", "down", "65535"},
  };
  WithPortDialog([&](QDialog*) {
    for (const Case& c : cases) {
      Edit(c.field)->setText(c.start);
      auto* spinner = Find<QWidget>(c.spinner);
      QTest::mouseClick(spinner->findChild<QToolButton*>(c.button), Qt::LeftButton);
      EXPECT_EQ(Edit(c.field)->text().toStdString(), c.expected) << c.spinner << " " << c.start;
    }
    // Typing accepts digits only.
    Edit("Edit1")->clear();
    // Of the five keys 8, a, 0, - and 8, the letter and the minus sign are dropped, which leaves
    // 808.
    QTest::keyClicks(Edit("Edit1"), "8a0-8");
    EXPECT_EQ(Edit("Edit1")->text(), "808");
  });
}

}  // namespace
}  // namespace qx::test
