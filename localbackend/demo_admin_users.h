#pragma once

namespace lb {
class LocalBackend;
// The administration's account procedures and server functions, answered from the seeded tables:
// the user lists (administrator and assistant names), new student accounts, and the preview and
// deletion of a teacher's or student's account.
void registerDemoAdminUsers(LocalBackend& backend);
// The user lists alone ("admin_list_users" for an administrator, "admin_assistant_list_users" for
// an assistant who manages users): the one answer every demo that needs the accounts registers.
void registerDemoUserLists(LocalBackend& backend);
}  // namespace lb
