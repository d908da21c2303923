// The window's own speed:
//  - launch to first show: the real window program started as a child on a
//    stand-in installation, timed from the spawn to its first paint, and to
//    the end of its start-up steps, with the stand-in commands as they are
//    and slowed down (the "slow" fault);
//  - the message panel: 20 000 lines added one by one against replacing the
//    whole text on each line, and 100 000 lines to show the growth is linear,
//    side by side in one run;
//  - an idle window's CPU time per minute with the service-state poll on and off.
// Not a test; see bench/CMakeLists.txt for how to run it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/mainform.h"
#include "app/message_panel.h"
#include "app/operation_gate.h"
#include "app/qt_ui.h"
#include "app/service_poll.h"
#include "app/window_program.h"
#include "dialogs/authconfigdialog.h"
#include "dialogs/configportdialog.h"
#include "dialogs/desktop.h"
#include "fakes/fake_platform.h"
#include "platform/real_platform.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string gSelf;  // this program, for the launch benchmark's children

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The real platform, with the program placed in a laid-out installation.
class InstalledPlatform : public qx::RealPlatform {
 public:
  explicit InstalledPlatform(std::string program) : program_(std::move(program)) {}
  std::string ProgramPath() override { return program_; }

 private:
  std::string program_;
};

int FreePort() {
  // Ports far from the usual ones, different on each call.
  static int next = 20000 + static_cast<int>(::getpid() % 20000);
  return next++;
}

// A stand-in installation whose services are not installed, with its world
// first on PATH for this process and its children.
class Installation {
 public:
  Installation() : dir_("qxbench_") {
    root_ = dir_.Location();
    const std::string winsim = QX_WINSIM_DIR;
    const char* path = std::getenv("PATH");
    ::setenv("PATH", (root_ + "winsim/bin:/usr/bin:/bin:" + (path ? path : "")).c_str(), 1);
    ::setenv("QX_WINSIM_STATE", (root_ + "winsim/state").c_str(), 1);
    ::setenv("QX_WINSIM_MODE", "sim", 1);
    ::setenv("PYTHONDONTWRITEBYTECODE", "1", 1);
    const std::string cmd = "python3 " + winsim + "/make_install.py " + root_ + " --ports " +
                            std::to_string(FreePort()) + " " + std::to_string(FreePort()) +
                            " >/dev/null";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("make_install.py failed");
  }
  const std::string& root() const { return root_; }
  std::string Program() const { return root_ + "QuorixRunner"; }
  void Slow(int ms) {
    const std::string faults = root_ + "winsim/state/faults";
    std::system(("mkdir -p " + faults).c_str());
    if (ms > 0)
      std::ofstream(faults + "/slow") << ms;
    else
      std::remove((faults + "/slow").c_str());
  }
  long CommandsRun() const {
    std::ifstream in(root_ + "winsim/state/commands.log");
    long n = 0;
    std::string line;
    while (std::getline(in, line)) ++n;
    return n;
  }

 private:
  qx::test::TempDir dir_;
  std::string root_;
};

// ---- launch to first show ----

// The child's side: the window program as main runs it, reporting its first
// paint and the end of its start-up steps on standard output, then ending.
// With endAtShow it ends at the first paint, for a comparison with a bare
// window that does nothing else.
class LaunchReporter : public QObject {
 public:
  explicit LaunchReporter(bool endAtShow = false) : endAtShow_(endAtShow) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!shown_ && event->type() == QEvent::Paint && watched->objectName() == "MainForm") {
      shown_ = true;
      Say("shown\n");
      if (endAtShow_) ::_exit(0);
    }
    return false;
  }
  void Check() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* form = qobject_cast<qx::TMainForm*>(w);
      if (form && form->StartupDone() && shown_) {
        Say("started\n");
        QCoreApplication::exit(0);
      }
    }
  }

 private:
  static void Say(const char* text) {
    if (::write(1, text, std::char_traits<char>::length(text)) < 0) std::abort();
  }
  bool shown_ = false;
  bool endAtShow_ = false;
};

int LaunchChild(int argc, char** argv, const std::string& program, bool endAtShow) {
  QApplication app(argc, argv);
  LaunchReporter reporter(endAtShow);
  app.installEventFilter(&reporter);
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, [&] { reporter.Check(); });
  check.start(1);
  InstalledPlatform platform(program);
  return qx::RunWindowProgram(platform);
}

// The yardstick: a bare Qt Widgets window with a menu bar, a text panel and a
// button, and nothing else, timed the same way. With chinese, its captions are
// Chinese and a bold Chinese label joins them: the window's first frame shows
// its captions in the user's language (Chinese by default) and a bold label,
// and the faces that draws them (a CJK fallback, regular and bold) are loaded
// by any window showing them; the Latin yardstick loads neither.
int BareChild(int argc, char** argv, bool chinese) {
  QApplication app(argc, argv);
  LaunchReporter reporter(true);
  app.installEventFilter(&reporter);
  QMainWindow window;
  window.setObjectName("MainForm");
  window.setWindowTitle(QStringLiteral("Bare window"));
  auto text = [chinese](const char* latin, const char* hanzi) {
    return chinese ? QString::fromUtf8(hanzi) : QString::fromLatin1(latin);
  };
  const char* const titles[][2] = {{"Service", "服务"}, {"Password", "密码"}, {"Logs", "日志"},
                                   {"Tools", "工具"},   {"Language", "语言"}, {"Help", "帮助"}};
  for (const auto& title : titles) {
    QMenu* menu = window.menuBar()->addMenu(text(title[0], title[1]));
    for (int i = 0; i < 4; ++i) menu->addAction(text("Entry", "条目") + QString::number(i));
  }
  auto* client = new QWidget(&window);
  auto* layout = new QVBoxLayout(client);
  layout->addWidget(new QPushButton(text("Start", "启动"), client));
  layout->addWidget(new QPlainTextEdit(client));
  if (chinese) {
    auto* label = new QLabel(QString::fromUtf8("用户名:admin 密码:secret"), client);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    layout->addWidget(label);
  }
  window.setCentralWidget(client);
  window.resize(551, 420);
  window.show();
  return QApplication::exec();
}

struct Launch {
  double shownMs = -1, startedMs = -1;
};

enum class Child { Window, WindowToShow, Bare, BareChinese };

Launch LaunchOnce(const std::string& program, Child child = Child::Window) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = {gSelf, "--launch-child", program};
  if (child == Child::WindowToShow) args[1] = "--show-child";
  if (child == Child::Bare) args = {gSelf, "--bare-child"};
  if (child == Child::BareChinese) args = {gSelf, "--bare-chinese-child"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // QX_BENCH_QPA=xcb (under Xvfb or a desktop) times the window to its being
  // mapped on a real display server.
  const char* qpa = std::getenv("QX_BENCH_QPA");
  ::setenv("QT_QPA_PLATFORM", qpa && *qpa ? qpa : "offscreen", 1);
  const auto start = Clock::now();
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, gSelf.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);
  if (rc != 0) throw std::runtime_error("spawn");
  Launch l;
  std::string text;
  char buf[64];
  for (;;) {
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
    if (l.shownMs < 0 && text.find("shown\n") != std::string::npos)
      l.shownMs = Ms(Clock::now() - start);
    if (l.startedMs < 0 && text.find("started\n") != std::string::npos)
      l.startedMs = Ms(Clock::now() - start);
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (l.shownMs < 0 || (child == Child::Window && l.startedMs < 0))
    throw std::runtime_error("the window never showed");
  return l;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The window program and the bare window, launched in turn (A B A B ...) so
// that a drift of the machine's speed touches both; each timed as a whole
// process from its spawn to its first paint. The bare window with Chinese
// captions comes third in each turn, for the share of the difference that is
// the text itself. Arg: how long every stand-in command takes, in ms (the
// window's start-up steps run beside its first show).
void BM_FirstShowAgainstBareWindow(benchmark::State& state) {
  static Installation install;
  install.Slow(static_cast<int>(state.range(0)));
  const char* env = std::getenv("QX_BENCH_PAIRS");
  const int pairs = env ? std::max(1, std::atoi(env)) : 11;
  std::vector<double> ours, bare, ratio, bareChinese, ratioChinese;
  for (auto _ : state) {
    LaunchOnce(install.Program(), Child::WindowToShow);  // warm the caches
    LaunchOnce(install.Program(), Child::Bare);
    LaunchOnce(install.Program(), Child::BareChinese);
    for (int i = 0; i < pairs; ++i) {
      const double a = LaunchOnce(install.Program(), Child::WindowToShow).shownMs;
      const double b = LaunchOnce(install.Program(), Child::Bare).shownMs;
      const double c = LaunchOnce(install.Program(), Child::BareChinese).shownMs;
      ours.push_back(a);
      bare.push_back(b);
      ratio.push_back(a / b);
      bareChinese.push_back(c);
      ratioChinese.push_back(a / c);
    }
    state.SetIterationTime(Median(ours) / 1000.0);
  }
  install.Slow(0);
  state.counters["window_first_show_ms"] = Median(ours);
  state.counters["bare_first_show_ms"] = Median(bare);
  state.counters["ratio_median"] = Median(ratio);
  state.counters["bare_chinese_first_show_ms"] = Median(bareChinese);
  state.counters["ratio_chinese_median"] = Median(ratioChinese);
}
BENCHMARK(BM_FirstShowAgainstBareWindow)
    ->Arg(0)
    ->Arg(300)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Arg: how long every stand-in command takes before its work, in ms.
void BM_LaunchToFirstShow(benchmark::State& state) {
  static Installation install;
  install.Slow(static_cast<int>(state.range(0)));
  Launch last;
  for (auto _ : state) {
    last = LaunchOnce(install.Program());
    state.SetIterationTime(last.shownMs / 1000.0);
  }
  install.Slow(0);
  state.counters["first_show_ms"] = last.shownMs;
  state.counters["startup_end_ms"] = last.startedMs;
}
BENCHMARK(BM_LaunchToFirstShow)
    ->Arg(0)
    ->Arg(300)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// ---- the message panel ----

struct Window {
  qx::test::FakePlatform platform;
  qx::QtDesktop desktop;
  qx::QtUi ui{desktop};
  qx::Runtime rt{platform, ui};
  qx::TMainForm form{rt, desktop};
  QPlainTextEdit* memo = form.findChild<QPlainTextEdit*>("MemoMessager");
  Window() {
    ui.Attach(&form, form, form.Panel());
    form.show();
    QCoreApplication::processEvents();
  }
};

std::string PanelLine(int i) {
  return "正在启动服务：apacheqx(P80)... line " + std::to_string(i);
}

// Lines as the panel gets them: one call each, the event loop running now and then.
double AppendLines(int count) {
  Window w;
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    w.form.Panel().Append("\r\n" + PanelLine(i));
    if (i % 500 == 0) QCoreApplication::processEvents();
  }
  QCoreApplication::processEvents();
  return Ms(Clock::now() - start);
}

// The naive way: the whole text set again for every line.
double ReplaceWholeText(int count) {
  Window w;
  std::string all;
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    all += "\n" + PanelLine(i);
    w.memo->setPlainText(QString::fromUtf8(all));
    w.memo->verticalScrollBar()->setValue(w.memo->verticalScrollBar()->maximum());
    if (i % 500 == 0) QCoreApplication::processEvents();
  }
  QCoreApplication::processEvents();
  return Ms(Clock::now() - start);
}

void BM_PanelSideBySide(benchmark::State& state) {
  const int small = 20000, large = 100000;
  const int naiveLines = static_cast<int>(state.range(0));
  double append20k = 0, append100k = 0, naive = 0;
  for (auto _ : state) {
    append20k = AppendLines(small);
    append100k = AppendLines(large);
    naive = ReplaceWholeText(naiveLines);
    state.SetIterationTime(append20k / 1000.0);
  }
  state.counters["append_20k_ms"] = append20k;
  state.counters["append_100k_ms"] = append100k;
  state.counters["growth_100k_over_20k"] = append100k / append20k;  // 5 when linear
  state.counters["naive_ms"] = naive;
  state.counters["naive_lines"] = naiveLines;
  state.counters["naive_over_append_20k"] = naive / append20k;
}
// The naive way at 20 000 lines takes minutes; QX_BENCH_NAIVE_LINES lowers it.
BENCHMARK(BM_PanelSideBySide)
    ->Arg(std::getenv("QX_BENCH_NAIVE_LINES") ? std::atoi(std::getenv("QX_BENCH_NAIVE_LINES"))
                                              : 20000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// ---- idle polling ----

double CpuSeconds(int who) {
  rusage u{};
  ::getrusage(who, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Arg: the poll interval in ms; 0 turns the poll off (the baseline).
void BM_IdleWindowCpu(benchmark::State& state) {
  const char* env = std::getenv("QX_BENCH_IDLE_SECONDS");
  const int seconds = env ? std::atoi(env) : 60;
  static Installation install;
  double self = 0, children = 0;
  long commands = 0;
  for (auto _ : state) {
    InstalledPlatform platform(install.Program());
    qx::QtDesktop desktop;
    qx::QtUi ui(desktop);
    qx::Runtime rt(platform, ui);
    qx::TMainForm form(rt, desktop);
    ui.Attach(&form, form, form.Panel());
    form.Poll().SetIntervalMs(static_cast<int>(state.range(0)));
    form.show();
    form.StartUp();
    form.Gate().WaitIdle();
    const double self0 = CpuSeconds(RUSAGE_SELF), children0 = CpuSeconds(RUSAGE_CHILDREN);
    const long commands0 = install.CommandsRun();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    form.Poll().SetIntervalMs(0);
    form.Gate().WaitIdle();
    const double perMinute = 60.0 / seconds;
    self = (CpuSeconds(RUSAGE_SELF) - self0) * perMinute;
    children = (CpuSeconds(RUSAGE_CHILDREN) - children0) * perMinute;
    commands = install.CommandsRun() - commands0;
    state.SetIterationTime(seconds);
  }
  state.counters["window_cpu_s_per_min"] = self;
  state.counters["children_cpu_s_per_min"] = children;
  state.counters["commands_per_min"] = static_cast<double>(commands) * 60.0 / seconds;
}
BENCHMARK(BM_IdleWindowCpu)
    ->Arg(0)
    ->Arg(3000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  gSelf = argv[0];
  if (gSelf.find('/') != std::string::npos && gSelf[0] != '/') {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd)) gSelf = std::string(cwd) + "/" + gSelf;
  }
  if (argc == 3 && std::string(argv[1]) == "--launch-child")
    return LaunchChild(argc, argv, argv[2], false);
  if (argc == 3 && std::string(argv[1]) == "--show-child")
    return LaunchChild(argc, argv, argv[2], true);
  if (argc == 2 && std::string(argv[1]) == "--bare-child") return BareChild(argc, argv, false);
  if (argc == 2 && std::string(argv[1]) == "--bare-chinese-child")
    return BareChild(argc, argv, true);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
