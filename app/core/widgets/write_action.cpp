#include "app/core/widgets/write_action.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/widgets/action_rows.h"
#include "app/core/widgets/page_kit.h"
#include "platform/ui/snack_bar.h"

namespace {

void setControlBusy(QWidget* control, bool busy, const QString& busyText) {
  if (!control) return;
  if (auto* button = qobject_cast<IconButton*>(control)) {
    button->setBusy(busy, busyText);
    return;
  }
  control->setEnabled(!busy);
}

}  // namespace

QCoro::Task<bool> runWrite(QWidget* page, QCoro::Task<> change, WriteSpec spec) {
  QPointer<QWidget> alive(page);
  setControlBusy(spec.control, true, spec.busyText);
  if (spec.rows) spec.rows->setBusy(spec.rowKey, true);
  bool ok = true;
  QString failure;
  try {
    co_await std::move(change);
  } catch (const std::exception& e) {
    ok = false;
    failure = spec.failureText ? spec.failureText(e) : AppErrorMessage::safeMessage(e);
  }
  setControlBusy(spec.control, false, {});
  if (spec.rows) spec.rows->setBusy(spec.rowKey, false);
  if (!alive) co_return ok;
  if (!ok) {
    tx::SnackBar::show(alive, spec.failureLead + failure, tx::SnackBar::defaultDuration, spec.failureColor);
    co_return false;
  }
  if (!spec.successText.isEmpty())
    tx::SnackBar::show(alive, spec.successText, tx::SnackBar::defaultDuration, spec.successColor);
  if (spec.reload) spec.reload();
  co_return true;
}
