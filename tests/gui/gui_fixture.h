#pragma once
// The real main window on the fake platform, in an installation folder made
// for the test, with every box answered by a script.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/mainform.h"
#include "app/message_panel.h"
#include "app/operation_gate.h"
#include "app/qt_ui.h"
#include "app/service_poll.h"
#include "base/runtime.h"
#include "dialogs/authconfigdialog.h"
#include "dialogs/configportdialog.h"
#include "dialogs/desktop.h"
#include "fakes/fake_platform.h"
#include "fakes/fake_ui.h"
#include "support/install_folder.h"
#include "support/service_world.h"
#include "support/temp_dir.h"

namespace qx::test {

// Boxes, browser and modal dialogs answered from a script. Records whether any
// of them was reached from a thread other than the GUI thread.
class ScriptedDesktop : public Desktop {
 public:
  bool Confirm(QWidget* parent, const QString& title, const QString& text) override;
  void ShowMessage(QWidget* parent, const QString& title, const QString& text) override;
  std::optional<QString> InputBox(QWidget* parent, const QString& caption, const QString& prompt,
                                  const QString& initial, bool masked) override;
  void OpenUrl(const QString& url) override { urls.push_back(url.toStdString()); }
  void RunModal(QDialog* dialog) override;
  bool TrayAvailable() override { return trayAvailable; }

  std::vector<std::string> questions, messages, urls, prompts;
  std::deque<bool> answers;
  bool defaultAnswer = false;
  std::deque<std::optional<std::string>> inputAnswers;
  // Runs while a question is on screen (the operation waits meanwhile).
  std::function<void(const std::string&)> duringQuestion;
  // Plays the user's part in a modal dialog; the dialog is then closed with
  // its close box if the script left it open.
  std::function<void(QDialog*)> onModal;
  int offGuiThreadCalls = 0;
  bool trayAvailable = false;
  // Boxes that returned at once because the program had been told to end:
  // the user never saw them.
  int unseenBoxes = 0;
  // How long a box stays up, its event loop running.
  int boxMs = 5;
  // Run as a box comes on screen, and just before it closes.
  std::function<void()> whileOnScreen, beforeClose;

 private:
  void NoteThread();
  // Runs the box's own event loop; false when it could not run.
  bool BoxLoop();
};

class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // config.ini's [product] lines beyond the id and title.
  void WriteConfigIni(const std::string& extraProductLines = "", int debugMode = 0);
  static void ForgetQuitRequest();
  void WriteFile(const std::string& relative, const std::string& text);
  // The program's own translations rather than the fixture's small catalogue.
  void UseShippedLanguages();
  std::string ReadFile(const std::string& relative) const;
  // A path below the installation as the program spells the ones it builds:
  // the system's separator throughout ("\\" on Windows).
  std::string Native(const std::string& relative) const;
  // As the servers' configuration spells it: "/" throughout.
  std::string Slashed(const std::string& relative) const;
  // Builds the three windows in the program's order, start-up not begun.
  void Build();
  // Hands the end signals (SIGTERM) to the test's window as the program
  // does; false where no signal ends a program.
  static bool RouteEndSignals();
  // Build, then the start-up to its end; false when start-up ended the program.
  bool Create();
  void Show();
  // The window as a user leaves it before the program ends: English, the
  // access check off, the settings file gone (what ends the program writes
  // it again); in the notification area unless visible.
  void LeaveAsTheUserDoes(bool visible);
  // The settings file holds what LeaveAsTheUserDoes left.
  void ExpectLeftSaved();

  template <class T>
  T* Find(const char* name) {
    T* w = form->findChild<T*>(name);
    if (!w && portDialog) w = portDialog->findChild<T*>(name);
    if (!w && authDialog) w = authDialog->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QPushButton* Button(const char* name) { return Find<QPushButton>(name); }
  QAction* Action(const char* name) { return Find<QAction>(name); }
  QMenu* Menu(const char* name) { return Find<QMenu>(name); }
  // One poll now, as the timer would start it; returns once its result is
  // applied (or dropped because an operation took the records).
  void PollNow();
  // Triggers a menu entry and waits for any operation it starts.
  void Trigger(const char* name);
  void Click(const char* button);
  std::string PanelText() const;  // the panel as shown ("\n" between lines)
  std::vector<std::string> Commands() const { return platform.CommandLines(); }
  bool Ran(const std::string& commandLine) const;
  // The world's answer: the service manager, then the runner's probes, the
  // product's scripts and the rest (no output).
  ProcessResult Answer(const ProcessRequest& req);

  std::unique_ptr<InstallFolder> folder;
  std::string root;  // the installation folder, with its trailing separator
  FakePlatform platform;
  FakeUi recordsUi;
  Runtime records{platform, recordsUi};  // the installation's layout, for the world
  ServiceWorld world{records};
  std::vector<std::string> backupLines{"Backup OK"};
  int initBatExit = 0;
  ScriptedDesktop desktop;
  std::unique_ptr<QtUi> ui;
  std::unique_ptr<Runtime> rt;
  std::unique_ptr<TMainForm> form;
  std::unique_ptr<TConfigPortDialog> portDialog;
  std::unique_ptr<TAuthConfigDialogForm> authDialog;
};

}  // namespace qx::test
