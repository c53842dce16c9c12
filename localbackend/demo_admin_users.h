#pragma once

namespace lb {
class LocalBackend;
// The administration's account procedures and server functions, answered from the seeded tables:
// the user lists (administrator and assistant names), new student accounts, and the preview and
// deletion of a teacher's or student's account.
void registerDemoAdminUsers(LocalBackend& backend);
}  // namespace lb
