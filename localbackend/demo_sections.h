#pragma once

namespace lb {
class LocalBackend;
// What the hosted database checks around course sections: an assignment only of an active
// enrollment of the section's course that has no current assignment, within the section's
// capacity; and no new active slot that overlaps another active slot of the same teacher on the
// same weekday while both hold.
void registerSectionRules(LocalBackend& backend);
}  // namespace lb
