#pragma once

#include "platform/json/json.h"

#include <QDateTime>
#include <optional>

// Reading the time columns of assignments and submissions as the backend writes them: a date,
// optionally a time with fractions of seconds (the backend gives microseconds), and a "Z" or an
// offset; without an offset the time is local. A value that is absent, not a text or does not
// read as a time gives none.
std::optional<QDateTime> readAssignmentTime(const tx::Json& value);
