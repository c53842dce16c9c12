#pragma once

#include "app/core/widgets/row_as_view.h"

#include <type_traits>
#include <utility>

// A function over a data layer's typed row (a RowView) made into one over the row as held, for the
// kit's models and columns, which hold their rows as given: a page names only the row's view.
// Every argument that is a held row reaches `f` as `View`; the others pass as they are.
template <class View, class F>
auto overRows(F f) {
  return [f = std::move(f)](auto&&... args) -> decltype(auto) {
    return f(kitrows::asView<View>(std::forward<decltype(args)>(args))...);
  };
}
