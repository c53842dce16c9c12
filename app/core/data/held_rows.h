#pragma once

#include "app/core/data/reply_key.h"
#include "app/core/data/row_view.h"
#include "platform/json/json.h"

#include <QList>
#include <cstddef>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>

// How a page holds backend rows without holding JSON: a repository hands out `Held<View>` for one
// row and `HeldRows<View>` for a list, and the page reads them only through the typed view's
// accessors. The rows stay as the reply gave them (nothing is decoded twice or copied); copies of
// a held row or list share one immutable reply, so a page can keep, pass and filter them freely.
//
// `View` is a typed row of a data layer (a RowView subclass constructed from `const tx::Json&`).
// What a repository works out for a row (a count, a sum from another read) rides beside the row,
// never inside it: such a view names it `using Computed = ...;`, is made from the row and its
// computed value (`View(row, computed)`) and gives it back (`computed()`), as ComputedBeside below
// does for it; a list holds one computed value per row, and a row made without one reads the
// value's defaults.

namespace heldrows_detail {
// The one row of a value made without a reply (an empty Held), so that its view reads every column
// as absent instead of pointing nowhere.
inline const std::shared_ptr<const tx::Json>& emptyRow() {
  static const std::shared_ptr<const tx::Json> row = std::make_shared<const tx::Json>(tx::Json::object());
  return row;
}
// Keeps the row alive; a base, so that it is made before the view that points into it.
struct RowOwner {
  std::shared_ptr<const tx::Json> row;
};

// What a view computes beside its row; NoComputed for a view that reads its row alone.
struct NoComputed {
  bool operator==(const NoComputed&) const = default;
};
template <class View>
struct ComputedOf {
  using type = NoComputed;
};
template <class View>
  requires requires { typename View::Computed; }
struct ComputedOf<View> {
  using type = typename View::Computed;
};
template <class View>
using Computed = typename ComputedOf<View>::type;
template <class View>
constexpr bool computes = !std::is_same_v<Computed<View>, NoComputed>;

template <class View>
View viewOf(const tx::Json& row, const Computed<View>& computed) {
  if constexpr (computes<View>)
    return View(row, computed);
  else
    return View(row);
}

// What was computed beside a row the kit handed over, when it is of the view's kind; else the
// value's defaults.
template <class View>
Computed<View> besideOf(const RowView& row) {
  if constexpr (computes<View>)
    if (const Computed<View>* computed = row.template beside<Computed<View>>()) return *computed;
  return Computed<View>();
}
}  // namespace heldrows_detail

// A row a kit callback was handed, read through the page's typed view: with what was computed
// beside it when the row came with a value of the view's kind, else with the value's defaults.
template <class View>
View viewOfRow(const RowView& row) {
  return heldrows_detail::viewOf<View>(row.json(), heldrows_detail::besideOf<View>(row));
}

// A typed row as the kit's callbacks take it, with what it computed beside it; valid while `view`
// lives.
template <class View>
RowView rowOfView(const View& view) {
  if constexpr (heldrows_detail::computes<View>) {
    static_assert(std::is_reference_v<decltype(view.computed())>, "the view keeps its computed value");
    return RowView(view.json(), &view.computed());
  } else {
    return RowView(view.json());
  }
}

// A typed row (`Base`, a RowView) with what its data layer computed beside it: made from the row
// and the value (a row alone reads the value's defaults), and gives the value back. A view names
// itself over it and inherits its constructors:
//
//   class TicketRow : public ComputedBeside<RowWith<IdColumn>, TicketJoined> {
//    public:
//     using ComputedBeside::ComputedBeside;
//   };
template <class Base, class Value>
class ComputedBeside : public Base {
 public:
  using Computed = Value;
  explicit ComputedBeside(const tx::Json& row, Value computed = {}) : Base(row), computed_(std::move(computed)) {}
  explicit ComputedBeside(tx::Json&&, Value = {}) = delete;
  const Value& computed() const { return computed_; }

 private:
  Value computed_;
};

// One backend row and its typed view: read it as the view (`held.title()`).
template <class View>
class Held : private heldrows_detail::RowOwner, public View {
 public:
  using Computed = heldrows_detail::Computed<View>;

  Held() : RowOwner{heldrows_detail::emptyRow()}, View(heldrows_detail::viewOf<View>(*row, Computed())) {}
  // Data layers only: the row as read, and what was computed for it.
  explicit Held(tx::Json reply, Computed computed = Computed())
      : RowOwner{std::make_shared<const tx::Json>(std::move(reply))},
        View(heldrows_detail::viewOf<View>(*row, computed)) {}
  // Data layers only: a row inside a list held elsewhere, kept alive with its list.
  explicit Held(std::shared_ptr<const tx::Json> shared, Computed computed = Computed())
      : RowOwner{std::move(shared)}, View(heldrows_detail::viewOf<View>(*row, computed)) {}

  // The copy shares the row, so the view's place in it stays right.
  Held(const Held& other) : RowOwner{other.row}, View(static_cast<const View&>(other)) {}
  Held& operator=(const Held& other) {
    if (this != &other) {
      row = other.row;
      static_cast<View&>(*this) = static_cast<const View&>(other);
    }
    return *this;
  }

  // Whether both hold the same row, value for value.
  bool operator==(const Held& other) const {
    const bool sameRow = row == other.row || *row == *other.row;
    if constexpr (heldrows_detail::computes<View>)
      return sameRow && this->computed() == other.computed();
    else
      return sameRow;
  }

  // Whether the value came from a reply (an empty Held came from none).
  bool isHeld() const { return row != heldrows_detail::emptyRow(); }
};

// A list of backend rows read through their typed view.
template <class View>
class HeldRows {
 public:
  using Computed = heldrows_detail::Computed<View>;

  HeldRows() : rows_(std::make_shared<const tx::JsonList>()) {}
  // Data layers only: the rows as read, and for a view that computes, what was computed for each
  // row in the rows' order (missing ones read the defaults).
  explicit HeldRows(tx::JsonList rows, QList<Computed> computed = {})
      : rows_(std::make_shared<const tx::JsonList>(std::move(rows))) {
    if constexpr (heldrows_detail::computes<View>) {
      computed.resize(rows_->size());
      computed_ = std::make_shared<const QList<Computed>>(std::move(computed));
    }
  }

  qsizetype size() const { return rows_->size(); }
  bool isEmpty() const { return rows_->isEmpty(); }
  View operator[](qsizetype index) const { return at(index); }
  View at(qsizetype index) const { return heldrows_detail::viewOf<View>(rows_->at(index), computedAt(index)); }
  // The row at `index` as the kit's callbacks take it (with what was computed beside it), valid
  // while the list is held.
  RowView rowAt(qsizetype index) const {
    if constexpr (heldrows_detail::computes<View>)
      if (computed_) return RowView(rows_->at(index), &computed_->at(index));
    return RowView(rows_->at(index));
  }
  // One row as a value of its own, sharing the list (no copy of the row).
  Held<View> held(qsizetype index) const {
    return Held<View>(std::shared_ptr<const tx::Json>(rows_, &rows_->at(index)), computedAt(index));
  }

  // The rows the predicate keeps, in order (the kept rows are copied once into the new list).
  template <class Keep>
  HeldRows filtered(Keep keep) const {
    tx::JsonList kept;
    QList<Computed> keptComputed;
    for (qsizetype i = 0; i < rows_->size(); ++i) {
      if (keep(at(i))) {
        kept.append(rows_->at(i));
        if constexpr (heldrows_detail::computes<View>) keptComputed.append(computedAt(i));
      }
    }
    return HeldRows(std::move(kept), std::move(keptComputed));
  }

  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = View;
    using difference_type = std::ptrdiff_t;
    using reference = View;
    struct pointer {
      View view;
      const View* operator->() const { return &view; }
    };
    const_iterator() = default;
    const_iterator(const tx::JsonList* rows, const QList<Computed>* computed, qsizetype index)
        : rows_(rows), computed_(computed), index_(index) {}
    View operator*() const {
      return heldrows_detail::viewOf<View>(rows_->at(index_), computed_ ? computed_->at(index_) : Computed());
    }
    pointer operator->() const { return pointer{**this}; }
    const_iterator& operator++() { ++index_; return *this; }
    const_iterator operator++(int) { const_iterator before = *this; ++index_; return before; }
    const_iterator& operator--() { --index_; return *this; }
    const_iterator& operator+=(difference_type n) { index_ += n; return *this; }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.index_ - b.index_; }
    bool operator==(const const_iterator& other) const { return index_ == other.index_; }
    bool operator!=(const const_iterator& other) const { return index_ != other.index_; }

   private:
    const tx::JsonList* rows_ = nullptr;
    const QList<Computed>* computed_ = nullptr;
    qsizetype index_ = 0;
  };
  const_iterator begin() const { return const_iterator(rows_.get(), computed_.get(), 0); }
  const_iterator end() const { return const_iterator(rows_.get(), computed_.get(), rows_->size()); }

  // Whether both hold the same rows, value for value (a reload that brought nothing new).
  bool operator==(const HeldRows& other) const {
    const bool sameRows = rows_ == other.rows_ || *rows_ == *other.rows_;
    if constexpr (heldrows_detail::computes<View>)
      return sameRows && (computed_ == other.computed_ || computedList() == other.computedList());
    else
      return sameRows;
  }

  // The rows as read, for a repository that writes or re-reads them and for the kit's lists that
  // share them; never a page (ReplyKey).
  const tx::JsonList& replyRows(ReplyKey = {}) const { return *rows_; }

 private:
  Computed computedAt(qsizetype index) const {
    if constexpr (heldrows_detail::computes<View>)
      return computed_ ? computed_->value(index) : Computed();
    else
      return Computed();
  }

  QList<Computed> computedList() const { return computed_ ? *computed_ : QList<Computed>(rows_->size()); }

  std::shared_ptr<const tx::JsonList> rows_;
  // One per row, for a view that computes; none for a list made empty.
  std::shared_ptr<const QList<Computed>> computed_;
};
