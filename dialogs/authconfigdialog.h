#pragma once
// The access account dialog: the account and password visitors of the local
// site must give when access authentication is on.
#include <QDialog>

#include "base/runtime.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace qx {

class Desktop;

class TAuthConfigDialogForm : public QDialog {
  Q_OBJECT
 public:
  // Takes the account and password from the settings (FormCreate).
  TAuthConfigDialogForm(Runtime& rt, Desktop& desktop, QWidget* parent = nullptr);

  void FormShow();
  void ConfirmButtonClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormCreate();

  Runtime& rt_;
  Desktop& desktop_;
  QLabel* AccountLabel;
  QLineEdit* authAccountInput;
  QLabel* PasswordLabel;
  QLineEdit* authPasswordInput;
  QPushButton* ConfirmButton;
};

}  // namespace qx
