#pragma once

#include "platform/json/json.h"

#include <QList>
#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>

// How a page holds backend rows without holding JSON: a repository hands out `Held<View>` for one
// row and `HeldRows<View>` for a list, and the page reads them only through the typed view's
// accessors. The rows stay as the reply gave them (nothing is decoded twice or copied); copies of
// a held row or list share one immutable reply, so a page can keep, pass and filter them freely.
//
// `View` is a typed row of a data layer (a RowView subclass constructed from `const tx::Json&`).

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
}  // namespace heldrows_detail

// One backend row and its typed view: read it as the view (`held.title()`).
template <class View>
class Held : private heldrows_detail::RowOwner, public View {
 public:
  Held() : RowOwner{heldrows_detail::emptyRow()}, View(*row) {}
  // Data layers only: the row as read.
  explicit Held(tx::Json reply) : RowOwner{std::make_shared<const tx::Json>(std::move(reply))}, View(*row) {}
  // Data layers only: a row inside a list held elsewhere, kept alive with its list.
  explicit Held(std::shared_ptr<const tx::Json> shared) : RowOwner{std::move(shared)}, View(*row) {}

  Held(const Held& other) : RowOwner{other.row}, View(*row) {}
  Held& operator=(const Held& other) {
    if (this != &other) {
      row = other.row;
      static_cast<View&>(*this) = View(*row);
    }
    return *this;
  }

  // Whether both hold the same row, value for value.
  bool operator==(const Held& other) const { return row == other.row || *row == *other.row; }

  // Whether the value came from a reply (an empty Held came from none).
  bool isHeld() const { return row != heldrows_detail::emptyRow(); }
};

// A list of backend rows read through their typed view.
template <class View>
class HeldRows {
 public:
  HeldRows() : rows_(std::make_shared<const tx::JsonList>()) {}
  // Data layers only: the rows as read.
  explicit HeldRows(tx::JsonList rows) : rows_(std::make_shared<const tx::JsonList>(std::move(rows))) {}

  qsizetype size() const { return rows_->size(); }
  bool isEmpty() const { return rows_->isEmpty(); }
  View operator[](qsizetype index) const { return View((*rows_)[index]); }
  View at(qsizetype index) const { return View(rows_->at(index)); }
  // One row as a value of its own, sharing the list (no copy of the row).
  Held<View> held(qsizetype index) const {
    return Held<View>(std::shared_ptr<const tx::Json>(rows_, &rows_->at(index)));
  }

  // The rows the predicate keeps, in order (the kept rows are copied once into the new list).
  template <class Keep>
  HeldRows filtered(Keep keep) const {
    tx::JsonList kept;
    for (const tx::Json& row : *rows_) {
      if (keep(View(row))) kept.append(row);
    }
    return HeldRows(std::move(kept));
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
    const_iterator(const tx::JsonList* rows, qsizetype index) : rows_(rows), index_(index) {}
    View operator*() const { return View(rows_->at(index_)); }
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
    qsizetype index_ = 0;
  };
  const_iterator begin() const { return const_iterator(rows_.get(), 0); }
  const_iterator end() const { return const_iterator(rows_.get(), rows_->size()); }

  // Whether both hold the same rows, value for value (a reload that brought nothing new).
  bool operator==(const HeldRows& other) const { return rows_ == other.rows_ || *rows_ == *other.rows_; }

  // Data layers only: the rows as read, for a repository that writes or re-reads them.
  const tx::JsonList& replyRows() const { return *rows_; }

 private:
  std::shared_ptr<const tx::JsonList> rows_;
};
