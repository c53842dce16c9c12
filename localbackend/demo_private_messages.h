#pragma once

namespace lb {
class LocalBackend;
// The procedure that lists the course and teacher pairs a student may message privately: the
// courses the caller is actively enrolled in whose teacher holds the private-messaging right.
void registerDemoPrivateMessages(LocalBackend& backend);
}  // namespace lb
