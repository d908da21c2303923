/*
 * Carries out the window's desktop requests with Qt's own classes. The three boxes and RunModal
 * block their caller in a nested event loop until the user closes them, so timers and other slots
 * can run meanwhile. The boxes also hold an ArrowWhileAsking until they return; RunModal leaves
 * the cursor alone.
 */
#include "dialogs/desktop.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QUrl>

namespace qx {
namespace {

// A box raised in the middle of an operation would otherwise inherit the busy
// cursor, which tells the user the opposite of what the box wants.
class ArrowWhileAsking {
 public:
  // Qt stacks override cursors: the arrow is pushed only over an existing one, and active_ makes
  // the destructor pop just that push.
  ArrowWhileAsking() : active_(QApplication::overrideCursor() != nullptr) {
    if (active_) QApplication::setOverrideCursor(Qt::ArrowCursor);
  }
  ~ArrowWhileAsking() {
    if (active_) QApplication::restoreOverrideCursor();
  }
  // A copy would pop the cursor stack a second time.
  ArrowWhileAsking(const ArrowWhileAsking&) = delete;
  ArrowWhileAsking& operator=(const ArrowWhileAsking&) = delete;

 private:
  bool active_;
};

}  // namespace

bool QtDesktop::Confirm(QWidget* parent, const QString& title, const QString& text) {
  ArrowWhileAsking arrow;
  return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::Yes) == QMessageBox::Yes;
}

void QtDesktop::ShowMessage(QWidget* parent, const QString& title, const QString& text) {
  ArrowWhileAsking arrow;
  QMessageBox::information(parent, title, text);
}

std::optional<QString> QtDesktop::InputBox(QWidget* parent, const QString& caption,
                                           const QString& prompt, const QString& initial,
                                           bool masked) {
  ArrowWhileAsking arrow;
  bool ok = false;
  QString text = QInputDialog::getText(
      parent, caption, prompt, masked ? QLineEdit::Password : QLineEdit::Normal, initial, &ok);
  // Cancel gives nullopt, while an empty text accepted with OK comes back as an empty string.
  if (!ok) return std::nullopt;
  return text;
}

void QtDesktop::OpenUrl(const QString& url) {
  QDesktopServices::openUrl(QUrl(url));
}

void QtDesktop::RunModal(QDialog* dialog) {
  dialog->exec();
}

bool QtDesktop::TrayAvailable() {
  return QSystemTrayIcon::isSystemTrayAvailable();
}

}  // namespace qx
