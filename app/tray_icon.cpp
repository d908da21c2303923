/*
 * Runs the notification-area icon: its menu, tooltip, picture and messages, and the hiding of the
 * window behind it. Clicks and menu choices leave as signals, so what they do is decided by the
 * receiver. The tooltip is joined from two stored parts, the title and the service lines, each
 * refreshed by its own method. FollowWindowState shows the icon when the window is minimised and
 * hides it otherwise.
 */
#include "app/tray_icon.h"

#include <QAction>
#include <QMenu>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include "app/single_window.h"
#include "app/tray_pictures.h"
#include "base/format.h"
#include "base/runtime.h"
#include "base/status_words.h"
#include "dialogs/desktop.h"
#include "dialogs/qt_text.h"

namespace qx {

TrayIcon::TrayIcon(QWidget* window, Desktop& desktop)
    : QObject(window), window_(window), desktop_(desktop) {
  // The window's own picture, drawn once.
  icon_ = new QSystemTrayIcon(window->windowIcon(), this);
  icon_->setObjectName("TrayIcon1");
  title_ = Q("打开Quorix集成运行环境");
  icon_->setToolTip(title_);
  connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
    if (why == QSystemTrayIcon::Trigger) emit clicked();
  });

  // A popup of the window's, so that it goes with the window.
  menu_ = new QMenu(window);
  menu_->setObjectName("TrayMenu");
  // The captions given here last until ApplyCaptions replaces them; the object names stay.
  auto item = [this](const char* name, const char* caption, void (TrayIcon::*chosen)()) {
    QAction* a = menu_->addAction(Q(caption));
    a->setObjectName(name);
    // The entries are enabled as the window says; its handlers check again,
    // as a menu may have been opened before the state changed.
    connect(a, &QAction::triggered, this, chosen);
    return a;
  };
  show_ = item("TrayItemShow", "显示窗口", &TrayIcon::showChosen);
  menu_->addSeparator();
  run_ = item("TrayItemRun", "启动", &TrayIcon::runChosen);
  stop_ = item("TrayItemStop", "停止", &TrayIcon::stopChosen);
  visit_ = item("TrayItemVisit", "访问", &TrayIcon::visitChosen);
  menu_->addSeparator();
  exit_ = item("TrayItemExit", "退出", &TrayIcon::exitChosen);
  // The icon takes no ownership of the menu; the menu's parent deletes it.
  icon_->setContextMenu(menu_);
  connect(menu_, &QMenu::aboutToShow, this, &TrayIcon::menuAboutToShow);
}

void TrayIcon::EnableEntries(const Entries& entries) {
  run_->setEnabled(entries.run);
  stop_->setEnabled(entries.stop);
  visit_->setEnabled(entries.visit);
  exit_->setEnabled(entries.exit);
}

void TrayIcon::ApplyCaptions(const LanguageCatalogue& words, const QString& toolTip,
                             const std::string& productTitle, const std::string& shownTitle) {
  auto T = [&words](const char* key, const char* def) { return Q(LangIn(&words, key, def)); };
  title_ = toolTip;
  // The service lines are reused as last built, so they keep their earlier wording until
  // ShowServices runs again.
  icon_->setToolTip(title_ + serviceLines_);
  show_->setText(T("menu/trayShow", "显示窗口"));
  run_->setText(T("UI/startQuorix", "启动") + Q(productTitle));
  stop_->setText(T("UI/stop", "停止"));
  visit_->setText(Q(Format(LangIn(&words, "UI/visitProduct", "访问%s"), {shownTitle})));
  exit_->setText(T("menu/exit", "退出"));
}

void TrayIcon::ShowServices(const LanguageCatalogue& words, const Service& web,
                            const Service& database) {
  const TrayLook look = TrayLookOf(web.status, database.status);
  // The last look is remembered, so a change of name or port alone leaves the picture as it is.
  if (static_cast<int>(look) != look_) {
    look_ = static_cast<int>(look);
    icon_->setIcon(TrayPicture(look));
  }
  serviceLines_.clear();
  // In the default wording port 80 gives "name: word，端口 80", and port 0 just "name: word". Each
  // line starts with its line break, so the title goes in front without a separator.
  for (const Service* s : {&web, &database}) {
    const std::string word = StatusWordText(&words, s->status);
    // Before start-up has read the ports there is no port to name.
    const std::string line = s->port > 0
                                 ? Format(LangIn(&words, "ui/trayServiceLine", "%s: %s，端口 %d"),
                                          {s->name, word, s->port})
                                 : s->name + ": " + word;
    serviceLines_ += QChar(u'\n') + Q(line);
  }
  icon_->setToolTip(title_ + serviceLines_);
}

void TrayIcon::NotifyStopped(const LanguageCatalogue& words,
                             const std::vector<std::string>& services) {
  // With no visible icon there is no message, and noticeShown is not raised either. Several
  // stopped services share one message, a line each.
  if (services.empty() || !icon_->isVisible()) return;
  QStringList lines;
  for (const std::string& name : services)
    lines << Q(
        Format(LangIn(&words, "message/serviceStoppedUnexpectedly", "%s 已意外停止。"), {name}));
  const QString text = lines.join(QChar(u'\n'));
  icon_->showMessage(title_, text, QSystemTrayIcon::Warning);
  emit noticeShown(title_, text);
}

void TrayIcon::FollowWindowState() {
  if (window_->isMinimized()) {
    // Without a tray the window stays minimised, since a hidden one would have no icon to bring it
    // back.
    if (!desktop_.TrayAvailable()) return;
    icon_->show();
    // Hiding waits for the event loop, so the state change is handled first; the window may be
    // restored meanwhile, hence the second check. With window_ as context, the call is dropped if
    // the window is destroyed.
    QTimer::singleShot(0, window_, [w = window_] {
      if (w->isMinimized()) w->hide();
    });
  } else {
    icon_->hide();
  }
}

void TrayIcon::Restore() {
  RaiseWindow(window_);
  icon_->hide();
}

void TrayIcon::RestoreIfMinimised() {
  // Hiding leaves the minimised state set, so this also finds a window hidden in the tray.
  if (window_->isMinimized()) Restore();
}

void TrayIcon::Hide() {
  icon_->hide();
}

}  // namespace qx
