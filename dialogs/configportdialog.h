#pragma once
// The port configuration dialog: the web server's and the database server's
// ports and whether a start may move a service to a free port.
#include <QDialog>

#include "base/runtime.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qx {

class Desktop;
class TUpDown;

class TConfigPortDialog : public QDialog {
  Q_OBJECT
 public:
  TConfigPortDialog(Runtime& rt, Desktop& desktop, QWidget* parent = nullptr);

  void FormShow();
  void Edit1Change() {}
  void Button1Click();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  Runtime& rt_;
  Desktop& desktop_;
  QLabel* Label1;
  QLineEdit* Edit1;
  TUpDown* UpDown1;
  QLabel* Label2;
  QLineEdit* Edit2;
  TUpDown* UpDown2;
  QCheckBox* CheckBox1;
  QPushButton* Button1;
};

}  // namespace qx
