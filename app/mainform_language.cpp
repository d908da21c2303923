// Captions in the chosen language, the access row and the service indicators.
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include "app/click_label.h"
#include "app/mainform.h"
#include "app/message_panel.h"
#include "app/readiness_watch.h"
#include "app/status_indicators.h"
#include "app/tray_icon.h"
#include "base/format.h"
#include "base/language.h"
#include "base/status_words.h"
#include "config/version.h"
#include "dialogs/authconfigdialog.h"
#include "dialogs/desktop.h"
#include "dialogs/qt_text.h"
#include "site/auth.h"

namespace qx {

void TMainForm::ApplyLanguage(const std::string& code) {
  LoadLanguage(rt_, code, "");
  rt_.records().userConfig.Language = code;
  // A wait for the servers' answers writes its lines in the new language.
  readiness_->LanguageChanged();
  ApplyCaptions(rt_);
  RefreshStatusIndicators();
}

void TMainForm::ApplyCaptions(const Runtime& src) {
  // The window's own copy: the GUI thread reads its captions from it even
  // while the worker reloads the runtime's catalogue.
  captions_ = src.languageValues ? *src.languageValues : LanguageCatalogue{};
  auto T = [this](const std::string& key, const std::string& def) {
    return LangIn(&captions_, key, def);
  };

  const std::string productTitle =
      T("product/" + src.records().product.Id, src.records().product.Title);
  const QString title =
      Q(Format(T("ui/titleFormat", "%s集成运行环境 %s"), {productTitle, VersionText()}));
  setWindowTitle(title);
  tray_->ApplyCaptions(captions_, title, src.records().product.Title, productTitle);

  MenuItemService->setTitle(L("menu/service", "服务"));
  MenuItem2->setText(L("menu/configPort", "配置端口"));
  MenuItemViewService->setText(L("menu/viewService", "查看服务"));
  MenuItemUninstallService->setText(L("menu/uninstallService", "卸载服务"));
  MenuItemPassword->setTitle(L("menu/password", "密码"));
  MenuItemTool->setTitle(L("menu/tool", "工具"));
  MenuItemInitBat->setText(L("menu/initBat", "生成脚本"));
  MenuItemDatabase->setText(L("menu/database", "数 据 库"));
  MenuItemBackup->setText(Q(T("menu/backup", "备份") + productTitle));
  ApplyDatabaseMenuCaptions();
  MenuItemRepairDatabase->setText(L("menu/repairDatabase", "修复数据库…"));
  MenuItemLang->setTitle(L("menu/lang", "语言"));
  MenuItemZhcn->setText(L("menu/zhcn", "中文简体"));
  MenuItemZhtw->setText(L("menu/zhtw", "中文繁体"));
  MenuItemEn->setText(L("menu/en", "English"));
  MenuItemHelp->setTitle(L("menu/help", "帮助"));
  MenuItemOfficialSite->setText(L("menu/officialSite", "官方网站"));
  MenuItemOfficialHelp->setText(L("menu/officialHelp", "帮助文档"));
  MenuItemFlowChart->setText(L("menu/flowChart", "流 程 图"));
  MenuItemFaq->setText(L("menu/faq", "常见问题"));
  MenuItemForum->setText(L("menu/forum", "官方论坛"));
  MenuItemExit->setText(L("menu/exit", "退出"));
  MenuItemRunCommands->setText(L("menu/runCommands", "执行命令"));
  MenuItemConfirmMysqlPassword->setText(L("message/changeMySqlPassword", "数据库密码"));
  MenuItemChangeAuthAccount->setText(L("message/changeAuthAccount", "Apache 访问密码"));

  const std::string logFormat = T("menu/productLog", "%s日志");
  const std::string proLogFormat = T("menu/productProLog", "%s专业版日志");
  if (!IsAllInOne(src)) {
    MenuItemProductLog->setText(Q(Format(logFormat, {productTitle})));
    const bool pro = !src.records().product.ProVersion.empty();
    MenuItemProductProLog->setVisible(pro);
    if (pro) MenuItemProductProLog->setText(Q(Format(proLogFormat, {productTitle})));
    MenuItemAll3Log->setVisible(false);
  } else {
    MenuItemProductLog->setText(Q(Format(logFormat, {src.records().quorixProduct.Title})));
    MenuItemProductProLog->setText(Q(Format(logFormat, {src.records().pomerelProduct.Title})));
    MenuItemAll3Log->setText(Q(Format(logFormat, {src.records().tavolineProduct.Title})));
    MenuItemProductProLog->setVisible(true);
    MenuItemAll3Log->setVisible(true);
  }
  MenuItemMysqlLog->setText(L("menu/mysqlLog", "Mysql 日志"));
  MenuItemPhpLog->setText(L("menu/phpLog", "PHP 日志"));
  MenuItemApacheLog->setText(L("menu/apacheLog", "Apache 日志"));
  MenuItemViewLogs->setText(L("menu/viewLogs", "查看日志"));
  MenuItemLog->setTitle(L("menu/log", "日志"));

  ButtonVisit->setText(Q(Format(T("UI/visitProduct", "访问%s"), {productTitle})));
  ButtonQxOffical->setText(Q(Format(T("UI/productOfficial", "%s官网"), {productTitle})));
  // isEnabledTo: an operation's greying of the whole row is not the button's own state.
  ButtonStop->setText(
      Q(T(ButtonStop->isEnabledTo(this) ? "UI/stop" : "UI/stopped", Utf8(ButtonStop->text()))));
  ButtonRun->setText(
      Q(T(ButtonRun->isEnabledTo(this) ? "UI/startQuorix" : "UI/runing", Utf8(ButtonRun->text()))));

  apacheAuthToggle->setText(L("ui/enableApacheAuth", "启用 Apache 用户访问验证"));
  apacheAuthLabel->setText(Q(Format(
      T("ui/apacheInfoLabel", "用户名:%s 密码:%s"),
      {src.records().userConfig.ApacheAuthAccount, src.records().userConfig.ApacheAuthPassword})));
  apacheAuthChangeBtn->setText(L("ui/change", "修改"));
  copyAuthPassword->setText(L("ui/copyPassword", "复制密码"));
  DescribeForReaders();

  for (QAction* item : {MenuItemZhcn, MenuItemEn, MenuItemZhtw}) item->setChecked(false);
  for (QAction* item : {MenuItemZhcn, MenuItemEn, MenuItemZhtw})
    if (Utf8(item->data().toString()) == src.CurrentLanguage) item->setChecked(true);
}

void TMainForm::DescribeForReaders() {
  // A reader says a control's caption as its name; where the caption alone
  // leaves the listener guessing (a Stop button captioned "已停止", a link
  // captioned "修改"), the description says what the control does.
  const struct {
    QWidget* widget;
    const char* key;
    const char* def;
  } kHints[] = {
      {ButtonRun, "ui/runHint", "启动网站服务器和数据库服务器"},
      {ButtonVisit, "ui/visitHint", "在浏览器中打开站点"},
      {ButtonStop, "ui/stopHint", "停止网站服务器和数据库服务器"},
      {ButtonQxOffical, "ui/officialHint", "在浏览器中打开官方网站"},
      {apacheAuthToggle, "ui/enableApacheAuthHint", "开启后，打开站点和数据库页面需要用户名和密码"},
      {apacheAuthLabel, "ui/apacheInfoLabelHint", "访问验证的用户名和密码，点击可修改"},
      {apacheAuthChangeBtn, "ui/changeHint", "修改访问验证的用户名和密码"},
      {copyAuthPassword, "ui/copyPasswordHint", "把访问验证的密码复制到剪贴板"},
  };
  for (const auto& hint : kHints) hint.widget->setAccessibleDescription(L(hint.key, hint.def));
  // The panel has no caption at all; without a name a reader announces a
  // nameless text field.
  MemoMessager->setAccessibleName(L("ui/messagePanelName", "消息"));
}

void TMainForm::ChangeLangMenuItemClick(QAction* item) {
  ApplyLanguage(Utf8(item->data().toString()));
}

void TMainForm::RefreshAuthPanel() {
  const bool on = rt_.records().userConfig.EnableApacheAuth;
  {
    // Setting the box from code must not look like the user toggling it.
    const QSignalBlocker quiet(apacheAuthToggle);
    apacheAuthToggle->setChecked(on);
  }
  apacheAuthLabel->setText(Q(Format(
      Lang(rt_, "ui/apacheInfoLabel", "用户名:%s 密码:%s"),
      {rt_.records().userConfig.ApacheAuthAccount, rt_.records().userConfig.ApacheAuthPassword})));
  QPalette p = apacheAuthLabel->palette();
  p.setColor(QPalette::WindowText, on ? QColor(128, 0, 0) : QColor(128, 128, 128));
  apacheAuthLabel->setPalette(p);
  apacheAuthChangeBtn->setEnabled(on);
}

void TMainForm::apacheAuthToggleChange(bool checked) {
  if (!gate_->MayStart()) {
    // Refused: the box shows what the settings still say.
    if (gate_->MayTouchRecords()) RefreshAuthPanel();
    return;
  }
  rt_.records().userConfig.EnableApacheAuth = checked;
  // The password file's tool runs and is waited for: on the worker.
  RunOperation([this] { ApplyApacheAuth(rt_); },
               [this](bool failed) {
                 // After an error the row still shows what the settings now say.
                 if (failed) RefreshAuthPanel();
               });
}

void TMainForm::apacheAuthChangeBtnClick() {
  if (!gate_->MayStart() || !authDialog_) return;
  desktop_.RunModal(authDialog_);
}

void TMainForm::copyAuthPasswordClick() {
  if (!gate_->MayTouchRecords()) return;
  QGuiApplication::clipboard()->setText(Q(rt_.records().userConfig.ApacheAuthPassword));
  copyAuthPassword->setText(L("ui/copied", "已复制"));
}

void TMainForm::copyAuthPasswordMouseLeave() {
  copyAuthPassword->setText(L("ui/copyPassword", "复制密码"));
}

void TMainForm::RefreshStatusIndicators() {
  const Records& records = rt_.records();
  indicators_->Show(captions_, {records.apache.ServiceName, records.apache.Status},
                    {records.mysql.ServiceName, records.mysql.Status});
  // The tray tells what the lights show, a start or stop under way included.
  auto trayLine = [this](Server server, const std::string& name, const char* registered, int port) {
    return TrayIcon::Service{name.empty() ? registered : name, indicators_->Shown(server), port};
  };
  tray_->ShowServices(
      captions_,
      trayLine(Server::kWeb, records.apache.ServiceName, "apacheqx", records.apache.Port),
      trayLine(Server::kDatabase, records.mysql.ServiceName, "mysqlqx", records.mysql.Port));
}

}  // namespace qx
