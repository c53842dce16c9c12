#pragma once

#include "app/core/widgets/page_load.h"
#include "platform/json/json.h"

#include <QString>
#include <exception>
#include <functional>
#include <optional>

// What a failed load says where the page names nothing else: the safe message.
QString loadFailureText(const std::exception& e);

// A load whose answer the page keeps and whose failure it shows as one text: the answer goes to
// `apply` and clears `error`; a failure sets `error` to what `describe` makes of it (the safe
// message when it is not given), and what the last good load left stays behind it. `error` is
// the page's own: the load applies nothing once the page has gone.
template <typename T>
void loadInto(PageLoad* load, QCoro::Task<T> task, std::optional<QString>& error, std::function<void(T)> apply,
              std::function<QString(const std::exception&)> describe = {}) {
  if (!describe) describe = loadFailureText;
  load->start<T>(
      std::move(task),
      [&error, apply = std::move(apply)](T answer) {
        error.reset();
        apply(std::move(answer));
      },
      [&error, describe = std::move(describe)](const std::exception& e) { error = describe(e); });
}

// The load of the rows a page lists: the answer replaces `rows`, as `loadInto` keeps it.
void loadRows(PageLoad* load, QCoro::Task<tx::JsonList> task, tx::JsonList& rows, std::optional<QString>& error,
              std::function<QString(const std::exception&)> describe = {});
