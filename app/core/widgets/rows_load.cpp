#include "app/core/widgets/rows_load.h"

#include "app/core/errors/app_error_message.h"

void loadRows(PageLoad* load, QCoro::Task<tx::JsonList> task, tx::JsonList& rows, std::optional<QString>& error,
              std::function<QString(const std::exception&)> describe) {
  if (!describe) describe = [](const std::exception& e) { return AppErrorMessage::safeMessage(e); };
  load->start<tx::JsonList>(
      std::move(task),
      [&rows, &error](tx::JsonList answer) {
        error.reset();
        rows = std::move(answer);
      },
      [&error, describe = std::move(describe)](const std::exception& e) { error = describe(e); });
}
