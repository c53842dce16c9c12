#pragma once

#include "localbackend/types.h"

namespace lb {
class Database;
// What the hosted database checks around course sections (asked by the access rules on insert):
// an assignment only of an active enrollment of the section's course that has no current
// assignment, within the section's capacity; and no new active slot that overlaps another active
// slot of the same teacher on the same weekday while both hold.
bool sectionAssignmentAllowed(Database& db, const Json& row);
bool sectionSlotAllowed(Database& db, const Json& row);
}  // namespace lb
