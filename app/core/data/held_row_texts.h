#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/data/reply_key.h"
#include "platform/backend/row_texts.h"
#include "platform/json/json.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <utility>

// Rows of a large read kept as the text they came in (a row is parsed only when it is read, see
// tx::RowTexts), held for a page as HeldRows are: the page keeps, passes and shows them and reads a
// row only through its typed view. Copies share the texts.
//
// For a view that computes (`using Computed`), the data layer gives a `join` that makes a row's
// computed value from the row when the row is parsed (its student's name from the students the same
// read brought, say): the value rides beside the parsed row, never inside it, and a hundred
// thousand rows hold no value until they are read.
template <class View>
class HeldRowTexts {
 public:
  using Computed = heldrows_detail::Computed<View>;
  using Join = std::function<Computed(const tx::Json& row)>;

  HeldRowTexts() = default;
  // Data layers only: the texts as read, and for a view that computes, how a row's value is made.
  explicit HeldRowTexts(tx::RowTexts texts, Join join = {})
      : texts_(std::move(texts)), join_(join ? std::make_shared<const Join>(std::move(join)) : nullptr) {}

  qsizetype size() const { return texts_.size(); }
  bool isEmpty() const { return texts_.isEmpty(); }
  // Both came from the same read (a copy of the value, say): index i is then the same row, with the
  // same value beside it.
  bool isSharedWith(const HeldRowTexts& other) const { return texts_.isSharedWith(other.texts_) && join_ == other.join_; }
  // The row at `index` parsed, as a value of its own.
  Held<View> held(qsizetype index) const {
    tx::Json row = texts_.row(index);
    Computed computed = computedOf(row);
    return Held<View>(std::move(row), std::move(computed));
  }

  // The texts and the join, for the kit's lists that share them and the data layer; never a page
  // (ReplyKey).
  const tx::RowTexts& replyTexts(ReplyKey = {}) const { return texts_; }
  Computed computedOf(const tx::Json& row, ReplyKey = {}) const { return join_ ? (*join_)(row) : Computed(); }
  // Shared by the copies of one value, so that a list can tell the same join from another.
  const std::shared_ptr<const Join>& join(ReplyKey = {}) const { return join_; }

 private:
  tx::RowTexts texts_;
  std::shared_ptr<const Join> join_;
};

// The rows a read kept, held, and where they were among the rows it was given (ascending; empty
// when every row was kept), so that what a reading made for each row by its place can be matched
// to the kept rows.
template <class View>
struct ReadHeldRowTexts {
  HeldRowTexts<View> rows{};
  QList<qsizetype> keptFrom{};
};
