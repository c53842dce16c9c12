#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "platform/json/json.h"

#include <QString>
#include <QStringList>

// What the backend says deleting an account would remove, read from its preview reply.
struct DeletionPreview {
  tx::Json account = tx::Json::object();
  // Objects only; members of another kind are skipped.
  tx::JsonList dependencies;
  QString directRows = QStringLiteral("0");
  QString totalObjects = QStringLiteral("0");
  // An object from bucket to file count, or null when the reply had none (no bucket lines then).
  tx::Json byBucket;
  QStringList limitations;

  // A present `account` or `storage` that is no object, or a present `direct_dependencies` or
  // `limitations` that is no list, fails with an operation failure: the dialog would otherwise
  // show less than the backend found.
  static DeletionPreview read(const tx::Json& reply);
};

// The preview ("accountDeletionPreviewDialog"): a warning, the account, its direct references,
// its stored files and what the preview leaves out. Accepted by "متابعة إلى تأكيد الحذف"
// ("continueDeletionButton"); "إغلاق" ("closeButton") and Esc reject it.
QDialog* makeDeletionPreviewDialog(QWidget* parent, const DeletionPreview& preview, const QString& accountId);

// The final question ("accountDeletionConfirmDialog"): "حذف نهائي" ("deleteAccountButton") is
// enabled only while the field ("deletionWordField") holds the word "حذف", trimmed.
QDialog* makeDeletionConfirmDialog(QWidget* parent, const QString& displayName, const QString& accountId);

// The account-type words of the administration pages.
QString accountRoleLabel(const tx::Json& role);
// A value as the users page shows it: "—" for a missing or blank value, else its text untrimmed.
QString accountDisplayValue(const tx::Json& value);
