#pragma once

// Inside the network module only: the parts of its table, each in a source file of its own.
#include "platform/net/net_module.h"

namespace tx::net::parts {

QObject* createLoopbackServer(LoopbackHttpServer::Handler handler, qint64 maxHeadBytes, qint64 writeChunk,
                              QObject* parent);
quint16 listenLoopback(QObject* server, QString* error);
void closeLoopback(QObject* server);
int loopbackConnections(QObject* server);

}  // namespace tx::net::parts
