#pragma once

#include "app/core/data/code_labels.h"

#include <QString>

// The words for an account's role wherever an administrator sees one; an unknown role as it is.
inline QString accountRoleLabel(const QString& role) {
  return codeLabel(role, {{"admin", "مدير"}, {"teacher", "معلم"}, {"student", "طالب"}, {"parent", "ولي أمر"}});
}
