#include "app/features/admin/presentation/failure_own_text.h"

#include "platform/failures/failures.h"

QString failureOwnText(const std::exception& failure) { return tx::describe(failure).text; }
