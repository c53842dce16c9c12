#pragma once

#include <QString>

namespace lb {
class LocalBackend;
// Every remote procedure and server function of the demo, registered once: the demo program, the
// demo walk test and the tests that stand the demo up call this, so that all of them answer with
// the same handlers. With a media folder, the protected-video functions too. A name registered twice
// (by two areas, or already on the backend) throws tx::StateError.
void registerDemoBackend(LocalBackend& backend, const QString& mediaFolder = {});
}  // namespace lb
