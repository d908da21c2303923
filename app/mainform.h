#pragma once
// The main window: four buttons, the message panel, the access row and the
// menu, composed with the parts that have a life of their own: the
// notification-area icon, the status indicators, the service poll and the
// start-up run.
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/operation_gate.h"
#include "app/qt_ui.h"
#include "app/startup_run.h"
#include "base/language.h"
#include "base/runtime.h"
#include "services/db_run_log.h"

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;

namespace qx {

class ClickLabel;
class Desktop;
class LogWindow;
class MessagePanel;
class ReadinessWatch;
class ServicePoll;
class StatusIndicators;
class TAuthConfigDialogForm;
class TConfigPortDialog;
class TrayIcon;

class TMainForm : public QMainWindow,
                  public QtUi::Window,
                  private StartUpRun::Window,
                  private OperationGate::Window {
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
  // first runs on the GUI thread just before the steps begin: what the
  // first frame does not need.
  void StartUpAfterFirstPaint(std::function<void()> first = {});

  bool StartupDone() const;
  bool TerminationRequested() const;
  // The dialogs the menu opens. The window ends its jobs before they go
  // (EndJobs), since a job's completion may call them.
  void SetDialogs(TConfigPortDialog* portDialog, TAuthConfigDialogForm* authDialog);

  // Who may start work, and the jobs under way.
  OperationGate& Gate() { return *gate_; }
  // The background poll of both services' states.
  ServicePoll& Poll() { return *poll_; }
  MessagePanel& Panel() { return *MemoMessager; }
  // Waits for the running job and ends the worker: no completion runs
  // afterwards. Call before anything the completions use is destroyed.
  void EndJobs();
  // The program ends without the window being closed (the session ends, the
  // event loop was told to end): the running operation is told to end at its
  // next step, and the settings the GUI thread owns are saved once it has
  // (waited for at most a few seconds: the session's end ends the process
  // soon after; should it end later, EndJobs saves). ending: nothing starts
  // any more and no box opens; otherwise (the session manager asks to save,
  // and the session may yet go on) they are only saved. Never opens a box.
  void SaveBeforeQuit(bool ending);
  // A signal asks the program to end. A box or dialog the user is reading
  // stays and is answered by the user; the operation under way is told to
  // end at its next step; then the settings are saved and the event loop
  // ends, with no box on the way. A second ask ends the program at once,
  // after saving what can be saved.
  void EndAsked();
  // The window has closed for good, or the program is ending.
  bool Ended() const { return closed_; }
  // True once the program ends without a close (EndAsked, SaveBeforeQuit):
  // no box opens from here on.
  bool EndingUnasked() const { return ending_; }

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
  void MenuItemViewLogsClick();
  void MenuItemInitBatClick();
  void MenuItemDatabaseClick();
  void MenuItemBackupClick();
  // The database dump and restore entries of the Tools menu (mainform_db.cpp).
  void BuildDatabaseMenu(QMenu* tools);
  void ApplyDatabaseMenuCaptions();
  void MenuItemDumpDatabasesClick();
  void MenuItemRestoreDatabasesClick();
  void MenuItemRepairDatabaseClick();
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
  // The first show applies the user's captions before the native window is
  // made: its first frame has them, title included.
  void setVisible(bool visible) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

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
  // What a screen reader adds to a caption that does not say enough.
  void DescribeForReaders();
  void FormWindowStateChange();
  bool FormCloseQuery();

  // What the start-up run asks of the window.
  bool StartUpSteps() override;
  void TakeStartUpState() override;

  // What the gate asks of the window.
  bool StartedUp() const override { return StartupDone(); }
  void LockEntries(bool locked) override;
  void JobBegins() override;
  void JobEnded() override;
  void ShowError(const std::string& text) override { Message(text); }
  bool EndIfAsked() override;
  void CloseNow() override;

  // What the core reaches through the Ui.
  void AuthChanged() override;
  void StatusChanged() override;
  bool BoxesStopped() const override { return ending_; }

  // Saves and releases the settings, once.
  void ReleaseSettings(bool showErrors);
  // The program ends unasked: nothing starts, the job under way and the
  // waits are told to end, no box opens.
  void BeginEnd();
  // Ends the event loop once no job runs and no box or dialog is open.
  void EndWhenIdle();
  // Releases the settings once the job has ended; while it waits on this
  // thread for an answer (the records lent) they are saved only; while it
  // holds them, nothing is.
  void SaveWhatCanBeSaved();

  // The wait for the servers' answers after a start has ended.
  void ReadinessEnded(bool cut);
  // The database server named tables crashed as it started: the offer to
  // check and repair them, as an operation of its own.
  void OfferTableRepair(const DbStartFindings& found);
  void SetRunningState();
  void SetStoppedState();
  void SetStateFromRecordedStatus();
  // A poll saw the world change: the buttons follow what the records now say.
  void FollowPolledState(bool changed);
  void SyncTrayMenu();
  void OpenFolder(const std::string& folder);
  void OpenUrl(const std::string& url);
  std::string IniValue(const std::string& path, const std::string& def) const;
  QString L(const char* key, const char* def) const;
  void Message(const std::string& text);
  // Runs a short handler body on the GUI thread; an error from the core is
  // shown and goes no further.
  void Guarded(const std::function<void()>& body);
  // Runs work as an operation through the gate; done runs on the GUI thread
  // afterwards, told whether work ended with an error (already shown). False
  // when the gate refused: nothing runs.
  bool RunOperation(std::function<void()> work, std::function<void(bool failed)> done);
  // Shows that a close waits for the running operation.
  void AcknowledgeDeferredClose();
  // Ends the program without saving, after a start-up check said so.
  void EndProgram();

  Runtime& rt_;
  Desktop& desktop_;
  TConfigPortDialog* portDialog_ = nullptr;
  TAuthConfigDialogForm* authDialog_ = nullptr;

  bool firstShow_ = true;
  bool sized_ = false;
  // Where the window's centre was placed; the first show puts the whole
  // frame's centre there, once the title bar's height is known.
  std::optional<QPoint> placedCentre_;
  bool closed_ = false;
  bool ending_ = false;
  int endAsks_ = 0;
  bool settingsReleased_ = false;
  bool entriesLocked_ = false;
  // The catalogue the captions were last taken from, owned by the GUI thread.
  LanguageCatalogue captions_;
  OperationGate* gate_ = nullptr;

  // The parts. The QObjects among them are the window's children and go
  // with it; the indicators' labels belong to the status bar.
  StartUpRun* startUp_ = nullptr;
  std::unique_ptr<StatusIndicators> indicators_;
  ServicePoll* poll_ = nullptr;
  ReadinessWatch* readiness_ = nullptr;
  TrayIcon* tray_ = nullptr;

  QWidget* client_ = nullptr;
  QWidget* buttonBar_ = nullptr;
  QPushButton* ButtonRun = nullptr;
  QPushButton* ButtonVisit = nullptr;
  QPushButton* ButtonStop = nullptr;
  QPushButton* ButtonQxOffical = nullptr;
  MessagePanel* MemoMessager = nullptr;
  QWidget* FlowPanel1 = nullptr;
  QCheckBox* apacheAuthToggle = nullptr;
  ClickLabel* apacheAuthLabel = nullptr;
  ClickLabel* apacheAuthChangeBtn = nullptr;
  ClickLabel* copyAuthPassword = nullptr;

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
  QAction* MenuItemViewLogs = nullptr;
  QPointer<LogWindow> logWindow_;  // while open
  QMenu* MenuItemTool = nullptr;
  QAction* MenuItemInitBat = nullptr;
  QAction* MenuItemDatabase = nullptr;
  QAction* MenuItemBackup = nullptr;
  QAction* MenuItemDumpDatabases = nullptr;
  QAction* MenuItemRestoreDatabases = nullptr;
  QAction* MenuItemRepairDatabase = nullptr;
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
