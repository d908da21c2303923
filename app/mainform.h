#pragma once
// The main window: four buttons, the message panel, the access row, the menu
// and the notification-area icon.
#include <QMainWindow>
#include <functional>
#include <string>
#include <thread>

#include "app/panel_text.h"
#include "base/runtime.h"

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSystemTrayIcon;

namespace qx {

class ClickLabel;
class Desktop;
class TAuthConfigDialogForm;
class TConfigPortDialog;

class TMainForm : public QMainWindow {
  Q_OBJECT
 public:
  // Runs the whole start-up (FormCreate). Check TerminationRequested() before
  // entering the event loop.
  TMainForm(Runtime& rt, Desktop& desktop, QWidget* parent = nullptr);
  ~TMainForm() override;

  bool TerminationRequested() const { return terminationRequested_; }
  void SetDialogs(TConfigPortDialog* portDialog, TAuthConfigDialogForm* authDialog);

  void AppendToMessager(const std::string& text);
  void ApplyLanguage(const std::string& code);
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

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildWidgets();
  void BuildMenu();
  void LayoutClientArea();
  void FormCreate();
  void FormShow();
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
  void SetBusy(bool busy);

  Runtime& rt_;
  Desktop& desktop_;
  TConfigPortDialog* portDialog_ = nullptr;
  TAuthConfigDialogForm* authDialog_ = nullptr;

  bool firstShow_ = true;
  bool terminationRequested_ = false;
  bool busy_ = false;
  bool closePending_ = false;
  bool closed_ = false;
  std::thread worker_;
  std::function<void(bool)> operationDone_;
  PanelLineBreaks lineBreaks_;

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
