#pragma once

#include <QString>

// The words for an account's role wherever an administrator sees one; an unknown role as it is.
QString accountRoleLabel(const QString& role);
