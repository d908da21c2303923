// The Tools menu's database entries: a dump of every database, and a restore
// from a dump folder the user picks. Both run as operations through the gate.
#include <QDir>
#include <QFileDialog>
#include <QMenu>

#include "app/mainform.h"
#include "dialogs/qt_text.h"
#include "flows/db_commands.h"
#include "flows/db_dump.h"

namespace qx {

void TMainForm::BuildDatabaseMenu(QMenu* tools) {
  auto entry = [this, tools](const char* name, const char* caption, void (TMainForm::*handler)()) {
    auto* a = new QAction(Q(caption), this);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, handler] {
      if (gate_->MayStart()) (this->*handler)();
    });
    tools->addAction(a);
    return a;
  };
  MenuItemDumpDatabases =
      entry("MenuItemDumpDatabases", "备份数据库", &TMainForm::MenuItemDumpDatabasesClick);
  MenuItemRestoreDatabases =
      entry("MenuItemRestoreDatabases", "恢复数据库…", &TMainForm::MenuItemRestoreDatabasesClick);
}

void TMainForm::ApplyDatabaseMenuCaptions() {
  MenuItemDumpDatabases->setText(L("menu/dumpDatabases", "备份数据库"));
  MenuItemRestoreDatabases->setText(L("menu/restoreDatabases", "恢复数据库…"));
}

void TMainForm::MenuItemDumpDatabasesClick() {
  RunOperation([this] { DatabaseDumpCommand(rt_); }, nullptr);
}

void TMainForm::MenuItemRestoreDatabasesClick() {
  const QString folder = QFileDialog::getExistingDirectory(
      this, L("menu/restoreDatabases", "恢复数据库…"), Q(DumpRoot(rt_)));
  // The dialog was modal: the gate is asked again now that it is closed.
  if (folder.isEmpty() || !gate_->MayStart()) return;
  const std::string chosen = Utf8(QDir::toNativeSeparators(folder));
  RunOperation([this, chosen] { DatabaseRestoreCommand(rt_, chosen, ""); }, nullptr);
}

}  // namespace qx
