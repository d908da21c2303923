// The notification-area icon's menu: the window's main controls for a window
// that sits minimised in the notification area.
#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>

#include "app/mainform.h"
#include "base/format.h"

namespace qx {

void TMainForm::BuildTrayMenu() {
  TrayMenu = new QMenu(this);
  TrayMenu->setObjectName("TrayMenu");
  auto item = [this](const char* name, const char* caption, void (TMainForm::*handler)()) {
    QAction* a = TrayMenu->addAction(QString::fromUtf8(caption));
    a->setObjectName(name);
    // The entries are enabled as their buttons are; the handlers check again,
    // as a menu may have been opened before the state changed.
    connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return a;
  };
  TrayItemShow = item("TrayItemShow", "显示窗口", &TMainForm::ShowFromTray);
  TrayMenu->addSeparator();
  TrayItemRun = item("TrayItemRun", "启动", &TMainForm::ButtonRunClick);
  TrayItemStop = item("TrayItemStop", "停止", &TMainForm::ButtonStopClick);
  TrayItemVisit = item("TrayItemVisit", "访问", &TMainForm::ButtonVisitClick);
  TrayMenu->addSeparator();
  TrayItemExit = item("TrayItemExit", "退出", &TMainForm::MenuItemExitClick);
  TrayIcon1->setContextMenu(TrayMenu);
  connect(TrayMenu, &QMenu::aboutToShow, this, [this] { SyncTrayMenu(); });
  SyncTrayMenu();
}

void TMainForm::SyncTrayMenu() {
  if (!TrayMenu) return;
  const bool idle = startupDone_ && !busy_;
  // isEnabledTo: the buttons' own state, not the greying of a running operation.
  TrayItemRun->setEnabled(idle && ButtonRun->isEnabledTo(this));
  TrayItemStop->setEnabled(idle && ButtonStop->isEnabledTo(this));
  TrayItemVisit->setEnabled(idle && ButtonVisit->isEnabledTo(this));
  // Closing waits for an operation anyway; the entry says so by being grey.
  TrayItemExit->setEnabled(!busy_);
}

void TMainForm::ApplyTrayLanguage(const Runtime& src, const std::string& productTitle) {
  TrayItemShow->setText(L("menu/trayShow", "显示窗口"));
  TrayItemRun->setText(L("UI/startQuorix", "启动") +
                       QString::fromUtf8(src.records().product.Title));
  TrayItemStop->setText(L("UI/stop", "停止"));
  TrayItemVisit->setText(
      QString::fromUtf8(Format(LangIn(&captions_, "UI/visitProduct", "访问%s"), {productTitle})));
  TrayItemExit->setText(L("menu/exit", "退出"));
}

}  // namespace qx
