// The main window's construction, start-up, showing, minimising and closing.
#include "app/mainform.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

#include "app/accessible_link.h"
#include "app/app_icon.h"
#include "app/click_label.h"
#include "app/flow_layout.h"
#include "app/message_panel.h"
#include "app/readiness_watch.h"
#include "app/service_poll.h"
#include "app/status_indicators.h"
#include "app/tray_icon.h"
#include "base/inifile.h"
#include "base/panel.h"
#include "base/status_words.h"
#include "base/trace.h"
#include "config/user_settings.h"
#include "dialogs/authconfigdialog.h"
#include "dialogs/desktop.h"
#include "dialogs/qt_text.h"
#include "flows/startup.h"

namespace qx {
namespace {

// The client area as laid out at creation; the panel and the access row grow
// with the window from these margins.
constexpr int kClientWidth = 551;
constexpr int kClientHeight = 365;
constexpr int kPanelTop = 64;

}  // namespace

TMainForm::TMainForm(Runtime& rt, Desktop& desktop, QWidget* parent)
    : QMainWindow(parent), rt_(rt), desktop_(desktop) {
  setObjectName("MainForm");
  setWindowTitle(Q("Quorix集成运行环境"));
  setWindowIcon(AppIcon());
  gate_ = new OperationGate(rt_, *this, this);
  startUp_ = new StartUpRun(this, *this, *gate_, rt_);
  InstallAccessibleLinks();
  BuildWidgets();
  BuildMenu();
  // The indicators' text from the start: the first frame's status bar.
  RefreshStatusIndicators();
  // The bars' heights are a guess until the first show measures them
  // (showEvent): measured here, before the style has polished them, they
  // would be laid out twice before the first frame.
  constexpr int kBarsGuess = 48;
  resize(kClientWidth, kClientHeight + kBarsGuess);
  setMinimumSize(550, 130);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame(QPoint(0, 0), size());
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
    placedCentre_ = frame.center();
  }
  poll_ = new ServicePoll(rt_, *gate_, *indicators_, this);
  ReadinessWatch::Hooks ready;
  ready.answered = [this](Server server) {
    indicators_->SetAnswer(server, StatusIndicators::Answer::kAnswered);
    if (gate_->MayTouchRecords()) RefreshStatusIndicators();
  };
  ready.ended = [this](bool, bool cut) { ReadinessEnded(cut); };
  ready.crashedTables = [this](const DbStartFindings& found) { OfferTableRepair(found); };
  readiness_ = new ReadinessWatch(rt_, *gate_, std::move(ready), this);
  connect(poll_, &ServicePoll::applied, this, [this](bool changed) { FollowPolledState(changed); });
  // One notice per poll, however many servers it found stopped.
  auto stopped = std::make_shared<std::vector<std::string>>();
  connect(poll_, &ServicePoll::stoppedOutside, this,
          [stopped](const std::string& service) { stopped->push_back(service); });
  connect(poll_, &ServicePoll::applied, this, [this, stopped] {
    tray_->NotifyStopped(captions_, *stopped);
    stopped->clear();
  });
  // The program may end without the window being closed: the session ends,
  // or a signal asks the event loop to quit.
  connect(qApp, &QGuiApplication::commitDataRequest, this, [this] { SaveBeforeQuit(false); });
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { SaveBeforeQuit(true); });
}

TMainForm::~TMainForm() {
  EndJobs();
}

void TMainForm::EndJobs() {
  poll_->Stop();
  // The worker may be waiting on a Ui call that only this thread can answer,
  // and its jobs use this window until they have reported back.
  gate_->Shutdown();
  // An end that could not wait for the job saves now that it has ended.
  if (ending_) SaveWhatCanBeSaved();
}

void TMainForm::SetDialogs(TConfigPortDialog* portDialog, TAuthConfigDialogForm* authDialog) {
  portDialog_ = portDialog;
  authDialog_ = authDialog;
  // Made after start-up (they come after the first paint): the settings are
  // read already.
  if (authDialog_ && StartupDone() && gate_->MayTouchRecords()) authDialog_->FormCreate();
  if (authDialog_)
    authDialog_->SetBackgroundRunner(
        [this](std::function<void()> work,
               std::function<void(const std::optional<std::string>&)> done) {
          return gate_->StartFromDialog(authDialog_, std::move(work), std::move(done));
        });
}

void TMainForm::BuildWidgets() {
  client_ = new QWidget(this);
  client_->setObjectName("ClientArea");
  setCentralWidget(client_);
  client_->installEventFilter(this);

  buttonBar_ = new QWidget(client_);
  buttonBar_->setObjectName("ButtonBar");
  buttonBar_->setGeometry(0, 0, kClientWidth, kPanelTop - 4);
  auto makeButton = [this](const char* name, const char* caption, int x) {
    auto* b = new QPushButton(Q(caption), buttonBar_);
    b->setObjectName(name);
    b->setGeometry(x, 11, 112, 40);
    return b;
  };
  ButtonRun = makeButton("ButtonRun", "启动", 15);
  ButtonVisit = makeButton("ButtonVisit", "访问", 151);
  ButtonStop = makeButton("ButtonStop", "已停止", 287);
  ButtonQxOffical = makeButton("ButtonQxOffical", "官网", 423);
  // Nothing runs yet: nothing to visit or stop.
  ButtonVisit->setEnabled(false);
  ButtonStop->setEnabled(false);
  connect(ButtonRun, &QPushButton::clicked, this, [this] { ButtonRunClick(); });
  connect(ButtonVisit, &QPushButton::clicked, this, [this] { ButtonVisitClick(); });
  connect(ButtonStop, &QPushButton::clicked, this, [this] { ButtonStopClick(); });
  connect(ButtonQxOffical, &QPushButton::clicked, this, [this] { ButtonQxOfficalClick(); });

  MemoMessager = new MessagePanel(client_);

  FlowPanel1 = new QWidget(client_);
  FlowPanel1->setObjectName("FlowPanel1");
  auto* flow = new FlowLayout(FlowPanel1);
  flow->setContentsMargins(0, 0, 0, 0);

  apacheAuthToggle = new QCheckBox(Q("启用访问验证"), FlowPanel1);
  apacheAuthToggle->setObjectName("apacheAuthToggle");
  apacheAuthToggle->setChecked(true);
  connect(apacheAuthToggle, &QCheckBox::toggled, this,
          [this](bool checked) { apacheAuthToggleChange(checked); });

  apacheAuthLabel = new ClickLabel(FlowPanel1);
  apacheAuthLabel->setObjectName("apacheAuthLabel");
  QFont bold = apacheAuthLabel->font();
  bold.setBold(true);
  apacheAuthLabel->setFont(bold);
  QPalette grey = apacheAuthLabel->palette();
  grey.setColor(QPalette::WindowText, QColor(128, 128, 128));
  apacheAuthLabel->setPalette(grey);
  connect(apacheAuthLabel, &ClickLabel::clicked, this, [this] { apacheAuthChangeBtnClick(); });

  apacheAuthChangeBtn = new ClickLabel(Q("修改"), FlowPanel1);
  apacheAuthChangeBtn->setObjectName("apacheAuthChangeBtn");
  StyleAsLink(apacheAuthChangeBtn);
  connect(apacheAuthChangeBtn, &ClickLabel::clicked, this, [this] { apacheAuthChangeBtnClick(); });

  copyAuthPassword = new ClickLabel(Q("复制密码"), FlowPanel1);
  copyAuthPassword->setObjectName("copyAuthPassword");
  StyleAsLink(copyAuthPassword);
  connect(copyAuthPassword, &ClickLabel::clicked, this, [this] { copyAuthPasswordClick(); });
  connect(copyAuthPassword, &ClickLabel::mouseLeft, this, [this] { copyAuthPasswordMouseLeave(); });

  flow->addWidget(apacheAuthToggle);
  for (QLabel* label :
       {static_cast<QLabel*>(apacheAuthLabel), static_cast<QLabel*>(apacheAuthChangeBtn),
        static_cast<QLabel*>(copyAuthPassword)}) {
    label->setContentsMargins(5, 4, 5, 2);
    flow->addWidget(label);
  }

  indicators_ = std::make_unique<StatusIndicators>(statusBar());
  statusBar()->setSizeGripEnabled(true);

  tray_ = new TrayIcon(this, desktop_);
  connect(tray_, &TrayIcon::clicked, this, [this] { TrayIcon1Click(); });
  connect(tray_, &TrayIcon::showChosen, this, [this] { ShowFromTray(); });
  connect(tray_, &TrayIcon::runChosen, this, [this] { ButtonRunClick(); });
  connect(tray_, &TrayIcon::stopChosen, this, [this] { ButtonStopClick(); });
  connect(tray_, &TrayIcon::visitChosen, this, [this] { ButtonVisitClick(); });
  connect(tray_, &TrayIcon::exitChosen, this, [this] { MenuItemExitClick(); });
  connect(tray_, &TrayIcon::menuAboutToShow, this, [this] { SyncTrayMenu(); });
  SyncTrayMenu();
}

void TMainForm::LayoutClientArea() {
  const int w = client_->width();
  const int h = client_->height();
  buttonBar_->setGeometry(0, 0, std::max(w, kClientWidth), kPanelTop - 4);
  const int flowWidth = std::max(w - 22, 10);
  const int flowHeight = std::max(32, FlowPanel1->layout()->heightForWidth(flowWidth));
  const int flowTop = h - 3 - flowHeight;
  FlowPanel1->setGeometry(8, flowTop, flowWidth, flowHeight);
  MemoMessager->setGeometry(8, kPanelTop, std::max(w - 20, 10),
                            std::max(flowTop - 8 - kPanelTop, 10));
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  // The access row wraps by its labels' widths: a longer account, another
  // language or a wider font (Windows substitutes fonts) changes its height
  // without any resize, and the client area must follow or its last line is cut.
  if (watched == client_ &&
      (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
    LayoutClientArea();
  return QMainWindow::eventFilter(watched, event);
}

void TMainForm::StartUp() {
  startUp_->Run();
}

void TMainForm::StartUpAfterFirstPaint(std::function<void()> first) {
  startUp_->RunAfterFirstPaint(std::move(first));
}

bool TMainForm::StartupDone() const {
  return startUp_->Done();
}

bool TMainForm::TerminationRequested() const {
  return startUp_->TerminationRequested();
}

bool TMainForm::StartUpSteps() {
  bool proceed = false;
  FormCreate(&proceed);
  return proceed;
}

void TMainForm::PreviewCaptions() {
  SilentUi silent;
  Runtime preview(rt_.platform, silent);
  try {
    PreviewInstallation(preview);
  } catch (const std::exception&) {
    // Start-up reads the same files and reports what is wrong with them.
    return;
  }
  ApplyCaptions(preview);
  RefreshStatusIndicators();
}

void TMainForm::FormCreate(bool* proceed) {
  *proceed = RunStartup(rt_);
}

void TMainForm::TakeStartUpState() {
  MenuItemInitBat->setEnabled(!rt_.records().product.InitBatFile.empty());
  MenuItemBackup->setEnabled(!rt_.records().product.BackFile.empty());
  MenuItemFlowChart->setVisible(rt_.records().product.Id == "quorix");
  if (rt_.DebugMode > 0) MenuItemRunCommands->setVisible(true);
  if (authDialog_) authDialog_->FormCreate();
  if (BothServicesRunning(rt_)) SetRunningState();
  // The access files were applied during start-up; the row shows them now.
  RefreshAuthPanel();
  // From here on the panel speaks the user's language.
  ApplyLanguage(rt_.records().userConfig.Language);
  SyncTrayMenu();
  poll_->Begin();
}

void TMainForm::EndProgram() {
  closed_ = true;
  gate_->MarkClosing();
  poll_->Stop();
  close();
  QCoreApplication::exit(0);
}

void TMainForm::setVisible(bool visible) {
  if (visible && firstShow_) {
    firstShow_ = false;
    FormShow();
  }
  QMainWindow::setVisible(visible);
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // The bars' real heights are known only once the window is polished; the
  // window keeps the centre it was placed on.
  if (!sized_) {
    sized_ = true;
    if (layout()) layout()->activate();
    const QSize client = client_->size();
    const QSize grow(kClientWidth - client.width(), kClientHeight - client.height());
    if (!grow.isNull()) {
      setGeometry(
          QRect(geometry().topLeft() - QPoint(grow.width() / 2, grow.height() / 2), size() + grow));
    }
    // The title bar and borders (Windows) are known now too: without this the
    // frame would hang half a title bar below the centre.
    if (placedCentre_) {
      const QPoint off = frameGeometry().center() - *placedCentre_;
      if (off.manhattanLength() > 1) move(pos() - off);
    }
  }
}

void TMainForm::FormShow() {
  // The user's language from the first frame on. Start-up may still be
  // reading the settings on the worker: the captions then come from a look
  // of the window's own at the files, and start-up applies the language again
  // with what it has found (TakeStartUpState). Before the native window is
  // made, as the captions' lengths and the indicators' text shape the bars
  // around the client area.
  if (StartupDone() && !gate_->Busy())
    ApplyLanguage(rt_.records().userConfig.Language);
  else if (!StartupDone())
    PreviewCaptions();
}

void TMainForm::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) FormWindowStateChange();
}

void TMainForm::FormWindowStateChange() {
  tray_->FollowWindowState();
}

void TMainForm::TrayIcon1Click() {
  tray_->RestoreIfMinimised();
}

void TMainForm::ShowFromTray() {
  tray_->Restore();
}

void TMainForm::MenuItemExitClick() {
  // A window hidden in the notification area is no last visible window whose
  // closing would end the event loop.
  if (close()) QCoreApplication::exit(0);
}

void TMainForm::CloseNow() {
  // A dialog that stays open after its job (to show what failed) is closed
  // by the user first; the window follows.
  if (QApplication::activeModalWidget()) {
    constexpr int kRetryMs = 100;
    QTimer::singleShot(kRetryMs, this, [this] { CloseNow(); });
    return;
  }
  MenuItemExitClick();
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (closed_) {
    tray_->Hide();
    event->accept();
    return;
  }
  if (gate_->DeferClose()) {
    // The operation keeps the records; closing waits for its end, and says so.
    AcknowledgeDeferredClose();
    event->ignore();
    return;
  }
  // A box or dialog is being read: it is answered first. (Qt keeps the close
  // box from reaching the window meanwhile; the tray's Exit is greyed.)
  if (QApplication::activeModalWidget()) {
    event->ignore();
    return;
  }
  closed_ = true;
  gate_->MarkClosing();
  SyncTrayMenu();
  FormCloseQuery();
  tray_->Hide();
  event->accept();
}

void TMainForm::AcknowledgeDeferredClose() {
  const QString notice = L("message/closeAfterOperation", "当前操作完成后窗口将关闭。");
  // At once where the eye is, the status bar; in the panel once the line the
  // operation may still be completing has ended.
  statusBar()->showMessage(notice);
  if (!MemoMessager->Holds()) MemoMessager->HoldLine(Utf8(notice));
}

void TMainForm::ReleaseSettings(bool showErrors) {
  if (settingsReleased_) return;
  settingsReleased_ = true;
  try {
    ReleaseConfig(rt_, showErrors);
  } catch (const std::exception& e) {
    if (showErrors) Message(e.what());
    TraceLog(rt_, "> ReleaseConfig failed", e.what());
  }
}

void TMainForm::BeginEnd() {
  if (ending_) return;
  ending_ = true;
  closed_ = true;
  gate_->MarkClosing();  // nothing starts any more; a wait that only watches ends
  poll_->Stop();
  // The job ends at its next step, and a command without a time limit (a
  // backup, a typed command) is ended now: the session's end waits for
  // nobody, and a torn save is worse than none.
  rt_.cutRequested = true;
  SyncTrayMenu();
}

void TMainForm::SaveWhatCanBeSaved() {
  if (settingsReleased_ || !StartupDone() || TerminationRequested()) return;
  if (!gate_->JobRunning()) {
    ReleaseSettings(false);
    return;
  }
  // The job waits on this thread for an answer and has lent the records: they
  // are whole between its steps. Saved, not released, as the job goes on
  // with them.
  if (rt_.recordsOwner().OwnedHere()) {
    settingsReleased_ = true;
    try {
      SaveConfig(rt_, false, false);
    } catch (const std::exception& e) {
      TraceLog(rt_, "> SaveConfig failed", e.what());
    }
    return;
  }
  TraceLog(rt_, "> Settings not saved: the running job holds them", kNoValue);
}

void TMainForm::SaveBeforeQuit(bool ending) {
  if (ending) BeginEnd();
  // Nothing read yet, or a start-up check that ends the program: nothing to save.
  if (settingsReleased_ || !StartupDone() || TerminationRequested()) return;
  // The records are the running operation's until it ends; told to end, it
  // does so at its next step. The session's end may end the process as soon
  // as this returns (Windows does), so the wait is bounded; past it the job
  // keeps the records, and nothing is saved rather than something torn.
  constexpr int kQuitWaitMs = 5000;
  gate_->WaitIdleFor(kQuitWaitMs);
  if (ending) {
    SaveWhatCanBeSaved();
    return;
  }
  // A box or dialog may be half-way through a handler: the end saves later.
  if (!gate_->MayTouchRecords()) return;
  try {
    SaveConfig(rt_, false, false);
  } catch (const std::exception& e) {
    TraceLog(rt_, "> SaveConfig failed", e.what());
  }
}

void TMainForm::EndAsked() {
  if (++endAsks_ > 1) {
    // Asked again: the user's box or the job's step is not waited for.
    SaveWhatCanBeSaved();
    QCoreApplication::exit(0);
    return;
  }
  BeginEnd();
  EndWhenIdle();
}

void TMainForm::EndWhenIdle() {
  if (endAsks_ > 1) return;
  // A box or dialog on screen is the user's to answer: nothing answers it
  // for them, and the job waiting on it goes on to its next step.
  if (gate_->Busy() || QApplication::activeModalWidget()) {
    constexpr int kRetryMs = 100;
    QTimer::singleShot(kRetryMs, this, [this] { EndWhenIdle(); });
    return;
  }
  SaveWhatCanBeSaved();
  tray_->Hide();
  // Not quit(): that would close the windows, and a close asks the user.
  QCoreApplication::exit(0);
}

bool TMainForm::FormCloseQuery() {
  ReleaseSettings(true);
  if (!ButtonRun->isEnabledTo(this))
    Message(Lang(rt_, "message/exitAppTip",
                 "退出后服务会在后台继续运行，要停止服务请重新打开此程序进行操作。"));
  return true;
}

void TMainForm::Message(const std::string& text) {
  if (ending_) {
    // Nobody is there to read it: the program ends unasked.
    TraceLog(rt_, "> A box not shown: the program is ending", kNoValue);
    return;
  }
  desktop_.ShowMessage(this, windowTitle(), Q(text));
}

QString TMainForm::L(const char* key, const char* def) const {
  return Q(LangIn(&captions_, key, def));
}

std::string TMainForm::IniValue(const std::string& path, const std::string& def) const {
  return rt_.records().configIni ? rt_.records().configIni->ReadString(path, def) : def;
}

}  // namespace qx
