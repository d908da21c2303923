#pragma once
// The core's view of the window. Operations run on a worker thread; every call
// from there is carried over to the GUI thread, blocking where the caller needs
// an answer or where the window must read the records the worker owns (it may,
// because the worker waits meanwhile). A call made on the GUI thread itself
// runs directly: a blocking hand-over to one's own thread would deadlock.
#include <QPointer>
#include <QWidget>
#include <functional>

#include "base/ui.h"

namespace qx {

class Desktop;
class MessagePanel;

class QtUi : public Ui {
 public:
  // What the core reaches of the window besides its panel.
  class Window {
   public:
    // The access row and the lights show what the records now say (the
    // window decides whether it may read them yet).
    virtual void AuthChanged() = 0;
    virtual void StatusChanged() = 0;
    // The program is ending with nobody to read a box: none opens; a
    // question is taken as no, an input box as cancelled.
    virtual bool BoxesStopped() const = 0;

   protected:
    ~Window() = default;
  };

  explicit QtUi(Desktop& desktop) : desktop_(desktop) {}
  // The window's parts, once it is built (the window needs the runtime, and
  // the runtime this Ui, first). Calls after widget is gone reach nothing.
  void Attach(QWidget* widget, Window& window, MessagePanel& panel);

  void AppendToMessager(const std::string& text) override;
  bool Confirm(const std::string& text) override;
  void ShowMessage(const std::string& text) override;
  std::optional<std::string> InputBox(const std::string& caption, const std::string& prompt,
                                      const std::string& initial, bool masked) override;
  void RefreshAuthPanel() override;
  void StatusChanged() override;

 private:
  bool OnGuiThread() const;
  // On the GUI thread.
  bool BoxesStopped() const;
  void RunOnGui(const std::function<void()>& f);
  QString Title() const;

  Desktop& desktop_;
  QPointer<QWidget> widget_;
  Window* window_ = nullptr;  // valid while widget_ is
  QPointer<MessagePanel> panel_;
};

}  // namespace qx
