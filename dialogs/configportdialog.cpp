/*
 * Lets the user edit the Apache and MySQL ports and the switch for changing ports automatically.
 * The constructor lays out the controls with placeholder values; each showing then runs FormShow,
 * which replaces them from the user settings and the language texts. Button1Click checks both
 * fields, copies the values into the settings and the service records, saves and closes. Closing
 * the window any other way stores nothing.
 */
#include "dialogs/configportdialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "base/format.h"
#include "base/port_range.h"
#include "config/user_settings.h"
#include "dialogs/desktop.h"
#include "dialogs/qt_text.h"
#include "dialogs/updown.h"

namespace qx {
TConfigPortDialog::TConfigPortDialog(Runtime& rt, Desktop& desktop, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      rt_(rt),
      desktop_(desktop) {
  setObjectName("ConfigPortDialog");
  setWindowTitle(Q("配置默认端口"));
  setFixedSize(241, 254);
  setModal(true);

  Label1 = new QLabel(Q("apache默认端口"), this);
  Label1->setObjectName("Label1");
  Label1->setGeometry(24, 16, 134, 24);
  Edit1 = new QLineEdit(Q("80"), this);
  Edit1->setObjectName("Edit1");
  Edit1->setGeometry(24, 40, 176, 32);
  AcceptDigitsOnly(Edit1);
  connect(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
  // Both spinners cover every valid port.
  UpDown1 = new TUpDown(Edit1, kMinPort, kMaxPort, 80, this);
  UpDown1->setObjectName("UpDown1");
  UpDown1->setGeometry(200, 40, 17, 32);

  Label2 = new QLabel(Q("mysql默认端口"), this);
  Label2->setObjectName("Label2");
  Label2->setGeometry(24, 80, 124, 24);
  Edit2 = new QLineEdit(Q("3306"), this);
  Edit2->setObjectName("Edit2");
  Edit2->setGeometry(24, 104, 174, 32);
  AcceptDigitsOnly(Edit2);
  UpDown2 = new TUpDown(Edit2, kMinPort, kMaxPort, 3306, this);
  UpDown2->setObjectName("UpDown2");
  UpDown2->setGeometry(198, 104, 17, 32);

  CheckBox1 = new QCheckBox(Q("自动更改端口号"), this);
  CheckBox1->setObjectName("CheckBox1");
  CheckBox1->setGeometry(24, 152, 154, 28);

  Button1 = new QPushButton(Q("确定"), this);
  Button1->setObjectName("Button1");
  Button1->setGeometry(23, 192, 192, 41);
  // As the default button it is also pressed by Enter in either port field.
  Button1->setDefault(true);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

  // Each call puts its second widget right after its first, so the calls must run in chain order.
  // Tab goes from the two ports straight to the button, then to the spinners and the check box.
  setTabOrder(Edit1, Edit2);
  setTabOrder(Edit2, Button1);
  setTabOrder(Button1, UpDown1);
  setTabOrder(UpDown1, UpDown2);
  setTabOrder(UpDown2, CheckBox1);
}

void TConfigPortDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

// Reloads at each showing, so edits abandoned last time don't come back.
void TConfigPortDialog::FormShow() {
  Edit1->setText(QString::number(rt_.records().userConfig.ApachePort));
  Edit2->setText(QString::number(rt_.records().userConfig.MysqlPort));
  CheckBox1->setChecked(rt_.records().userConfig.AutoChangePort);
  setWindowTitle(Q(Lang(rt_, "menu/configPort", "配置端口")));
  const std::string port = Lang(rt_, "ui/port", "端口");
  Label1->setText(Q("apache " + port));
  Label2->setText(Q("mysql " + port));
  Button1->setText(Q(Lang(rt_, "ui/confirm", "确定")));
  CheckBox1->setText(Q(Lang(rt_, "ui/autoChangePort", "自动更改端口号")));
}

void TConfigPortDialog::Button1Click() {
  // Both fields are judged before either is stored, so a refusal leaves no
  // half-stored port behind.
  int ports[2] = {0, 0};
  QLineEdit* fields[2] = {Edit1, Edit2};
  // Stops at the first bad field: with 8080 and 70000, ports[0] becomes 8080, the second field is
  // refused and gets the focus, and the settings keep both old ports.
  for (int i = 0; i < 2; ++i) {
    const std::string text = Utf8(fields[i]->text());
    const PortField parsed = ParsePortField(text);
    if (parsed.state == PortFieldState::Valid) {
      ports[i] = parsed.value;
      continue;
    }
    const std::string message =
        parsed.state == PortFieldState::NotInteger
            ? "\"" + text + "\" is an invalid integer"
            : Format(Lang(rt_, "message/portOutOfRange",
                          "端口号 %s 无效，端口号必须是 1 到 65535 之间的整数。"),
                     {text});
    desktop_.ShowMessage(this, windowTitle(), Q(message));
    fields[i]->setFocus();
    return;
  }
  rt_.records().userConfig.ApachePort = ports[0];
  rt_.records().userConfig.MysqlPort = ports[1];
  // The service records hold their own copy of each port, so both copies change together.
  rt_.records().mysql.Port = rt_.records().userConfig.MysqlPort;
  rt_.records().apache.Port = rt_.records().userConfig.ApachePort;
  rt_.records().userConfig.AutoChangePort = CheckBox1->isChecked();
  // Comes after the assignments because the file's text is built from userConfig; false keeps the
  // loaded document in memory for later saves.
  SaveConfig(rt_, false);
  accept();
}

}  // namespace qx
