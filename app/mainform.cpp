// The main window's construction, start-up, showing, minimising and closing.
#include "app/mainform.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTextCursor>
#include <QTimer>

#include "app/app_icon.h"
#include "app/click_label.h"
#include "app/flow_layout.h"
#include "app/qt_ui.h"
#include "app/single_window.h"
#include "base/inifile.h"
#include "base/status_words.h"
#include "base/trace.h"
#include "config/user_settings.h"
#include "dialogs/authconfigdialog.h"
#include "dialogs/desktop.h"
#include "flows/startup.h"

namespace qx {
namespace {

QString U(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// The client area as laid out at creation; the panel and the access row grow
// with the window from these margins.
constexpr int kClientWidth = 551;
constexpr int kClientHeight = 365;
constexpr int kPanelTop = 64;

// How often the idle window re-reads the services' states: soon enough that a
// crashed server does not show as running for long, seldom enough that the two
// sc queries a poll costs go unnoticed.
constexpr int kDefaultPollMs = 3000;

}  // namespace

TMainForm::TMainForm(Runtime& rt, Desktop& desktop, QWidget* parent)
    : QMainWindow(parent),
      rt_(rt),
      desktop_(desktop),
      pollIntervalMs_(kDefaultPollMs),
      worker_(std::make_unique<JobWorker>()) {
  setObjectName("MainForm");
  setWindowTitle(U("Quorix集成运行环境"));
  setWindowIcon(AppIcon());
  BuildWidgets();
  BuildMenu();
  // The indicators' text from the start, so the status bar has its height
  // when the client area is measured.
  RefreshStatusIndicators();
  resize(kClientWidth,
         kClientHeight + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
  setMinimumSize(550, 130);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame(QPoint(0, 0), size());
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  pollTimer_ = new QTimer(this);
  pollTimer_->setObjectName("PollTimer");
  connect(pollTimer_, &QTimer::timeout, this, [this] { StartPoll(); });
  if (auto* qtUi = dynamic_cast<QtUi*>(&rt_.ui)) qtUi->SetWindow(this);
}

TMainForm::~TMainForm() {
  pollTimer_->stop();
  // The worker may be waiting on a Ui call that only this thread can answer,
  // and its jobs use this window until they have reported back.
  WaitIdle();
  worker_.reset();
  if (auto* qtUi = dynamic_cast<QtUi*>(&rt_.ui)) qtUi->SetWindow(nullptr);
}

void TMainForm::SetDialogs(TConfigPortDialog* portDialog, TAuthConfigDialogForm* authDialog) {
  portDialog_ = portDialog;
  authDialog_ = authDialog;
  if (authDialog_)
    authDialog_->SetBackgroundRunner(
        [this](std::function<void()> work,
               std::function<void(const std::optional<std::string>&)> done) {
          RunForDialog(std::move(work), std::move(done));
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
  auto makeButton = [this](const char* name, const char* caption, int x, bool enabled) {
    auto* b = new QPushButton(U(caption), buttonBar_);
    b->setObjectName(name);
    b->setGeometry(x, 11, 112, 40);
    b->setEnabled(enabled);
    return b;
  };
  ButtonRun = makeButton("ButtonRun", "启动", 15, true);
  ButtonVisit = makeButton("ButtonVisit", "访问", 151, false);
  ButtonStop = makeButton("ButtonStop", "已停止", 287, false);
  ButtonQxOffical = makeButton("ButtonQxOffical", "官网", 423, true);
  connect(ButtonRun, &QPushButton::clicked, this, [this] { ButtonRunClick(); });
  connect(ButtonVisit, &QPushButton::clicked, this, [this] { ButtonVisitClick(); });
  connect(ButtonStop, &QPushButton::clicked, this, [this] { ButtonStopClick(); });
  connect(ButtonQxOffical, &QPushButton::clicked, this, [this] { ButtonQxOfficalClick(); });

  MemoMessager = new QPlainTextEdit(client_);
  MemoMessager->setObjectName("MemoMessager");
  MemoMessager->setReadOnly(true);
  MemoMessager->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MemoMessager->setUndoRedoEnabled(false);
  QFont memoFont;
  memoFont.setFamilies({U("Microsoft YaHei"), U("SimSun"), U("Noto Sans CJK SC"), U("Sans Serif")});
  memoFont.setStyleHint(QFont::SansSerif);
  memoFont.setPixelSize(15);
  MemoMessager->setFont(memoFont);

  FlowPanel1 = new QWidget(client_);
  FlowPanel1->setObjectName("FlowPanel1");
  auto* flow = new FlowLayout(FlowPanel1);
  flow->setContentsMargins(0, 0, 0, 0);

  apacheAuthToggle = new QCheckBox(U("启用访问验证"), FlowPanel1);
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

  apacheAuthChangeBtn = new ClickLabel(U("修改"), FlowPanel1);
  apacheAuthChangeBtn->setObjectName("apacheAuthChangeBtn");
  StyleAsLink(apacheAuthChangeBtn);
  connect(apacheAuthChangeBtn, &ClickLabel::clicked, this, [this] { apacheAuthChangeBtnClick(); });

  copyAuthPassword = new ClickLabel(U("复制密码"), FlowPanel1);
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

  // One indicator per service, beside the original controls rather than in
  // their place.
  auto makeIndicator = [this](const char* name) {
    auto* label = new QLabel(this);
    label->setObjectName(name);
    label->setTextFormat(Qt::RichText);
    label->setContentsMargins(6, 0, 6, 0);
    statusBar()->addPermanentWidget(label);
    return label;
  };
  apacheStatusIndicator_ = makeIndicator("ApacheStatusIndicator");
  mysqlStatusIndicator_ = makeIndicator("MysqlStatusIndicator");
  statusBar()->setSizeGripEnabled(true);

  TrayIcon1 = new QSystemTrayIcon(AppIcon(), this);
  TrayIcon1->setObjectName("TrayIcon1");
  TrayIcon1->setToolTip(U("打开Quorix集成运行环境"));
  connect(TrayIcon1, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger) TrayIcon1Click();
          });
  BuildTrayMenu();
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
  if (watched == client_ && event->type() == QEvent::Resize) LayoutClientArea();
  return QMainWindow::eventFilter(watched, event);
}

void TMainForm::StartUpAfterFirstPaint() {
  if (startupDone_ || busy_ || terminationRequested_) return;
  startUpAwaitsPaint_ = true;
  SetBusy(true);
  // A window that is never painted (started minimised, say) still starts up.
  constexpr int kPaintWaitMs = 500;
  QTimer::singleShot(kPaintWaitMs, this, [this] { BeginStartUp(); });
}

bool TMainForm::event(QEvent* event) {
  const bool handled = QMainWindow::event(event);
  // After this frame has reached the screen, not before.
  if (startUpAwaitsPaint_ && event->type() == QEvent::Paint)
    QTimer::singleShot(0, this, [this] { BeginStartUp(); });
  return handled;
}

void TMainForm::BeginStartUp() {
  if (!startUpAwaitsPaint_) return;
  startUpAwaitsPaint_ = false;
  StartUpSteps();
}

void TMainForm::StartUp() {
  if (startupDone_ || busy_ || terminationRequested_) return;
  StartUpSteps();
}

void TMainForm::StartUpSteps() {
  auto proceed = std::make_shared<bool>(false);
  // The window is on screen meanwhile; its controls stay locked, and this
  // thread reads no record until the steps have ended.
  RunOperation([this, proceed] { FormCreate(proceed.get()); },
               [this, proceed](bool failed) { FinishStartUp(!failed && *proceed); });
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

void TMainForm::FinishStartUp(bool proceed) {
  if (!proceed) {
    // A check that ends the program: nothing is saved on the way out. The
    // program ends once whatever error ended start-up has been shown.
    terminationRequested_ = true;
    return;
  }
  startupDone_ = true;
  TraceLog(rt_, "> StartUp done", kNoValue);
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
  SetPollIntervalMs(pollIntervalMs_);
}

void TMainForm::EndProgram() {
  closed_ = true;
  pollTimer_->stop();
  close();
  QCoreApplication::exit(0);
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  FormShow();
}

void TMainForm::FormShow() {
  if (!firstShow_) return;
  firstShow_ = false;
  // The user's language from the first frame on. Start-up may still be
  // reading the settings on the worker: the captions then come from a look
  // of the window's own at the files, and start-up applies the language again
  // with what it has found (FinishStartUp). First, as the captions' lengths
  // and the indicators' text shape the bars around the client area.
  if (startupDone_ && !busy_)
    ApplyLanguage(rt_.records().userConfig.Language);
  else if (!startupDone_)
    PreviewCaptions();
  // The menu bar's real height is known only once the window is polished.
  if (layout()) layout()->activate();
  const QSize client = client_->size();
  if (client.height() != kClientHeight || client.width() != kClientWidth)
    resize(size() + QSize(kClientWidth - client.width(), kClientHeight - client.height()));
}

void TMainForm::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) FormWindowStateChange();
}

void TMainForm::FormWindowStateChange() {
  if (isMinimized()) {
    // Without a notification area the window stays on the taskbar: hiding it
    // would leave the user nothing to click.
    if (!desktop_.TrayAvailable()) return;
    TrayIcon1->show();
    QTimer::singleShot(0, this, [this] {
      if (isMinimized()) hide();
    });
  } else {
    TrayIcon1->hide();
  }
}

void TMainForm::TrayIcon1Click() {
  if (!isMinimized()) return;
  ShowFromTray();
}

void TMainForm::ShowFromTray() {
  RaiseWindow(this);
  TrayIcon1->hide();
}

void TMainForm::MenuItemExitClick() {
  // A window hidden in the notification area is no last visible window whose
  // closing would end the event loop.
  if (close()) QCoreApplication::exit(0);
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (busy_) {
    // The operation keeps the records; closing waits for its end, and says so.
    if (!closePending_)
      heldLine_ = L("message/closeAfterOperation", "当前操作完成后窗口将关闭。").toStdString();
    closePending_ = true;
    event->ignore();
    return;
  }
  if (!closed_) {
    closed_ = true;
    FormCloseQuery();
  }
  TrayIcon1->hide();
  event->accept();
}

bool TMainForm::FormCloseQuery() {
  try {
    ReleaseConfig(rt_);
  } catch (const std::exception& e) {
    Message(e.what());
  }
  if (!ButtonRun->isEnabledTo(this))
    Message(Lang(rt_, "message/exitAppTip",
                 "退出后服务会在后台继续运行，要停止服务请重新打开此程序进行操作。"));
  return true;
}

void TMainForm::AppendToMessager(const std::string& text) {
  QTextCursor cursor(MemoMessager->document());
  cursor.movePosition(QTextCursor::End);
  if (!heldLine_.empty() && text.rfind("\r\n", 0) == 0) {
    cursor.insertText(lineBreaks_.Convert("\r\n" + heldLine_));
    heldLine_.clear();
  }
  cursor.insertText(lineBreaks_.Convert(text));
  // The caret follows the newest text. It normally does by itself (text is
  // inserted where it stands); setting it only after the user moved it keeps
  // each line from laying the panel out again.
  if (MemoMessager->textCursor().position() != cursor.position())
    MemoMessager->setTextCursor(cursor);
  MemoMessager->verticalScrollBar()->setValue(MemoMessager->verticalScrollBar()->maximum());
}

void TMainForm::Message(const std::string& text) {
  desktop_.ShowMessage(this, windowTitle(), QString::fromUtf8(text));
}

QString TMainForm::L(const char* key, const char* def) const {
  return QString::fromUtf8(LangIn(&captions_, key, def));
}

std::string TMainForm::IniValue(const std::string& path, const std::string& def) const {
  return rt_.records().configIni ? rt_.records().configIni->ReadString(path, def) : def;
}

}  // namespace qx
