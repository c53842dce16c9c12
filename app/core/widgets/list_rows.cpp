/*
 * Passes a list page's loads, and the choice of its loading or error view, on to shared helpers,
 * lending them the one load, row list and error kept here.
 */
#include "app/core/widgets/list_rows.h"

#include "app/core/widgets/rows_load.h"

ListRows::ListRows(QWidget* page, PageLoad::Render render) : load_(new PageLoad(page, std::move(render))) {}

void ListRows::start(QCoro::Task<tx::JsonList> task, std::function<QString(const std::exception&)> describe) {
  loadRows(load_, std::move(task), rows_, error_, std::move(describe));
}

bool ListRows::showLoadOrError(PageBody* body, const QString& errorTitle, std::function<void()> retry) const {
  return ::showLoadOrError(body, *load_, error_, errorTitle, std::move(retry));
}
