#pragma once

namespace tx {
// Certificates given to Http::addTrustedCertificates join the default TLS configuration before
// the next connection, not at once: reading that configuration loads the TLS library and every
// system certificate, which would hold up the first frame. Connections made outside Http::send
// (websockets, a network manager of their own) call this first.
void applyTrustedCertificates();
}  // namespace tx
