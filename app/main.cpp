// The control panel's window: start-up, the three windows, the event loop.
#include <QApplication>
#include <QMessageBox>

#include "app/frontend_guard.h"
#include "app/mainform.h"
#include "app/qt_ui.h"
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
    qx::FrontEndLock lock;
    if (!qx::TakeFrontEndLock(rt, desktop, lock)) return 1;

    qx::TMainForm form(rt, desktop);
    // quit() means nothing before exec(): a failed start-up check ends here.
    if (form.TerminationRequested()) return 0;
    qx::TConfigPortDialog portDialog(rt, desktop, &form);
    qx::TAuthConfigDialogForm authDialog(rt, desktop, &form);
    form.SetDialogs(&portDialog, &authDialog);
    form.show();
    return QApplication::exec();
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, QStringLiteral("Quorix"), QString::fromUtf8(e.what()));
    return 1;
  }
}
