#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "app/features/admin/data/admin_users_repository.h"

#include <QString>
#include <QStringList>
#include <optional>

// The preview ("accountDeletionPreviewDialog"): a warning, the account, its direct references,
// its stored files and what the preview leaves out. Accepted by "متابعة إلى تأكيد الحذف"
// ("continueDeletionButton"); "إغلاق" ("closeButton") and Esc reject it.
QDialog* makeDeletionPreviewDialog(QWidget* parent, const DeletionPreviewRow& preview, const QString& accountId);

// The final question ("accountDeletionConfirmDialog"): "حذف نهائي" ("deleteAccountButton") is
// enabled only while the field ("deletionWordField") holds the word "حذف", trimmed.
QDialog* makeDeletionConfirmDialog(QWidget* parent, const QString& displayName, const QString& accountId);

// The account-type words of the administration pages; "—" for none.
QString accountRoleLabel(const std::optional<QString>& role);
// A value as the users page shows it: "—" for a blank value, else the text untrimmed.
QString accountDisplayValue(const QString& value);
