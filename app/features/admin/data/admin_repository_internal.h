#pragma once

// Shared by the administration's repositories of teachers and of accounts.

#include "app/core/errors/app_error_message.h"
#include "platform/failures/failures.h"

#include <QLoggingCategory>
#include <QString>
#include <exception>

Q_DECLARE_LOGGING_CATEGORY(lcAdminData)

namespace AdminRepositoryDetail {

// What the user sees of a backend failure: the operation's lead, then the safe message.
inline tx::OperationFailure withLead(const QString& lead, const std::exception_ptr& cause) {
  return tx::OperationFailure(lead + AppErrorMessage::safeMessage(cause));
}

}  // namespace AdminRepositoryDetail
