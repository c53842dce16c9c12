#pragma once

#include <QString>

// A build without a configured backend talks to the local demo backend on loopback. Its TLS
// certificate is made on this machine at set-up and lies in the bundle; the client trusts it in
// addition to the system's authorities and still verifies every connection.
namespace DemoBackend {

bool isDemoBuild();
// The certificate file: <bundle>/data/demo/cert.pem beside the launcher.
QString certificatePath();
// Adds the demo certificate to the trusted ones; false (and a log line) when it is missing.
bool trustCertificate();

// Makes the connectivity checker probe this backend (the demo one, or any on loopback) instead of
// the public endpoints.
void probeBackendForReachability(const QString& backendUrl, const QString& publishableKey);

}  // namespace DemoBackend
