#pragma once
// The access account dialog: the account and password visitors of the local
// site must give when access authentication is on.
#include <QDialog>
#include <functional>
#include <optional>
#include <string>

#include "base/runtime.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace qx {

class Desktop;

class TAuthConfigDialogForm : public QDialog {
  Q_OBJECT
 public:
  // Built with placeholder fields: the settings are read only once the
  // window's start-up has ended, which then calls FormCreate.
  TAuthConfigDialogForm(Runtime& rt, Desktop& desktop, QWidget* parent = nullptr);

  // Takes the account and password from the settings.
  void FormCreate();
  // Runs work off the GUI thread and then done on it, told the error that
  // ended work, if any; false when work may not start now (nothing runs).
  // Without one the work runs at once, here.
  using BackgroundRunner =
      std::function<bool(std::function<void()> work,
                         std::function<void(const std::optional<std::string>& error)> done)>;
  void SetBackgroundRunner(BackgroundRunner runner) { runner_ = std::move(runner); }
  void FormShow();
  void ConfirmButtonClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  Runtime& rt_;
  Desktop& desktop_;
  BackgroundRunner runner_;
  QLabel* AccountLabel;
  QLineEdit* authAccountInput;
  QLabel* PasswordLabel;
  QLineEdit* authPasswordInput;
  QPushButton* ConfirmButton;
};

}  // namespace qx
