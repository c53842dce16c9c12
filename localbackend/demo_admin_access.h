#pragma once

namespace lb {
class LocalBackend;
// The administration's access procedures and server functions, answered from the seeded tables:
// administrator assistants (list, new accounts, status, permission keys), the user lists the
// administration reads, and the approval of teacher applications (each under its administrator
// and, where one exists, its assistant name).
void registerDemoAdminAccess(LocalBackend& backend);
}  // namespace lb
