/*
 * Gives a failure's own words by passing it to AppErrorMessage::ownText.
 */
#include "app/features/admin/presentation/failure_own_text.h"

#include "app/core/errors/app_error_message.h"

QString failureOwnText(const std::exception& failure) { return AppErrorMessage::ownText(failure); }
