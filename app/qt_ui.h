#pragma once
// The core's view of the window. Operations run on a worker thread; every call
// from there is carried over to the GUI thread, blocking where the caller needs
// an answer or where the window must read the records the worker owns (it may,
// because the worker waits meanwhile). A call made on the GUI thread itself
// runs directly: a blocking hand-over to one's own thread would deadlock.
#include <QPointer>
#include <functional>

#include "base/ui.h"

namespace qx {

class Desktop;
class TMainForm;

class QtUi : public Ui {
 public:
  explicit QtUi(Desktop& desktop) : desktop_(desktop) {}
  void SetWindow(TMainForm* window) { window_ = window; }

  void AppendToMessager(const std::string& text) override;
  bool Confirm(const std::string& text) override;
  void ShowMessage(const std::string& text) override;
  std::optional<std::string> InputBox(const std::string& caption, const std::string& prompt,
                                      const std::string& initial, bool masked) override;
  void RefreshAuthPanel() override;
  void StatusChanged() override;

 private:
  bool OnGuiThread() const;
  void RunOnGui(const std::function<void()>& f);

  Desktop& desktop_;
  QPointer<TMainForm> window_;
};

}  // namespace qx
