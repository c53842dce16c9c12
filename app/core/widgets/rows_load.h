#pragma once

#include "app/core/widgets/page_load.h"
#include "platform/json/json.h"

#include <QString>
#include <exception>
#include <functional>
#include <optional>

// The load of the rows a page lists: the answer replaces `rows` and clears `error`; a failure sets
// `error` to what `describe` makes of it (the safe message when it is not given), and the rows of
// the last good load stay behind it. `rows` and `error` are the page's own: the load applies
// nothing once the page has gone.
void loadRows(PageLoad* load, QCoro::Task<tx::JsonList> task, tx::JsonList& rows, std::optional<QString>& error,
              std::function<QString(const std::exception&)> describe = {});
