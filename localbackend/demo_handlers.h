#pragma once

namespace lb {
class LocalBackend;
// Remote procedures and server functions that the demo seed's pages call, answered from the
// seeded tables.
void registerDemoHandlers(LocalBackend& backend);
}  // namespace lb
