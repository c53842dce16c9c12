/*
 * Turns an account's role code into its Arabic word through codeLabel's table.
 */
#include "app/features/admin/presentation/account_roles.h"

#include "app/core/data/code_labels.h"

QString accountRoleLabel(const QString& role) {
  return codeLabel(role, {{"admin", "مدير"}, {"teacher", "معلم"}, {"student", "طالب"}, {"parent", "ولي أمر"}});
}
