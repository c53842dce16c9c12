#pragma once

#include <QString>
#include <exception>

// A failure as it prints itself ("Exception: " and the message for a finished text): the
// administration's pages show what the backend said, not the safe message a user page shows.
QString failureOwnText(const std::exception& failure);
