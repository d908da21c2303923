#pragma once
// The notification-area icon and its menu. A window minimised while there is
// a notification area leaves the taskbar and waits behind the icon; the
// menu offers the window's main controls meanwhile, and the icon's picture,
// its tooltip and a desktop notice tell how the servers fare.
#include <QObject>
#include <QString>
#include <string>
#include <vector>

#include "base/language.h"

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace qx {

class Desktop;

class TrayIcon : public QObject {
  Q_OBJECT
 public:
  // Which menu entries may be chosen. The window decides: they follow its
  // buttons and whether an operation runs.
  struct Entries {
    bool run = false;
    bool stop = false;
    bool visit = false;
    bool exit = true;
  };

  // One server as the window shows it; port 0 while none is known yet.
  struct Service {
    std::string name;
    std::string status;  // a status word, a start or stop under way included
    int port = 0;
  };

  // The icon is hidden until the window is minimised.
  TrayIcon(QWidget* window, Desktop& desktop);

  void EnableEntries(const Entries& entries);
  // productTitle is the product record's own title (the Run entry, as the
  // Run button has it); shownTitle the one in the caption language.
  // toolTip is the window's title: the tooltip's first line.
  void ApplyCaptions(const LanguageCatalogue& words, const QString& toolTip,
                     const std::string& productTitle, const std::string& shownTitle);
  // The picture and the tooltip's lines follow both servers.
  void ShowServices(const LanguageCatalogue& words, const Service& web, const Service& database);
  // Servers that stopped without the window's doing: one desktop notice for
  // all of them, while the icon stands for the window (a visible window has
  // its panel line).
  void NotifyStopped(const LanguageCatalogue& words, const std::vector<std::string>& services);

  // Minimised: into the notification area, when there is one; otherwise the
  // window stays on the taskbar, as hiding it would leave nothing to click.
  // Restored: the icon goes.
  void FollowWindowState();
  // Brings the window back and puts the icon away.
  void Restore();
  // A click on the icon brings back a minimised window only.
  void RestoreIfMinimised();
  void Hide();

 signals:
  void clicked();
  void showChosen();
  void runChosen();
  void stopChosen();
  void visitChosen();
  void exitChosen();
  // The menu is about to open: the window refreshes the entries' states, as
  // they may have changed since it last said.
  void menuAboutToShow();
  // A notice went to the desktop; there is no notification area to ask
  // afterwards what it showed.
  void noticeShown(const QString& title, const QString& text);

 private:
  QWidget* window_;
  Desktop& desktop_;
  QSystemTrayIcon* icon_;
  QMenu* menu_;
  QAction* show_;
  QAction* run_;
  QAction* stop_;
  QAction* visit_;
  QAction* exit_;
  QString title_;
  QString serviceLines_;
  int look_ = -1;  // the TrayLook drawn, none yet
};

}  // namespace qx
