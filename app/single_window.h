#pragma once
// One window per installation. The window that holds the installation's lock
// listens on a local channel named after the installation folder; a second
// start of the program asks it through that channel to come forward and then
// ends quietly. A request is one line ("raise"), the answer one line
// ("raised") once the window has done it. The channel is the user's alone
// (see platform/local_channel.h), and a second start believes an answer only
// from the process that holds the installation's lock.
#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "platform/local_channel.h"

class QLocalSocket;
class QWidget;

namespace qx {

// Brings the window back from the taskbar or the notification area (the
// window's own state-change handling then hides the tray icon) and asks for
// the focus. A window already on screen keeps its size (maximised stays so).
void RaiseWindow(QWidget* window);

class SingleWindowChannel : public QObject {
  Q_OBJECT
 public:
  explicit SingleWindowChannel(QWidget* window, QObject* parent = nullptr);

  // Listens under name, for this user only. Whoever listened there before
  // has gone (we hold the lock now), so a server name it left behind is
  // removed first. False when the name cannot be taken (errorString() says
  // why): a second start then gets the refusal box.
  bool Listen(const QString& name);
  bool listening() const { return server_.isListening(); }
  // Asked before each raise: while it says no, a request is left unanswered
  // (a window that has closed for good is not brought back).
  void RaiseOnlyWhile(std::function<bool()> open) { open_ = std::move(open); }
  QString errorString() const { return server_.errorString(); }

 private:
  void Accept();
  void Serve(QLocalSocket* socket);

  ChannelNameClaim claim_;  // taken before server_ listens, so declared first
  QLocalServer server_;
  QPointer<QWidget> window_;
  std::function<bool()> open_;
};

// The second start's side: asks the window listening under name to come
// forward, when the process listening there is holderPid (the lock's holder;
// anyone else under the name is ignored). True once it has answered that it
// did; false when that window did not answer within timeoutMs (it may still be
// starting, or be stuck).
bool RequestRaise(const QString& name, long holderPid, int timeoutMs);

}  // namespace qx
