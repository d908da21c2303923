#include "app/single_window.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "platform/foreground.h"
#include "platform/local_channel.h"

namespace qx {

namespace {

constexpr char kRequest[] = "raise";
constexpr char kAnswer[] = "raised";
// Longer than any request line; a peer that sends more is not one of ours.
constexpr qint64 kMaxLine = 64;
// A peer that connects and never sends its line does not hold a socket open.
constexpr int kPeerMs = 5000;
// Between attempts while the window is not listening yet.
constexpr int kRetryMs = 100;

int Remaining(const QDeadlineTimer& deadline) {
  return static_cast<int>(std::max<qint64>(0, deadline.remainingTime()));
}

}  // namespace

void RaiseWindow(QWidget* window) {
  // Minimised to the notification area, the window is hidden as well;
  // showNormal brings back both.
  if (window->isMinimized() || !window->isVisible()) window->showNormal();
  window->raise();
  window->activateWindow();
}

SingleWindowChannel::SingleWindowChannel(QWidget* window, QObject* parent)
    : QObject(parent), window_(window) {
  connect(&server_, &QLocalServer::newConnection, this, &SingleWindowChannel::Accept);
}

bool SingleWindowChannel::Listen(const QString& name) {
  if (name.isEmpty()) return false;  // no place only this user reaches
  // The socket file (POSIX) or the pipe's access list (Windows) admits only
  // this user.
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  // On POSIX a killed window leaves its socket file, and listen() would fail
  // on it; on Windows the pipe went with its owner and this does nothing.
  QLocalServer::removeServer(name);
  // Windows: the pipe's first instance is ours, admitting this user alone,
  // before the listener adds its own.
  if (!claim_.Claim(name.toStdString())) return false;
  return server_.listen(name);
}

void SingleWindowChannel::Accept() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    if (!ChannelClientIsThisUser(socket->socketDescriptor())) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Serve(socket); });
    QTimer::singleShot(kPeerMs, socket, [socket] {
      socket->abort();
      socket->deleteLater();
    });
    // The line may have come with the connection.
    if (socket->bytesAvailable() > 0) Serve(socket);
  }
}

void SingleWindowChannel::Serve(QLocalSocket* socket) {
  if (!socket->canReadLine()) {
    if (socket->bytesAvailable() > kMaxLine) socket->abort();
    return;
  }
  const QByteArray line = socket->readLine(kMaxLine).trimmed();
  if (line == kRequest && window_ && (!open_ || open_())) {
    RaiseWindow(window_);
    socket->write(QByteArray(kAnswer) + '\n');
  }
  // Sends what was written before it closes.
  socket->disconnectFromServer();
}

bool RequestRaise(const QString& name, long holderPid, int timeoutMs) {
  if (name.isEmpty()) return false;  // no place only this user reaches: no window there
  const QDeadlineTimer deadline(timeoutMs);
  do {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (socket.waitForConnected(Remaining(deadline))) {
      // Only the lock's holder is the window: anyone else listening under
      // the name neither answers for it nor gets the foreground.
      if (ChannelServerProcessId(socket.socketDescriptor()) != holderPid) return false;
      // The user started us just now, so we may hand the foreground on.
      AllowForegroundFor(holderPid);
      socket.write(QByteArray(kRequest) + '\n');
      if (socket.bytesToWrite() > 0) socket.waitForBytesWritten(Remaining(deadline));
      while (!socket.canReadLine() && socket.waitForReadyRead(Remaining(deadline))) {
      }
      return socket.canReadLine() && socket.readLine(kMaxLine).trimmed() == kAnswer;
    }
    // Not listening (yet): the window may be building itself.
    QThread::msleep(static_cast<unsigned long>(std::min(kRetryMs, Remaining(deadline))));
  } while (!deadline.hasExpired());
  return false;
}

}  // namespace qx
