#pragma once

#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/confirm_dialog.h"
#include "platform/ui/dialogs.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace teacherexams {

// A question with "إلغاء" (no) and a filled confirm button (yes), red when destructive; closing
// it any other way answers no. Object names: the dialog's name, "dialogTitle", "dialogText",
// "cancelButton", "confirmButton".
inline QCoro::Task<bool> confirm(QWidget* parent, QString name, QString title, QString message, QString confirmText,
                                 AppIcon confirmIcon, bool destructive = false) {
  // Named before the co_await: GCC 12 mishandles a braced temporary inside a co_await expression.
  ConfirmSpec spec{name, title, message, confirmText, confirmIcon, destructive};
  const bool yes = co_await askConfirm(parent, std::move(spec));
  co_return yes;
}

}  // namespace teacherexams
