#pragma once

#include <QPointer>
#include <QWidget>

class QAbstractScrollArea;

// The head of a list page (its search and filters) that scrolls away with the list under it, as
// if it were the list's first part: on a short window the filters give the list their room as the
// reader goes down, and come back as the list returns to its top. The head is made inside the box
// (its parent is contentParent()); the box stands where the head would. While a field of the head
// is given the keyboard the head shows whole, until the list is scrolled. A list too short to need the room keeps its head still.
class ScrollAwayBox : public QWidget {
  Q_OBJECT
 public:
  explicit ScrollAwayBox(QWidget* parent, const QString& name);

  QWidget* contentParent() { return this; }
  void setHead(QWidget* head);
  // The list whose scrolling moves the head; another list (a table shown in its place) may follow.
  void follow(QAbstractScrollArea* list);
  // How far the head is scrolled away now.
  int offset() const { return offset_; }
  int headHeight() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void track();
  void place();

  QPointer<QWidget> head_;
  QPointer<QAbstractScrollArea> list_;
  int offset_ = 0;
  bool focused_ = false;
};
