#pragma once
// The notification-area icon and its menu. A window minimised while there is
// a notification area leaves the taskbar and waits behind the icon; the
// menu offers the window's main controls meanwhile.
#include <QObject>
#include <QString>
#include <string>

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

  // The icon is hidden until the window is minimised.
  TrayIcon(QWidget* window, Desktop& desktop);

  void EnableEntries(const Entries& entries);
  // productTitle is the product record's own title (the Run entry, as the
  // Run button has it); shownTitle the one in the caption language.
  void ApplyCaptions(const LanguageCatalogue& words, const QString& toolTip,
                     const std::string& productTitle, const std::string& shownTitle);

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
};

}  // namespace qx
