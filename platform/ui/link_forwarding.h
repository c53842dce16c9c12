#pragma once

#include "platform/async/async.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

class QSocketNotifier;

namespace tx {

class DeepLinkReceiver;

// One running client per user and data folder: a later start hands its command-line links to the
// running client over a local socket and ends; the running client delivers the links of its own
// scheme to the deep-link receiver (where the backend client exchanges their codes).
//
// Wire form: each argument as one UTF-8 line, then an empty line; the running client answers
// "ok" once it has taken them.
class LinkForwardingServer : public QObject {
  Q_OBJECT
 public:
  // Links of other schemes are dropped; so are lines over 8 KiB and messages over 64 KiB.
  LinkForwardingServer(QString scheme, DeepLinkReceiver& receiver, QObject* parent = nullptr);
  ~LinkForwardingServer() override;

  // The socket name for a key (such as the data folder), private to this user.
  static QString serverName(const QString& key);

  // Starts listening; a name left behind by a client that died is taken over. False when the
  // name is in use by a live client or cannot be bound (or its path does not fit a socket
  // address). A bare name is a socket in the temporary folder that only this user may use; a
  // name with a leading '/' is the socket's path. The socket file goes with the server.
  bool listen(const QString& name);
  // The socket's path once listening.
  QString fullServerName() const;

  // Hands the arguments to the client listening on name. True when it took them (this process
  // should then end); false when none listens or it did not answer within the limit.
  static QCoro::Task<bool> forwardToRunning(QString name, QStringList arguments,
                                            milliseconds limit = milliseconds(3000));

 signals:
  // A later start reached this client (whether or not it brought links): bring the window up.
  void activationRequested();

 private:
  class Connection;
  void onNewConnection();
  void onReadable(Connection* connection);
  void sendReply(Connection* connection);

  QString scheme_;
  QPointer<DeepLinkReceiver> receiver_;
  // Plain sockets rather than Qt Network: this runs before the first frame, and loading Qt
  // Network then would cost every start.
  int listener_ = -1;
  QSocketNotifier* listenerNotifier_ = nullptr;
  QString path_;
  // The socket file as bound: removed at the end only while it is still ours.
  quint64 device_ = 0;
  quint64 inode_ = 0;
  // On Windows (link_forwarding_windows.cpp), in place of the socket above: the pipe instance
  // waiting for the next start, and the mark that this client holds the name.
  QObject* pipeServer_ = nullptr;
  void* pipeOwner_ = nullptr;
};

}  // namespace tx
