// The control panel's window: start-up, the three windows, the event loop.
#include <QApplication>
#include <QMessageBox>

#include "app/frontend_guard.h"
#include "app/mainform.h"
#include "app/qt_ui.h"
#include "app/single_window.h"
#include "base/runtime.h"
#include "dialogs/authconfigdialog.h"
#include "dialogs/configportdialog.h"
#include "dialogs/desktop.h"
#include "platform/real_platform.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  try {
    qx::RealPlatform platform;
    qx::QtDesktop desktop;
    qx::QtUi ui(desktop);
    qx::Runtime rt(platform, ui);

    // The window and qxctl rewrite the same files: one front end at a time.
    // A second start of the window brings the running one forward instead.
    qx::FrontEndLock lock;
    switch (qx::TakeFrontEndLock(rt, desktop, lock)) {
      case qx::FrontEndStart::Go:
        break;
      case qx::FrontEndStart::OtherWindowRaised:
        return 0;
      case qx::FrontEndStart::Refused:
        return 1;
    }

    qx::TMainForm form(rt, desktop);
    // quit() means nothing before exec(): a failed start-up check ends here.
    if (form.TerminationRequested()) return 0;
    qx::TConfigPortDialog portDialog(rt, desktop, &form);
    qx::TAuthConfigDialogForm authDialog(rt, desktop, &form);
    form.SetDialogs(&portDialog, &authDialog);
    // Should the name not be taken, a later start gets the refusal box instead.
    qx::SingleWindowChannel channel(&form);
    channel.Listen(qx::WindowChannelName(rt));
    form.show();
    return QApplication::exec();
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, QStringLiteral("Quorix"), QString::fromUtf8(e.what()));
    return 1;
  }
}
