#pragma once

#include "app/core/widgets/page_load.h"
#include "platform/json/json.h"

#include <QString>
#include <exception>
#include <functional>
#include <optional>

class PageBody;

// What a list page holds of its rows: the load that fetches them, the rows of the last good load
// and what the last failed one said. A failure leaves the rows behind the error, so a retry that
// works shows them again without a gap. A page keeps one as a member: the load is the page's
// child and applies nothing once the page has gone.
class ListRows {
 public:
  ListRows(QWidget* page, PageLoad::Render render);
  ListRows(const ListRows&) = delete;
  ListRows& operator=(const ListRows&) = delete;

  // Starts a load; `describe` makes the error text of a failure (the safe message when not given).
  void start(QCoro::Task<tx::JsonList> task, std::function<QString(const std::exception&)> describe = {});
  // The loading view while a load runs, the error view after one failed; false when the rows are
  // to be shown.
  bool showLoadOrError(PageBody* body, const QString& errorTitle, std::function<void()> retry) const;

  PageLoad* load() const { return load_; }
  bool isBusy() const { return load_->isBusy(); }
  const tx::JsonList& rows() const { return rows_; }
  const std::optional<QString>& error() const { return error_; }

 private:
  PageLoad* load_;
  tx::JsonList rows_;
  std::optional<QString> error_;
};
