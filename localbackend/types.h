#pragma once

#include "platform/json/json.h"

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>
#include <functional>

namespace lb {

using tx::Json;
using tx::JsonList;

// One request as it reached the local backend.
struct Request {
  QString method;
  QString path;                          // decoded path, e.g. "/rest/v1/courses"
  QString rawQuery;                      // exactly as sent, percent-encoded
  QList<QPair<QString, QString>> query;  // decoded name/value pairs, in order
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;
  QHostAddress peer;

  QByteArray header(const QByteArray& name) const;  // case-insensitive
  QString queryValue(const QString& name) const;    // first value, decoded
  QStringList queryValues(const QString& name) const;
  bool hasQuery(const QString& name) const;
  Json json() const;  // the body as JSON; null when empty or malformed
};

struct Reply {
  int status = 200;
  QByteArray body;
  QByteArray contentType = "application/json";
  QList<QPair<QByteArray, QByteArray>> headers;
  // Failure injection: never answer, or close the connection without answering.
  bool hang = false;
  bool dropConnection = false;
  // False for requests the local backend does not understand; those are listed for tests.
  bool understood = true;
  // Non-zero while a test holds the answer back (LocalBackend::holdRequests).
  quint64 heldId = 0;

  static Reply json(int status, const Json& body);
  static Reply text(int status, const QByteArray& body, const QByteArray& contentType = "text/plain");
  static Reply empty(int status = 204);
  static Reply hangForever();
  static Reply drop();
  // A request outside what the local backend speaks: 404 with the reason, listed as unhandled.
  static Reply notUnderstood(const QString& reason);
};

// Who is calling, from the Authorization header.
struct Caller {
  QString userId;                         // empty for the anonymous key
  QString role = QStringLiteral("anon");  // "anon" or "authenticated"
  Json claims;
  bool signedIn() const { return !userId.isEmpty(); }
};

// The local backend's clock (the test clock when a test sets one).
QDateTime now();
QByteArray base64Url(const QByteArray& bytes);
// Compares in constant time, so that a token check does not tell how much of a guess was right.
bool sameBytes(const QByteArray& a, const QByteArray& b);

}  // namespace lb
