#include "gui_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <filesystem>

#include "app/end_signal_quit.h"
#include "config/user_settings.h"

namespace qx::test {
namespace {

// The window end signals reach: the signal watch is made once per process,
// the windows once per test.
TMainForm* signalledForm = nullptr;

bool Has(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

ProcessResult Out(const std::string& text, int exitCode = 0) {
  ProcessResult r;
  r.out = text;
  r.exitCode = exitCode;
  return r;
}

}  // namespace

// ---- ScriptedDesktop ----

void ScriptedDesktop::NoteThread() {
  if (QThread::currentThread() != QCoreApplication::instance()->thread()) ++offGuiThreadCalls;
}

bool ScriptedDesktop::BoxLoop() {
  // Widgets live on the GUI thread only; a box asked for elsewhere is
  // already counted in offGuiThreadCalls and just recorded.
  if (QThread::currentThread() != QCoreApplication::instance()->thread()) return true;
  // A real box spins an event loop of its own until it is answered: timers,
  // polls and queued calls run meanwhile, and a box opened after the
  // application was told to quit returns at once, unseen. The timer stands
  // for the user's hand.
  // On screen as a modal window, as a real box is: the window's own guards
  // against acting under a box see it.
  QDialog box;
  box.setObjectName("ScriptedBox");
  box.setWindowModality(Qt::ApplicationModal);
  QEventLoop loop;
  bool answered = false;
  QTimer::singleShot(boxMs, &loop, [&] {
    answered = true;
    loop.quit();
  });
  box.show();
  if (whileOnScreen) whileOnScreen();
  // The hand may have come while whileOnScreen ran events of its own.
  if (!answered) loop.exec();
  if (beforeClose) beforeClose();
  box.hide();
  if (!answered) ++unseenBoxes;
  return answered;
}

bool ScriptedDesktop::Confirm(QWidget*, const QString&, const QString& text) {
  NoteThread();
  if (!BoxLoop()) return false;
  questions.push_back(text.toStdString());
  if (duringQuestion) duringQuestion(text.toStdString());
  if (answers.empty()) return defaultAnswer;
  const bool a = answers.front();
  answers.pop_front();
  return a;
}

void ScriptedDesktop::ShowMessage(QWidget*, const QString&, const QString& text) {
  NoteThread();
  if (!BoxLoop()) return;
  messages.push_back(text.toStdString());
}

std::optional<QString> ScriptedDesktop::InputBox(QWidget*, const QString&, const QString& prompt,
                                                 const QString&, bool) {
  NoteThread();
  if (!BoxLoop()) return std::nullopt;
  prompts.push_back(prompt.toStdString());
  if (inputAnswers.empty()) return std::nullopt;
  auto a = inputAnswers.front();
  inputAnswers.pop_front();
  if (!a) return std::nullopt;
  return QString::fromStdString(*a);
}

void ScriptedDesktop::RunModal(QDialog* dialog) {
  NoteThread();
  dialog->show();
  QCoreApplication::processEvents();
  if (onModal) onModal(dialog);
  if (dialog->isVisible()) dialog->reject();
}

// ---- GuiTest ----

ProcessResult GuiTest::Answer(const ProcessRequest& req) {
  // The world reads the layout on whichever thread runs the command.
  const RecordsHold hold(records.recordsOwner());
  if (auto r = world.Answer(req)) return *r;
  const std::string& c = req.commandLine;
  if (Has(c, "vc_detector")) return Out("INSTALLED\r\n");
  if (Has(c, "check_os")) return Out("64-bit\r\n");
  if (Has(c, "backup.php")) {
    std::string out;
    for (const auto& line : backupLines) out += line + "\r\n";
    return Out(out);
  }
  if (Has(c, "init.bat")) return Out("", req.wait ? initBatExit : 259);
  return Out("", req.wait ? 0 : 259);
}

// ---- GuiTest ----

void GuiTest::SetUp() {
  // Tests that loop over cases tear down and set up again in one fixture.
  platform = FakePlatform();
  world.Reset();
  world.Set({{"apacheqx", ServiceWorld::Stopped}, {"mysqlqx", ServiceWorld::Stopped}});
  backupLines = {"Backup OK"};
  initBatExit = 0;
  desktop = ScriptedDesktop();
  folder = std::make_unique<InstallFolder>("qxgui_");
  root = folder->Location();
  platform.programPath = folder->Program();
  platform.handler = [this](const ProcessRequest& req) { return Answer(req); };
  WriteConfigIni();
  folder->LayOutWith(records, ReadFile("runner/config.ini"));
  folder->MakeFolders(records);
  folder->MakeDir("runner/languages");
  WriteFile("quorix/VERSION", "3.1.4\n");
  // The shipped templates: start-up regenerates the servers' files from them.
  CopyTree(std::string(QX_SOURCE_DIR) + "/runner/res", root + "runner/res");
  // A small English catalogue of our own, so the tests do not depend on the
  // shipped translations; keys it lacks show the built-in defaults.
  WriteFile("runner/languages/en.ini",
            "[ui]\n"
            "titleFormat = %s Runtime %s\n"
            "startQuorix = Start\n"
            "stopped = Stopped\n"
            "stop = Stop\n"
            "running = Running\n"
            "runing = Is running\n"
            "visitProduct = Visit %s\n"
            "productOfficial = %s site\n"
            "enableApacheAuth = Access check\n"
            "apacheInfoLabel = User:%s Password:%s\n"
            "change = Change\n"
            "copyPassword = Copy password\n"
            "copied = Copied\n"
            "[menu]\n"
            "service = Service\n"
            "configPort = Ports\n"
            "lang = Language\n"
            "log = Logs\n"
            "productLog = %s logs\n"
            "productProLog = %s Pro logs\n"
            "backup = Back up \n"
            "exit = Exit\n"
            "[product]\n"
            "quorix = QuorixEN\n");
  WriteFile("runner/languages/zh_cn.ini", "[ui]\nstartQuorix = 启动\n");
  WriteFile("runner/languages/zh_tw.ini", "[menu]\nservice = 服務\n");
}

bool GuiTest::RouteEndSignals() {
  static const bool routed = OnEndSignals(QCoreApplication::instance(), [] {
    if (signalledForm) signalledForm->EndAsked();
  });
  return routed;
}

void GuiTest::TearDown() {
  signalledForm = nullptr;
  if (form) form->Gate().WaitIdle();
  EXPECT_EQ(desktop.unseenBoxes, 0) << "a box was opened after the program was told to end";
  ForgetQuitRequest();
  // The program's order: the dialogs go before the window, its jobs ended first.
  if (form) form->EndJobs();
  authDialog.reset();
  portDialog.reset();
  form.reset();
  rt.reset();
  ui.reset();
  folder.reset();
}

void GuiTest::ForgetQuitRequest() {
  // QCoreApplication::exit() leaves the thread's quit flag set until an
  // application event loop ends; without a reset every later box and event
  // loop of this test program would return at once.
  QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();
}

void GuiTest::WriteConfigIni(const std::string& extraProductLines, int debugMode) {
  WriteFile("runner/config.ini", "[debug]\nmode = " + std::to_string(debugMode) +
                                     "\n[product]\nid = quorix\ntitle = Quorix\n" +
                                     extraProductLines);
}

void GuiTest::WriteFile(const std::string& relative, const std::string& text) {
  folder->Put(relative, text);
}

void GuiTest::UseShippedLanguages() {
  for (const char* file : {"zh_cn.ini", "zh_tw.ini", "en.ini"})
    CopyTree(std::string(QX_SOURCE_DIR) + "/runner/languages/" + file,
             root + "runner/languages/" + file);
}

std::string GuiTest::Native(const std::string& relative) const {
  std::string path = root + relative;
  for (char& c : path)
    if (c == '/') c = kPathSep;
  return path;
}

std::string GuiTest::Slashed(const std::string& relative) const {
  std::string path = root + relative;
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

std::string GuiTest::ReadFile(const std::string& relative) const {
  return folder->Get(relative);
}

void GuiTest::Build() {
  ui = std::make_unique<QtUi>(desktop);
  rt = std::make_unique<Runtime>(platform, *ui);
  form = std::make_unique<TMainForm>(*rt, desktop);
  signalledForm = form.get();
  ui->Attach(form.get(), *form, form->Panel());
  portDialog = std::make_unique<TConfigPortDialog>(*rt, desktop, form.get());
  authDialog = std::make_unique<TAuthConfigDialogForm>(*rt, desktop, form.get());
  form->SetDialogs(portDialog.get(), authDialog.get());
  // The fake world is not made for two threads: tests that want the
  // background poll turn it on, or run one with PollNow.
  form->Poll().SetIntervalMs(0);
}

bool GuiTest::Create() {
  Build();
  form->StartUp();
  form->Gate().WaitIdle();
  if (form->TerminationRequested()) {
    // Tests that expect the window say so; the boxes explain an unexpected end.
    for (const auto& m : desktop.messages)
      std::fprintf(stderr, "start-up message: %s\n", m.c_str());
    return false;
  }
  return true;
}

void GuiTest::Show() {
  form->show();
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

void GuiTest::LeaveAsTheUserDoes(bool visible) {
  desktop.trayAvailable = true;
  ASSERT_TRUE(Create());
  Show();
  Trigger("MenuItemEn");
  QTest::mouseClick(Find<QCheckBox>("apacheAuthToggle"), Qt::LeftButton, {}, QPoint(5, 5));
  form->Gate().WaitIdle();
  ASSERT_FALSE(rt->records().userConfig.EnableApacheAuth);
  if (!visible) {
    form->setWindowState(Qt::WindowMinimized);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    ASSERT_FALSE(form->isVisible());
  }
  std::filesystem::remove(root + "runner/config.user.json");
}

void GuiTest::ExpectLeftSaved() {
  ASSERT_TRUE(std::filesystem::is_regular_file(root + "runner/config.user.json"))
      << "nothing saved";
  const std::string saved = ReadFile("runner/config.user.json");
  EXPECT_NE(saved.find("\"en\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("\"EnableApacheAuth\": false"), std::string::npos) << saved;
}

void GuiTest::PollNow() {
  form->Poll().PollOnce();
  form->Gate().WaitIdle();
}

void GuiTest::Trigger(const char* name) {
  QAction* a = Action(name);
  ASSERT_NE(a, nullptr);
  a->trigger();
  form->Gate().WaitIdle();
}

void GuiTest::Click(const char* button) {
  QPushButton* b = Button(button);
  ASSERT_NE(b, nullptr);
  b->click();
  form->Gate().WaitIdle();
}

std::string GuiTest::PanelText() const {
  return form->findChild<QPlainTextEdit*>("MemoMessager")->toPlainText().toStdString();
}

bool GuiTest::Ran(const std::string& commandLine) const {
  for (const auto& c : platform.CommandLines())
    if (c == commandLine) return true;
  return false;
}

}  // namespace qx::test
