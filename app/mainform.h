#pragma once
// The main window: four buttons, the message panel, the access row, the menu
// and the notification-area icon.
#include <QMainWindow>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/job_worker.h"
#include "app/panel_text.h"
#include "base/language.h"
#include "base/runtime.h"
#include "base/server.h"

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSystemTrayIcon;
class QTimer;

namespace qx {

class ClickLabel;
class Desktop;
class TAuthConfigDialogForm;
class TConfigPortDialog;

class TMainForm : public QMainWindow {
  Q_OBJECT
 public:
  // Builds the window with its built-in captions; nothing is read or run
  // until StartUp().
  TMainForm(Runtime& rt, Desktop& desktop, QWidget* parent = nullptr);
  ~TMainForm() override;

  // Runs the start-up steps (FormCreate) on the worker and returns at once:
  // the window can show meanwhile, its controls locked. When they end, the
  // window takes the state they found, or, when a check ended the program,
  // TerminationRequested() turns true and the event loop is asked to quit.
  void StartUp();
  // The same, once the window has been painted for the first time (or after
  // a short while, should no paint come): the first frame does not compete
  // with the processes the steps start. The controls are locked at once.
  void StartUpAfterFirstPaint();

  bool StartupDone() const { return startupDone_; }
  bool TerminationRequested() const { return terminationRequested_; }
  void SetDialogs(TConfigPortDialog* portDialog, TAuthConfigDialogForm* authDialog);

  // The background poll of both services' states; 0 turns it off. Takes
  // effect at once, or when start-up ends.
  void SetPollIntervalMs(int ms);
  int PollIntervalMs() const { return pollIntervalMs_; }
  // One poll now, as the timer would start it; returns once its result is
  // applied (or dropped because an operation took the records).
  void PollNow();

  void AppendToMessager(const std::string& text);
  // Loads the language into the runtime and shows every caption in it; only
  // while no operation owns the records.
  void ApplyLanguage(const std::string& code);
  // Shows every caption from src's catalogue and records (the window's
  // look at the installation before start-up, or the runtime itself).
  void ApplyCaptions(const Runtime& src);
  void RefreshAuthPanel();
  // Reads the last recorded service states; call only on the GUI thread while
  // no operation owns the records, or while the worker waits on a Ui call.
  void RefreshStatusIndicators();

  bool Busy() const { return busy_; }
  // Lets the event loop run until the current operation has ended.
  void WaitIdle();

  // Handlers, named as the controls and events that raise them.
  void ButtonRunClick();
  void ButtonStopClick();
  void ButtonVisitClick();
  void ButtonQxOfficalClick();
  void MenuItemRunCommandsClick();
  void MenuItem2Click();
  void MenuItemViewServiceClick();
  void MenuItemUninstallServiceClick();
  void MenuItemChangeAuthAccountClick();
  void MenuItemConfirmMysqlPasswordClick();
  void MenuItemProductLogClick();
  void MenuItemProductProLogClick();
  void MenuItemAll3LogClick();
  void MenuItemApacheLogClick();
  void MenuItemMysqlLogClick();
  void MenuItemPhpLogClick();
  void MenuItemInitBatClick();
  void MenuItemDatabaseClick();
  void MenuItemBackupClick();
  void MenuItemOfficialHelpClick();
  void MenuItemXamppClick();
  void MenuItemFlowChartClick();
  void MenuItemFaqClick();
  void MenuItemForumClick();
  void MenuItemExitClick();
  void ChangeLangMenuItemClick(QAction* item);
  void apacheAuthToggleChange(bool checked);
  void apacheAuthChangeBtnClick();
  void copyAuthPasswordClick();
  void copyAuthPasswordMouseLeave();
  void TrayIcon1Click();
  // Brings the window back from the notification area or the taskbar.
  void ShowFromTray();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void BuildWidgets();
  void BuildMenu();
  void LayoutClientArea();
  void FormCreate(bool* proceed);  // on the worker
  void FormShow();
  // The captions in the user's language, read from the installation's files
  // alone (no command runs) into a runtime of the window's own: the start-up's
  // records are not touched. When the files cannot be read the built-in
  // captions stay.
  void PreviewCaptions();
  void FormWindowStateChange();
  bool FormCloseQuery();

  void SetRunningState();
  void SetStoppedState();
  void SetStateFromRecordedStatus();
  void OpenFolder(const std::string& folder);
  void OpenUrl(const std::string& url);
  std::string IniValue(const std::string& path, const std::string& def) const;
  QString L(const char* key, const char* def) const;
  void Message(const std::string& text);
  // Runs a short handler body on the GUI thread; an error from the core is
  // shown and goes no further.
  void Guarded(const std::function<void()>& body);
  // Runs work on the worker thread; done runs on the GUI thread afterwards,
  // told whether work ended with an error (already shown to the user).
  void RunOperation(std::function<void()> work, std::function<void(bool failed)> done);
  void FinishOperation(const std::string& error, bool failed);
  // The same for a modal dialog's work: done runs on the GUI thread with the
  // error that ended work, if any, and shows it itself.
  void RunForDialog(std::function<void()> work,
                    std::function<void(const std::optional<std::string>&)> done);
  void SetBusy(bool busy);
  void FinishStartUp(bool proceed);
  void BeginStartUp();
  void StartUpSteps();
  // Ends the program without saving, after a start-up check said so.
  void EndProgram();
  void StartPoll();
  struct PollResult {
    Server server = Server::kWeb;
    std::string service;
    std::string status;
    bool timedOut = false;
    int startError = 0;
    std::string error;  // anything else that went wrong
    std::vector<std::string> lines;
  };
  void PollDone(const std::vector<PollResult>& results);
  // True when the record changed.
  bool ApplyPolledStatus(const PollResult& result, std::string& record, std::string& pending);
  void BuildTrayMenu();
  void SyncTrayMenu();
  void ApplyTrayLanguage(const Runtime& src, const std::string& productTitle);

  Runtime& rt_;
  Desktop& desktop_;
  TConfigPortDialog* portDialog_ = nullptr;
  TAuthConfigDialogForm* authDialog_ = nullptr;

  bool firstShow_ = true;
  bool startUpAwaitsPaint_ = false;
  bool startupDone_ = false;
  bool terminationRequested_ = false;
  bool busy_ = false;
  bool closePending_ = false;
  bool closed_ = false;
  bool pollInFlight_ = false;
  // A start or stop under way that the last poll saw, per server; shown by
  // the indicators, never stored in the records.
  std::string apachePending_, mysqlPending_;
  int pollIntervalMs_;
  QTimer* pollTimer_ = nullptr;
  std::unique_ptr<JobWorker> worker_;
  std::function<void(bool)> operationDone_;
  PanelLineBreaks lineBreaks_;
  // The catalogue the captions were last taken from, owned by the GUI thread.
  LanguageCatalogue captions_;
  // A line of the window's own, held until the panel's next line begins so
  // that it never splits a line an operation is still completing.
  std::string heldLine_;

  QWidget* client_ = nullptr;
  QWidget* buttonBar_ = nullptr;
  QPushButton* ButtonRun = nullptr;
  QPushButton* ButtonVisit = nullptr;
  QPushButton* ButtonStop = nullptr;
  QPushButton* ButtonQxOffical = nullptr;
  QPlainTextEdit* MemoMessager = nullptr;
  QWidget* FlowPanel1 = nullptr;
  QCheckBox* apacheAuthToggle = nullptr;
  ClickLabel* apacheAuthLabel = nullptr;
  ClickLabel* apacheAuthChangeBtn = nullptr;
  ClickLabel* copyAuthPassword = nullptr;
  QLabel* apacheStatusIndicator_ = nullptr;
  QLabel* mysqlStatusIndicator_ = nullptr;
  QSystemTrayIcon* TrayIcon1 = nullptr;
  QMenu* TrayMenu = nullptr;
  QAction* TrayItemShow = nullptr;
  QAction* TrayItemRun = nullptr;
  QAction* TrayItemStop = nullptr;
  QAction* TrayItemVisit = nullptr;
  QAction* TrayItemExit = nullptr;

  QAction* MenuItemRunCommands = nullptr;
  QMenu* MenuItemService = nullptr;
  QAction* MenuItem2 = nullptr;
  QAction* MenuItemViewService = nullptr;
  QAction* MenuItemUninstallService = nullptr;
  QMenu* MenuItemPassword = nullptr;
  QAction* MenuItemChangeAuthAccount = nullptr;
  QAction* MenuItemConfirmMysqlPassword = nullptr;
  QMenu* MenuItemLog = nullptr;
  QAction* MenuItemProductLog = nullptr;
  QAction* MenuItemProductProLog = nullptr;
  QAction* MenuItemAll3Log = nullptr;
  QAction* MenuItemApacheLog = nullptr;
  QAction* MenuItemMysqlLog = nullptr;
  QAction* MenuItemPhpLog = nullptr;
  QMenu* MenuItemTool = nullptr;
  QAction* MenuItemInitBat = nullptr;
  QAction* MenuItemDatabase = nullptr;
  QAction* MenuItemBackup = nullptr;
  QMenu* MenuItemLang = nullptr;
  QAction* MenuItemZhcn = nullptr;
  QAction* MenuItemZhtw = nullptr;
  QAction* MenuItemEn = nullptr;
  QMenu* MenuItemHelp = nullptr;
  QAction* MenuItemOfficialSite = nullptr;
  QAction* MenuItemOfficialHelp = nullptr;
  QAction* MenuItemXampp = nullptr;
  QAction* MenuItemFlowChart = nullptr;
  QAction* MenuItemFaq = nullptr;
  QAction* MenuItemForum = nullptr;
  QAction* MenuItemExit = nullptr;
};

}  // namespace qx
