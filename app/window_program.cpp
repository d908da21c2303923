#include "app/window_program.h"

#include <QApplication>
#include <QMessageBox>
#include <memory>

#include "app/end_signal_quit.h"
#include "app/frontend_guard.h"
#include "app/mainform.h"
#include "app/qt_ui.h"
#include "app/single_window.h"
#include "base/runtime.h"
#include "dialogs/authconfigdialog.h"
#include "dialogs/configportdialog.h"
#include "dialogs/desktop.h"
#include "dialogs/qt_text.h"

namespace qx {

int RunWindowProgram(Platform& platform) {
  try {
    QtDesktop desktop;
    QtUi ui(desktop);
    Runtime rt(platform, ui);

    // The window and qxctl rewrite the same files: one front end at a time.
    // A second start of the window brings the running one forward instead.
    FrontEndLock lock;
    switch (TakeFrontEndLock(rt, desktop, lock)) {
      case FrontEndStart::Go:
        break;
      case FrontEndStart::OtherWindowRaised:
        return 0;
      case FrontEndStart::Refused:
        return 1;
    }

    TMainForm form(rt, desktop);
    ui.Attach(&form, form, form.Panel());
    // What the first frame does not need comes after it: the dialogs, the
    // channel later starts ask, the signal watch. Declared after the window,
    // so gone before it.
    std::unique_ptr<TConfigPortDialog> portDialog;
    std::unique_ptr<TAuthConfigDialogForm> authDialog;
    std::unique_ptr<SingleWindowChannel> channel;
    // Declared after the dialogs, so gone before them: the form's jobs end
    // while everything their completions call is still there.
    const struct JobsEnd {
      TMainForm& form;
      ~JobsEnd() { form.EndJobs(); }
    } jobsEnd{form};
    auto afterFirstPaint = [&] {
      portDialog = std::make_unique<TConfigPortDialog>(rt, desktop, &form);
      authDialog = std::make_unique<TAuthConfigDialogForm>(rt, desktop, &form);
      form.SetDialogs(portDialog.get(), authDialog.get());
      // A session manager or kill ends the program, the settings saved.
      OnEndSignals(&form, [&form] { form.EndAsked(); });
      // Should the name not be taken, a later start gets the refusal box instead.
      // A window closed for good is not brought back while the program waits
      // for its jobs on the way out.
      channel = std::make_unique<SingleWindowChannel>(&form);
      channel->RaiseOnlyWhile([&form] { return !form.Ended(); });
      ListenForLaterStarts(rt, form, *channel);
    };
    // The window first, then the start-up steps on its worker once it has
    // been painted: their lines reach the panel as they come. A check that
    // ends the program ends the event loop.
    form.show();
    form.StartUpAfterFirstPaint(afterFirstPaint);
    const int code = QApplication::exec();
    return form.TerminationRequested() ? 0 : code;
  } catch (const std::exception& e) {
    QMessageBox::critical(nullptr, QStringLiteral("Quorix"), Q(e.what()));
    return 1;
  }
}

}  // namespace qx
