#pragma once

#include <QLabel>

// A one-line label that cuts its text with an ellipsis at the end side when it is too narrow,
// instead of growing or clipping: text() keeps the whole text (and tests read it).
class ElidedLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);
  QSize minimumSizeHint() const override;
  // The text as it is drawn at the present width.
  QString shownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
