#pragma once

#include "app/core/data/reply_key.h"
#include "platform/json/json.h"

#include <QString>
#include <string_view>
#include <typeinfo>

// What every typed row reads through: a named view over a backend row as it is held (shared with a
// list's model, a page's cache or a reply), so that pages never spell a column and nothing is
// copied. A view lives no longer than its row; it refuses a temporary row, which would leave it
// dangling.
//
// A row the kit hands over may come with what its data layer computed beside it (a typed view's
// `Computed`, held by whoever holds the row): a kit callback that takes a RowView then still reaches
// it, through the typed view the page reads the row as (viewOf in held_rows.h).
class RowView {
 public:
  explicit RowView(const tx::Json& row) : row_(&row) {}
  explicit RowView(tx::Json&&) = delete;
  // The row with the value computed beside it; both outlive the view.
  template <class Computed>
  RowView(const tx::Json& row, const Computed* beside) : row_(&row), beside_(beside), besideType_(&typeid(Computed)) {}

  // The row as the reply gave it: for data layers and the kit, never a page (ReplyKey).
  const tx::Json& json(ReplyKey = {}) const { return *row_; }
  // What was computed beside the row, when it came with a value of that type; null otherwise.
  template <class Computed>
  const Computed* beside() const {
    return beside_ && *besideType_ == typeid(Computed) ? static_cast<const Computed*>(beside_) : nullptr;
  }

 protected:
  // The column's text as the rest of the system prints values: "" when absent or null.
  QString text(std::string_view key) const { return tx::textOf(*row_, key); }
  // The column's text when it holds a value, `fallback` when it is absent or null.
  QString textOr(std::string_view key, const QString& fallback) const {
    return tx::has(*row_, key) ? tx::textOf(*row_, key) : fallback;
  }
  // The column's value as held; null when absent.
  const tx::Json& value(std::string_view key) const { return tx::field(*row_, key); }
  bool holds(std::string_view key) const { return tx::has(*row_, key); }
  // Whether the row names the column at all, a null value included.
  bool names(std::string_view key) const { return row_->is_object() && row_->contains(std::string(key)); }
  // A flag counts only when it is the boolean true.
  bool flag(std::string_view key) const {
    const tx::Json& held = tx::field(*row_, key);
    return held.is_boolean() && held.get<bool>();
  }

 private:
  const tx::Json* row_;
  const void* beside_ = nullptr;
  const std::type_info* besideType_ = nullptr;
};
