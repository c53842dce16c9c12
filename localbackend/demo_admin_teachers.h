#pragma once

namespace lb {
class LocalBackend;
// The administration's teacher procedures and server functions (each procedure under its
// administrator and its assistant name), answered from the seeded tables: the teacher list with
// storage use, quotas, permissions, status, profile, course transfer, new accounts and passwords.
void registerDemoAdminTeachers(LocalBackend& backend);
}  // namespace lb
