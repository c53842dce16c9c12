#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/data/row_view.h"
#include "app/core/widgets/page_load.h"
#include "platform/json/json.h"

#include <QString>
#include <any>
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

class PageBody;
enum class AppIcon;

// A page's load together with what it keeps: the answer of the last good load and the text of the
// last failure, so a page holds one object where it held the answer, the error and the load. A
// failure leaves the last good answer in place behind it.
template <typename T>
class KeptLoad : public PageLoad {
 public:
  using Describe = std::function<QString(const std::exception&)>;
  // `describe` words a failure (the safe message when it is not given).
  KeptLoad(QWidget* page, Render render, Describe describe = {})
      : PageLoad(page, std::move(render)), describe_(std::move(describe)) {}

  void fetch(QCoro::Task<T> task) {
    fetchAs<T>(std::move(task), [this](T answer) { value_ = std::move(answer); });
  }
  const T& value() const { return value_; }
  // For what a change alters in place, without asking again.
  T& value() { return value_; }
  const std::optional<QString>& error() const { return error_; }

  // The loading view while a load runs, else the error view after a failure (its retry runs
  // `retry`); false when neither shows and the content is to be brought in line.
  bool showLoadOrError(PageBody* body, const QString& errorTitle, std::function<void()> retry) const {
    return ::showLoadOrError(body, *this, error_, errorTitle, std::move(retry));
  }

 protected:
  // A load whose answer `keep` makes into what is kept.
  template <typename U>
  void fetchAs(QCoro::Task<U> task, std::function<void(U)> keep) {
    start<U>(
        std::move(task),
        [this, keep = std::move(keep)](U answer) {
          error_.reset();
          keep(std::move(answer));
        },
        [this](const std::exception& e) { error_ = describe_ ? describe_(e) : loadFailureText(e); });
  }

  T value_{};

 private:
  Describe describe_;
  std::optional<QString> error_;
};

// The same for a list page: the states every list shows the same way go into the page's body
// from here; the page fills its list itself.
class RowsLoad : public KeptLoad<tx::JsonList> {
 public:
  using KeptLoad::KeptLoad;

  // The rows themselves, for the kit and data layers (ReplyKey); a page reads them held (heldRows).
  const tx::JsonList& rows(ReplyKey = {}) const { return value_; }
  // The same for a repository that hands its rows out held, read through their view (the list
  // shares the rows: nothing is copied).
  // What the view computed beside each row is kept with them.
  template <class View>
  void fetchHeld(QCoro::Task<HeldRows<View>> task) {
    fetchAs<HeldRows<View>>(std::move(task), [this](HeldRows<View> rows) {
      value_ = rows.replyRows();
      held_ = std::move(rows);
      dropHeld_ = [this](const std::function<bool(const RowView&)>& gone) {
        const auto* held = std::any_cast<HeldRows<View>>(&held_);
        if (!held || held->replyRows().constData() != value_.constData()) return false;
        HeldRows<View> kept = held->filtered([&gone](const View& row) { return !gone(RowView(row.json())); });
        value_ = kept.replyRows();
        held_ = std::move(kept);
        return true;
      };
    });
  }
  template <class View>
  HeldRows<View> heldRows() const {
    // The computed values hold while the rows are still the ones they came with: a change in
    // place detaches the kept list from the held one, and a plain load replaces it.
    if (const auto* held = std::any_cast<HeldRows<View>>(&held_))
      if (held->replyRows().constData() == value_.constData() && held->replyRows().size() == value_.size())
        return *held;
    return HeldRows<View>(value_);
  }
  // Takes out the rows a change removed, without asking again.
  void dropRows(const std::function<bool(const RowView&)>& gone);
  // Once the list is filled: the empty view when there is nothing in it, else the list.
  void showRowsOrEmpty(PageBody* body, AppIcon icon, const QString& emptyTitle) const;

 private:
  // The HeldRows<View> the last held load gave (empty when none), and how a drop takes rows out of it.
  std::any held_;
  std::function<bool(const std::function<bool(const RowView&)>& gone)> dropHeld_;
};
