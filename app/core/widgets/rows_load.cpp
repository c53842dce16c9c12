#include "app/core/widgets/rows_load.h"

#include "app/core/errors/app_error_message.h"

QString loadFailureText(const std::exception& e) { return AppErrorMessage::safeMessage(e); }

void loadRows(PageLoad* load, QCoro::Task<tx::JsonList> task, tx::JsonList& rows, std::optional<QString>& error,
              std::function<QString(const std::exception&)> describe) {
  loadInto<tx::JsonList>(
      load, std::move(task), error, [&rows](tx::JsonList answer) { rows = std::move(answer); }, std::move(describe));
}
