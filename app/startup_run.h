#pragma once
// The window's start-up run: the steps that read the installation and settle
// the services run on the window's worker while the window shows, its
// controls locked. When they end the window takes the state they found, or,
// when a check ended the program, the run says so and the window ends.
#include <QObject>
#include <functional>

#include "base/runtime.h"

class QWidget;

namespace qx {

class OperationGate;

class StartUpRun : public QObject {
  Q_OBJECT
 public:
  // What the run asks of the window it starts.
  class Window {
   public:
    // The steps themselves, on the worker; false when a check said the
    // program must end.
    virtual bool StartUpSteps() = 0;
    // The steps have ended well: the window shows what they found.
    virtual void TakeStartUpState() = 0;

   protected:
    ~Window() = default;
  };

  // widget is the window on screen, watched for its first paint; the steps
  // run as the gate's start-up job.
  StartUpRun(QWidget* widget, Window& window, OperationGate& gate, Runtime& rt);

  // The steps at once.
  void Run();
  // The steps once the window has been painted for the first time (or after
  // a short while, should no paint come): the first frame does not compete
  // with the processes they start. The controls are locked at once. first
  // runs just before the steps begin.
  void RunAfterFirstPaint(std::function<void()> first = {});

  bool Done() const { return done_; }
  bool TerminationRequested() const { return terminationRequested_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool MayRun() const;
  void BeginAfterPaint();
  void Steps();
  void Finish(bool proceed);

  QWidget* widget_;
  Window& window_;
  OperationGate& gate_;
  Runtime& rt_;
  bool awaitsPaint_ = false;
  std::function<void()> first_;
  bool done_ = false;
  bool terminationRequested_ = false;
};

}  // namespace qx
