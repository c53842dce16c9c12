#pragma once

namespace lb {
class LocalBackend;
// The administration's storage procedures and server function, answered from the seeded tables
// and the stored objects: the account lists the storage pages look teachers up in, the listing of
// stored objects with their owners, and the deletion of an object no row refers to.
void registerDemoAdminStorage(LocalBackend& backend);
}  // namespace lb
