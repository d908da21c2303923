#pragma once
// What the window asks of the desktop: modal boxes, the browser, modal dialogs
// and the notification area. Tests substitute a scripted version so that no
// blocking box ever waits for a hand that is not there.
#include <QString>
#include <optional>

class QDialog;
class QWidget;

namespace qx {

class Desktop {
 public:
  virtual ~Desktop() = default;
  virtual bool Confirm(QWidget* parent, const QString& title, const QString& text) = 0;
  virtual void ShowMessage(QWidget* parent, const QString& title, const QString& text) = 0;
  virtual std::optional<QString> InputBox(QWidget* parent, const QString& caption,
                                          const QString& prompt, const QString& initial,
                                          bool masked) = 0;
  virtual void OpenUrl(const QString& url) = 0;
  // Shows the dialog modally and returns when it has been closed.
  virtual void RunModal(QDialog* dialog) = 0;
  virtual bool TrayAvailable() = 0;
};

// The real desktop: QMessageBox, QInputDialog, QDesktopServices.
class QtDesktop : public Desktop {
 public:
  bool Confirm(QWidget* parent, const QString& title, const QString& text) override;
  void ShowMessage(QWidget* parent, const QString& title, const QString& text) override;
  std::optional<QString> InputBox(QWidget* parent, const QString& caption, const QString& prompt,
                                  const QString& initial, bool masked) override;
  void OpenUrl(const QString& url) override;
  void RunModal(QDialog* dialog) override;
  bool TrayAvailable() override;
};

}  // namespace qx
