#pragma once

#include "app/core/errors/app_error_message.h"

#include <QString>
#include <exception>

// A failure in its own words ("Exception: " and the message for a finished text, a backend's
// answer by the words it has for people; AppErrorMessage::ownText): the administration's pages
// show what the backend said, not the safe message a user page shows.
inline QString failureOwnText(const std::exception& failure) { return AppErrorMessage::ownText(failure); }
