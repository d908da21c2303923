#include "gui_fixture.h"

#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QPlainTextEdit>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/user_settings.h"

namespace qx::test {
namespace {

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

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

bool ScriptedDesktop::Confirm(QWidget*, const QString&, const QString& text) {
  NoteThread();
  questions.push_back(text.toStdString());
  if (duringQuestion) duringQuestion(text.toStdString());
  if (answers.empty()) return defaultAnswer;
  const bool a = answers.front();
  answers.pop_front();
  return a;
}

void ScriptedDesktop::ShowMessage(QWidget*, const QString&, const QString& text) {
  NoteThread();
  messages.push_back(text.toStdString());
}

std::optional<QString> ScriptedDesktop::InputBox(QWidget*, const QString&, const QString& prompt,
                                                 const QString&, bool) {
  NoteThread();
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

// ---- ServiceWorld ----

ProcessResult ServiceWorld::Answer(const ProcessRequest& req) {
  const std::string& c = req.commandLine;
  auto nameAfter = [&](const std::string& prefix) { return c.substr(prefix.size()); };
  if (StartsWith(c, "sc query ")) {
    const std::string name = nameAfter("sc query ");
    auto it = state.find(name);
    if (it == state.end() || it->second == NotInstalled)
      return Out("[SC] EnumQueryServicesStatus:OpenService FAILED 1060:\r\n", 1060);
    return Out(std::string("SERVICE_NAME: ") + name + "\r\n        STATE              : " +
               (it->second == Running ? "4  RUNNING" : "1  STOPPED") + "\r\n");
  }
  if (StartsWith(c, "sc qc ")) {
    const std::string name = nameAfter("sc qc ");
    auto it = state.find(name);
    if (it == state.end() || it->second == NotInstalled)
      return Out("[SC] OpenService FAILED 1060:\r\n", 1060);
    std::string path = name == "apacheqx" ? location + "apache/bin/httpd.exe -k runservice"
                                          : location + "mysql/bin/mysqld.exe mysqlqx";
    if (registeredPath.count(name)) path = registeredPath[name];
    return Out("        BINARY_PATH_NAME   : " + path + "\r\n");
  }
  if (StartsWith(c, "net start ")) {
    const std::string name = nameAfter("net start ");
    if (!refuseStart.count(name) && state[name] == Stopped) state[name] = Running;
    return Out("");
  }
  if (StartsWith(c, "net stop ")) {
    const std::string name = nameAfter("net stop ");
    if (!refuseStop.count(name) && state[name] == Running) state[name] = Stopped;
    return Out("");
  }
  if (StartsWith(c, "sc delete ")) {
    const std::string name = nameAfter("sc delete ");
    if (!refuseDelete.count(name)) state[name] = NotInstalled;
    return Out("[SC] DeleteService SUCCESS\r\n");
  }
  if (Has(c, "httpd.exe -k install -n ")) {
    state[c.substr(c.rfind(' ') + 1)] = Stopped;
    return Out(
        "Installing the 'apacheqx' service\r\nThe 'apacheqx' service is successfully "
        "installed.\r\n");
  }
  if (Has(c, "mysqld.exe --install ")) {
    state["mysqlqx"] = Stopped;
    return Out("Service successfully installed.\r\n");
  }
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
  static std::atomic<int> counter{0};
  // Tests that loop over cases tear down and set up again in one fixture.
  platform = FakePlatform();
  world = ServiceWorld();
  desktop = ScriptedDesktop();
  // Letters, digits and "_" only: the install-path check admits nothing else.
  root = (std::filesystem::temp_directory_path() /
          ("qxgui_" + std::to_string(getpid()) + "_" + std::to_string(++counter)))
             .string() +
         "/";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root + "runner/languages");
  for (const char* dir :
       {"apache/bin", "apache/conf", "apache/auth", "apache/logs", "php/logs", "mysql/bin",
        "htdocs", "adminer", "quorix/config", "quorix/bin", "quorix/www"})
    std::filesystem::create_directories(root + dir);
  platform.programPath = root + "QuorixRunner";
  world.location = root;
  platform.handler = [this](const ProcessRequest& req) { return world.Answer(req); };
  WriteConfigIni();
  WriteFile("quorix/VERSION", "3.1.4\n");
  // The shipped templates: start-up regenerates the servers' files from them.
  std::filesystem::copy(std::string(QX_SOURCE_DIR) + "/runner/res", root + "runner/res",
                        std::filesystem::copy_options::recursive);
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

void GuiTest::TearDown() {
  if (form) form->WaitIdle();
  authDialog.reset();
  portDialog.reset();
  form.reset();
  rt.reset();
  ui.reset();
  std::filesystem::remove_all(root);
}

void GuiTest::WriteConfigIni(const std::string& extraProductLines, int debugMode) {
  WriteFile("runner/config.ini", "[debug]\nmode = " + std::to_string(debugMode) +
                                     "\n[product]\nid = quorix\ntitle = Quorix\n" +
                                     extraProductLines);
}

void GuiTest::WriteFile(const std::string& relative, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(root + relative).parent_path());
  std::ofstream(root + relative, std::ios::binary) << text;
}

std::string GuiTest::ReadFile(const std::string& relative) const {
  std::ifstream in(root + relative, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool GuiTest::Create() {
  ui = std::make_unique<QtUi>(desktop);
  rt = std::make_unique<Runtime>(platform, *ui);
  form = std::make_unique<TMainForm>(*rt, desktop);
  if (form->TerminationRequested()) {
    // Tests that expect the window say so; the boxes explain an unexpected end.
    for (const auto& m : desktop.messages)
      std::fprintf(stderr, "start-up message: %s\n", m.c_str());
    return false;
  }
  portDialog = std::make_unique<TConfigPortDialog>(*rt, desktop, form.get());
  authDialog = std::make_unique<TAuthConfigDialogForm>(*rt, desktop, form.get());
  form->SetDialogs(portDialog.get(), authDialog.get());
  return true;
}

void GuiTest::Show() {
  form->show();
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

void GuiTest::Trigger(const char* name) {
  QAction* a = Action(name);
  ASSERT_NE(a, nullptr);
  a->trigger();
  form->WaitIdle();
}

void GuiTest::Click(const char* button) {
  QPushButton* b = Button(button);
  ASSERT_NE(b, nullptr);
  b->click();
  form->WaitIdle();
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
