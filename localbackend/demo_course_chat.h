#pragma once

namespace lb {
class Database;
class LocalBackend;
// The course chat's tables as the hosted project keeps them (messages, settings, member controls,
// moderators, attachments), made anew; for tests that start from the shared schema.
void createCourseChatTables(Database& db);
// The chat's row rules (members read, the rights decide who posts, uploads and removes) and its
// four moderation procedures: settings, freezing a member, appointing a moderator and deleting a
// message with its attachment rows.
void registerDemoCourseChat(LocalBackend& backend);
}  // namespace lb
