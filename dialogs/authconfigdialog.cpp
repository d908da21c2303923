#include "dialogs/authconfigdialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "config/auth_account.h"
#include "config/user_settings.h"
#include "dialogs/desktop.h"
#include "dialogs/qt_text.h"
#include "site/auth.h"

namespace qx {
TAuthConfigDialogForm::TAuthConfigDialogForm(Runtime& rt, Desktop& desktop, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      rt_(rt),
      desktop_(desktop) {
  setObjectName("AuthConfigDialogForm");
  setWindowTitle(Q("设置访问验证账号"));
  setFixedSize(320, 223);
  setModal(true);

  AccountLabel = new QLabel(Q("用户名"), this);
  AccountLabel->setObjectName("AccountLabel");
  AccountLabel->setGeometry(16, 8, 54, 24);
  authAccountInput = new QLineEdit(Q("quorix"), this);
  authAccountInput->setObjectName("authAccountInput");
  authAccountInput->setGeometry(16, 40, 288, 32);
  PasswordLabel = new QLabel(Q("密码"), this);
  PasswordLabel->setObjectName("PasswordLabel");
  PasswordLabel->setGeometry(16, 88, 36, 24);
  authPasswordInput = new QLineEdit(Q("authPasswordInput"), this);
  authPasswordInput->setObjectName("authPasswordInput");
  authPasswordInput->setGeometry(16, 120, 288, 32);
  ConfirmButton = new QPushButton(Q("保存"), this);
  ConfirmButton->setObjectName("ConfirmButton");
  ConfirmButton->setGeometry(16, 168, 288, 40);
  ConfirmButton->setDefault(true);
  connect(ConfirmButton, &QPushButton::clicked, this, [this] { ConfirmButtonClick(); });
}

void TAuthConfigDialogForm::FormCreate() {
  authAccountInput->setText(Q(rt_.records().userConfig.ApacheAuthAccount));
  authPasswordInput->setText(Q(rt_.records().userConfig.ApacheAuthPassword));
}

void TAuthConfigDialogForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TAuthConfigDialogForm::FormShow() {
  setWindowTitle(Q(Lang(rt_, "menu/configAuthAcount", "配置访问验证账号")));
  AccountLabel->setText(Q(Lang(rt_, "ui/account", "用户名")));
  PasswordLabel->setText(Q(Lang(rt_, "ui/password", "密码")));
  ConfirmButton->setText(Q(Lang(rt_, "ui/confirm", "确定")));
}

void TAuthConfigDialogForm::ConfirmButtonClick() {
  const std::string account = Utf8(authAccountInput->text());
  const std::string password = Utf8(authPasswordInput->text());
  auto refuse = [this](const std::string& text) {
    desktop_.ShowMessage(this, windowTitle(), Q(text));
  };
  const AuthAccountProblem problem = CheckAuthAccount(account, password);
  if (problem != AuthAccountProblem::kNone) {
    refuse(AuthAccountProblemText(rt_, problem));
    return;
  }
  // The pair is stored and saved by the work itself: with a runner, the
  // records are the work's only while it runs. The work holds the runtime,
  // not the dialog, which may be gone before the worker reaches it.
  auto work = [&rt = rt_, account, password] {
    rt.records().userConfig.ApacheAuthAccount = account;
    rt.records().userConfig.ApacheAuthPassword = password;
    SaveConfig(rt, false);
    ApplyApacheAuth(rt);
  };
  auto finish = [this, refuse](const std::optional<std::string>& error) {
    setEnabled(true);
    if (error) {
      // The pair is saved; the dialog stays open so the user sees what failed
      // beside what was typed.
      refuse(*error);
      return;
    }
    accept();
  };
  if (runner_) {
    // The password file's tool is waited for: the dialog waits with it, the
    // window keeps answering.
    setEnabled(false);
    if (!runner_(work, finish)) setEnabled(true);
    return;
  }
  std::optional<std::string> error;
  try {
    work();
  } catch (const std::exception& e) {
    error = e.what();
  }
  finish(error);
}

}  // namespace qx
