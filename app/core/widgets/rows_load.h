#pragma once

#include "app/core/data/held_rows.h"
#include "app/core/widgets/page_load.h"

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

class PageBody;
enum class AppIcon;

// The empty view with its icon and title when the list is empty, else the list.
void showEmptyOrContent(PageBody* body, bool empty, AppIcon icon, const QString& emptyTitle);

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

// The load of the rows a page lists, kept as held rows: the answer of the last good load (with
// what the view computed beside each row) and the text of the last failure (a failure leaves the
// last good rows in place behind it). The states every list shows the same way go into the page's
// body from here; the page fills its list itself.
template <class View>
class HeldRowsLoad : public KeptLoad<HeldRows<View>> {
 public:
  using KeptLoad<HeldRows<View>>::KeptLoad;

  const HeldRows<View>& rows() const { return this->value_; }
  // Takes out the rows a change removed, without asking again; what was computed for the rows that
  // stay stays with them.
  template <class Gone>
  void dropRows(Gone gone) {
    this->value_ = this->value_.filtered([&gone](const View& row) { return !gone(row); });
  }
  // Once the list is filled: the empty view when there is nothing in it, else the list.
  void showRowsOrEmpty(PageBody* body, AppIcon icon, const QString& emptyTitle) const {
    showEmptyOrContent(body, this->value_.isEmpty(), icon, emptyTitle);
  }
};
