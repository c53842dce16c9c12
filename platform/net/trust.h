#pragma once

#include <QByteArray>

namespace tx {
// PEM certificates trusted in addition to the system's (a backend on loopback with its own CA).
// They join the default TLS configuration before the next connection, not at once: parsing them
// loads the network module and the TLS library, which would hold up the first frame. Unreadable
// ones are logged and skipped.
void addTrustedCertificatePem(const QByteArray& pem);
// Hands the waiting certificates over; connections made outside Http::send (websockets) call this
// first.
void applyTrustedCertificates();
}  // namespace tx
