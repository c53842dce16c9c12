#pragma once

#include "localbackend/types.h"

namespace lb {
class Database;
// What the hosted database checks of a timetable slot (asked by the access rules on every write):
// no active slot overlaps another active slot of the same teacher on the same weekday while both
// hold (the slot's stored self aside).
bool sectionSlotAllowed(Database& db, const Json& row);
}  // namespace lb
