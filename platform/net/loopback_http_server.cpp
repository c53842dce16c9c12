/*
 * Puts a Qt object in front of a loopback HTTP server whose sockets live in the network module,
 * and decides whether a host text means this machine. The handler goes to the module on
 * construction, but no port is bound until `listen`. `port_` is the one record of listening, zero
 * meaning closed.
 */
#include "loopback_http_server.h"

#include "platform/net/net_module.h"

#include <QUrl>

namespace tx {

namespace {
QByteArray headerOrEmpty(const HttpHeaders& headers, const QByteArray& name) {
  // A header present with a null value is returned as empty but not null, since `hasHeader` takes
  // null to mean absent.
  for (const auto& h : headers)
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second.isNull() ? QByteArray("") : h.second;
  return {};
}
}  // namespace

QByteArray LoopbackRequest::header(const QByteArray& name) const { return headerOrEmpty(headers, name); }
bool LoopbackRequest::hasHeader(const QByteArray& name) const { return !headerOrEmpty(headers, name).isNull(); }
QString LoopbackRequest::queryValue(const QString& name) const {
  if (!query.hasQueryItem(name)) return {};
  return query.queryItemValue(name, QUrl::FullyDecoded);
}

void LoopbackResponse::setHeader(const QByteArray& name, const QByteArray& value) {
  for (auto& h : headers)
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
      h.second = value;
      return;
    }
  headers.append({name, value});
}
QByteArray LoopbackResponse::header(const QByteArray& name) const { return headerOrEmpty(headers, name); }

LoopbackHttpServer::LoopbackHttpServer(Handler handler, QObject* parent)
    : QObject(parent),
      server_(net::netModule().createLoopbackServer(std::move(handler), maxHeadBytes, writeChunk, this)) {}

// Closes while `server_` still exists; as a child it is deleted later, by the QObject destructor.
LoopbackHttpServer::~LoopbackHttpServer() { close(); }

void LoopbackHttpServer::listen() {
  // A second call keeps the current port. A failed bind leaves zero, so listening can be tried
  // again.
  if (port_ != 0) return;
  QString error;
  port_ = net::netModule().listenLoopback(server_, &error);
  if (port_ == 0) throw SocketException(QStringLiteral("Failed to create server socket: %1").arg(error));
}

quint16 LoopbackHttpServer::port() const { return port_; }
bool LoopbackHttpServer::isListening() const { return port_ != 0; }

void LoopbackHttpServer::close() {
  net::netModule().closeLoopback(server_);
  port_ = 0;
}

int LoopbackHttpServer::openConnections() const { return net::netModule().loopbackConnections(server_); }

namespace {
// A dotted IPv4 address in its plain form: four decimal parts without leading zeros (which some
// readers take as octal), each at most 255.
bool isLoopbackIpv4(QStringView text) {
  const auto parts = text.split(u'.');
  if (parts.size() != 4) return false;
  for (const QStringView part : parts) {
    // Splitting keeps empty parts, so "127..0.1" has four parts and is refused here.
    if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part.front() == u'0')) return false;
    // `toInt` alone would accept a sign, as in "+1".
    for (const QChar c : part)
      if (c < u'0' || c > u'9') return false;
    if (part.toInt() > 255) return false;
  }
  return parts.front() == u"127";
}
}  // namespace

bool isLoopbackAddress(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  if (host == QLatin1String("::1")) return true;
  static const QLatin1String mapped("::ffff:");
  if (host.startsWith(mapped, Qt::CaseInsensitive)) return isLoopbackIpv4(QStringView(host).mid(mapped.size()));
  return isLoopbackIpv4(host);
}

}  // namespace tx
