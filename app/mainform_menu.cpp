// The main menu as laid out at creation: captions, hints, shortcuts, states.
#include <QMenu>
#include <QMenuBar>

#include "app/mainform.h"
#include "dialogs/qt_text.h"

namespace qx {
// Fills the menu bar in one pass, and entries appear in the order in which they are appended here.
// Three local helpers do the work: one makes an action and wires it to a member function, one
// makes a top-level menu, one adds a named separator. A click travels from the action's triggered
// signal through a question to the gate and then to the handler. Language entries differ: they
// share one handler that needs to know which action was clicked, so they are wired separately.
void TMainForm::BuildMenu() {
  QMenuBar* bar = menuBar();
  bar->setObjectName("MainMenu");
  using Handler = void (TMainForm::*)();
  // No menu entry or shortcut acts while the gate says no (an operation runs,
  // a box or dialog is open, the window closes); Exit decides for itself.
  auto item = [this](QMenu* menu, const char* name, const char* caption, Handler handler,
                     QKeyCombination key = {}) {
    // The window is the parent, so the action has an owner even when no menu is given.
    auto* a = new QAction(Q(caption), this);
    a->setObjectName(name);
    // A default QKeyCombination holds Qt::Key_unknown, so it serves as "no shortcut" and must not
    // be turned into a key sequence.
    if (key != QKeyCombination()) a->setShortcut(QKeySequence(key));
    if (handler) {
      // The gate is asked at each click, not while the menu is built, so the answer fits the
      // moment.
      connect(a, &QAction::triggered, this, [this, handler] {
        // Exit is recognised by its handler, not its object name: another entry bound to
        // MenuItemExitClick would skip the gate too.
        if (handler == &TMainForm::MenuItemExitClick || gate_->MayStart()) (this->*handler)();
      });
    }
    // Without a menu the caller must place the action itself, as is done for the two entries that
    // sit directly on the bar.
    if (menu) menu->addAction(a);
    return a;
  };
  auto menu = [this, bar](const char* name, const char* caption) {
    // QMenuBar::addMenu takes no ownership, so the window has to be the parent that deletes the
    // menu.
    auto* m = new QMenu(Q(caption), this);
    m->setObjectName(name);
    bar->addMenu(m);
    return m;
  };
  auto separator = [](QMenu* m, const char* name) { m->addSeparator()->setObjectName(name); };

  MenuItemRunCommands =
      item(nullptr, "MenuItemRunCommands", "执行命令", &TMainForm::MenuItemRunCommandsClick);
  // Hidden, but still added to the bar first, so making it visible later shows it in the leftmost
  // place.
  MenuItemRunCommands->setVisible(false);
  bar->addAction(MenuItemRunCommands);

  MenuItemService = menu("MenuItemService", "服务");
  MenuItem2 = item(MenuItemService, "MenuItem2", "配置端口", &TMainForm::MenuItem2Click);
  separator(MenuItemService, "MenuItem1");
  // Ctrl with V, U, I, D, B, O, F and T is taken in this method. Qt treats a key shared by two
  // enabled actions in one window as ambiguous and triggers neither, so a new entry needs a free
  // one.
  MenuItemViewService = item(MenuItemService, "MenuItemViewService", "查看服务",
                             &TMainForm::MenuItemViewServiceClick, Qt::CTRL | Qt::Key_V);
  MenuItemUninstallService = item(MenuItemService, "MenuItemUninstallService", "卸载服务",
                                  &TMainForm::MenuItemUninstallServiceClick, Qt::CTRL | Qt::Key_U);

  MenuItemPassword = menu("MenuItemPassword", "密码");
  MenuItemChangeAuthAccount = item(MenuItemPassword, "MenuItemChangeAuthAccount", "访问验证账号",
                                   &TMainForm::MenuItemChangeAuthAccountClick);
  MenuItemConfirmMysqlPassword = item(MenuItemPassword, "MenuItemConfirmMysqlPassword",
                                      "数据库密码", &TMainForm::MenuItemConfirmMysqlPasswordClick);

  MenuItemLog = menu("MenuItemLog", "日志");
  MenuItemProductLog =
      item(MenuItemLog, "MenuItemProductLog", "站点日志", &TMainForm::MenuItemProductLogClick);
  MenuItemProductProLog = item(MenuItemLog, "MenuItemProductProLog", "专业版日志",
                               &TMainForm::MenuItemProductProLogClick);
  MenuItemAll3Log =
      item(MenuItemLog, "MenuItemAll3Log", "New Item33", &TMainForm::MenuItemAll3LogClick);
  MenuItemAll3Log->setVisible(false);
  MenuItemApacheLog =
      item(MenuItemLog, "MenuItemApacheLog", "Apache 日志", &TMainForm::MenuItemApacheLogClick);
  MenuItemMysqlLog =
      item(MenuItemLog, "MenuItemMysqlLog", "Mysql 日志", &TMainForm::MenuItemMysqlLogClick);
  MenuItemPhpLog = item(MenuItemLog, "MenuItemPhpLog", "PHP 日志", &TMainForm::MenuItemPhpLogClick);
  MenuItemViewLogs =
      item(MenuItemLog, "MenuItemViewLogs", "查看日志", &TMainForm::MenuItemViewLogsClick);

  MenuItemTool = menu("MenuItemTool", "工具");
  MenuItemInitBat = item(MenuItemTool, "MenuItemInitBat", "生成脚本",
                         &TMainForm::MenuItemInitBatClick, Qt::CTRL | Qt::Key_I);
  MenuItemDatabase = item(MenuItemTool, "MenuItemDatabase", "数据库",
                          &TMainForm::MenuItemDatabaseClick, Qt::CTRL | Qt::Key_D);
  MenuItemBackup = item(MenuItemTool, "MenuItemBackup", "备份", &TMainForm::MenuItemBackupClick,
                        Qt::CTRL | Qt::Key_B);
  // Called at this point because menus grow by appending: whatever it adds lands between the
  // backup and repair entries.
  BuildDatabaseMenu(MenuItemTool);
  MenuItemRepairDatabase = item(MenuItemTool, "MenuItemRepairDatabase", "修复数据库…",
                                &TMainForm::MenuItemRepairDatabaseClick);

  MenuItemLang = menu("MenuItemLang", "语言");
  auto language = [&](const char* name, const char* caption, const char* code) {
    // The null handler leaves the action unconnected; otherwise a click would run two handlers.
    QAction* a = item(MenuItemLang, name, caption, nullptr);
    a->setCheckable(true);
    // Which language the item selects is its data only: a code is nothing a
    // person should read in the status bar.
    a->setData(Q(code));
    // Captures the action by value because this connection outlives the method, while the
    // enclosing helper may capture by reference as it runs only here. Clicking English, for
    // example, hands over MenuItemEn, whose data is "en".
    connect(a, &QAction::triggered, this, [this, a] {
      if (gate_->MayStart()) ChangeLangMenuItemClick(a);
    });
    return a;
  };
  MenuItemZhcn = language("MenuItemZhcn", "中文简体", "zh_cn");
  MenuItemZhtw = language("MenuItemZhtw", "中文繁体", "zh_tw");
  MenuItemEn = language("MenuItemEn", "English", "en");

  MenuItemHelp = menu("MenuItemHelp", "帮助");
  // This handler also asks MayTouchRecords itself, so a click here passes two checks.
  MenuItemOfficialSite = item(MenuItemHelp, "MenuItemOfficialSite", "Quorix官网",
                              &TMainForm::ButtonQxOfficalClick, Qt::CTRL | Qt::Key_O);
  MenuItemOfficialHelp =
      item(MenuItemHelp, "MenuItemOfficialHelp", "帮助文档", &TMainForm::MenuItemOfficialHelpClick);
  MenuItemXampp = item(MenuItemHelp, "MenuItemXampp", "XAMPP", &TMainForm::MenuItemXamppClick);
  separator(MenuItemHelp, "MenuItem16");
  MenuItemFlowChart =
      item(MenuItemHelp, "MenuItemFlowChart", "流程图", &TMainForm::MenuItemFlowChartClick);
  MenuItemFaq = item(MenuItemHelp, "MenuItemFaq", "常见问题", &TMainForm::MenuItemFaqClick,
                     Qt::CTRL | Qt::Key_F);
  MenuItemForum = item(MenuItemHelp, "MenuItemForum", "官方论坛", &TMainForm::MenuItemForumClick,
                       Qt::CTRL | Qt::Key_T);

  MenuItemExit = item(nullptr, "MenuItemExit", "退出", &TMainForm::MenuItemExitClick);
  bar->addAction(MenuItemExit);
}

}  // namespace qx
