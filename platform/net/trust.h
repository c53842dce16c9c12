#pragma once

#include <QByteArray>

namespace tx {
// Certificates given to Http::addTrustedCertificates join the default TLS configuration before
// the next connection, not at once: reading that configuration loads the TLS library and every
// system certificate, which would hold up the first frame. Connections made outside Http::send
// (websockets, a network manager of their own) call this first.
void applyTrustedCertificates();
// PEM certificates to trust like Http::addTrustedCertificates; parsing them loads the TLS library
// too, so that also waits for the first connection. Unreadable ones are logged and skipped.
void addTrustedCertificatePem(const QByteArray& pem);
}  // namespace tx
