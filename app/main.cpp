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
    qx::TConfigPortDialog portDialog(rt, desktop, &form);
    qx::TAuthConfigDialogForm authDialog(rt, desktop, &form);
    form.SetDialogs(&portDialog, &authDialog);
    // Should the name not be taken, a later start gets the refusal box instead.
    qx::SingleWindowChannel channel(&form);
    channel.Listen(qx::WindowChannelName(rt));
    // The window first, then the start-up steps on its worker: their lines
    // reach the panel as they come. A check that ends the program ends the
    // event loop.
    form.show();
    form.StartUp();
    const int code = QApplication::exec();
    return form.TerminationRequested() ? 0 : code;
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, QStringLiteral("Quorix"), QString::fromUtf8(e.what()));
    return 1;
  }
}
