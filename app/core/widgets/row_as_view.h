#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/data/row_view.h"
#include "platform/json/json.h"

#include <type_traits>
#include <utility>

namespace kitrows {
// An argument of a kit callback as a page's function takes it: a row the kit hands as it holds
// it, or as a typed row of its own (a plain row, a message), reaches the page as `View` (with what
// was computed beside the row, when it came with it); any other argument (a card, a parent widget,
// a view already) passes as it is.
template <class View, class Arg>
decltype(auto) asView(Arg&& arg) {
  using Plain = std::remove_cvref_t<Arg>;
  if constexpr (std::is_same_v<Plain, tx::Json>) {
    return View(arg);
  } else if constexpr (std::is_base_of_v<RowView, Plain> && !std::is_base_of_v<View, Plain>) {
    return viewOfRow<View>(arg);
  } else {
    return std::forward<Arg>(arg);
  }
}
}  // namespace kitrows
