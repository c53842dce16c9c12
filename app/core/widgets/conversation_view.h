#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>
#include <optional>

#include "app/core/widgets/linkified_text.h"
class QAbstractItemView;
namespace tx {
class UrlLauncher;
}

// Selectable text for a list whose messages are painted: the message under the mouse, or the
// current one when the list is moved through from the keyboard, gets a read-only text laid over
// its painted text, in which the user selects any part with the mouse or the keyboard, copies it
// and opens its links. The painted list stays as cheap as painting; only one row at a time holds
// a widget.
class MessageTextSelector : public QObject {
  Q_OBJECT
 public:
  // Where a row's text is painted (viewport coordinates), and how; none for a row without text.
  struct Spot {
    QRect rect;
    QString text;
    QFont font;
    QColor ink;
    QColor ground;
  };
  using SpotOf = std::function<std::optional<Spot>(const QModelIndex& index)>;

  MessageTextSelector(QAbstractItemView* view, tx::UrlLauncher& launcher, SpotOf spotOf);

  // Lays the selectable text over that row's text (and gives it the keyboard when `focus`); null
  // for a row without text.
  LinkifiedText* open(const QModelIndex& index, bool focus = false);
  // The row whose text is selectable now, and its text widget (null when none).
  QModelIndex openIndex() const { return shown_; }
  LinkifiedText* text() const { return label_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void close();
  void place();

  QPointer<QAbstractItemView> view_;
  tx::UrlLauncher& launcher_;
  SpotOf spotOf_;
  QPersistentModelIndex shown_;
  QPointer<LinkifiedText> label_;
};
