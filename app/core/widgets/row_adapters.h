#pragma once

#include "platform/json/json.h"

#include <type_traits>
#include <utility>

// A function over a data layer's typed row (a RowView) made into one over the row as held, for the
// kit's models and columns, which hold their rows as given: a page names only the row's view.
// Every argument that is a held row reaches `f` as `View`; the others pass as they are.
template <class View, class F>
auto overRows(F f) {
  return [f = std::move(f)](auto&&... args) -> decltype(auto) {
    const auto viewed = [](auto&& arg) -> decltype(auto) {
      if constexpr (std::is_same_v<std::decay_t<decltype(arg)>, tx::Json>) return View(arg);
      else return std::forward<decltype(arg)>(arg);
    };
    return f(viewed(std::forward<decltype(args)>(args))...);
  };
}
