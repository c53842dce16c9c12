#include "app/core/widgets/rows_load.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/widgets/page_kit.h"

#include <algorithm>

QString loadFailureText(const std::exception& e) { return AppErrorMessage::safeMessage(e); }

void loadRows(PageLoad* load, QCoro::Task<tx::JsonList> task, tx::JsonList& rows, std::optional<QString>& error,
              std::function<QString(const std::exception&)> describe) {
  loadInto<tx::JsonList>(
      load, std::move(task), error, [&rows](tx::JsonList answer) { rows = std::move(answer); }, std::move(describe));
}

void RowsLoad::dropRows(const std::function<bool(const RowView&)>& gone) {
  // Rows a held load gave leave together with what was computed for them.
  if (dropHeld_ && dropHeld_(gone)) return;
  value_.erase(std::remove_if(value_.begin(), value_.end(), [&gone](const tx::Json& row) { return gone(RowView(row)); }),
               value_.end());
}

void RowsLoad::showRowsOrEmpty(PageBody* body, AppIcon icon, const QString& emptyTitle) const {
  if (value_.isEmpty()) return body->showEmpty(icon, emptyTitle);
  body->showContent();
}
