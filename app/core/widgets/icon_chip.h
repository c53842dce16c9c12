#pragma once

#include <QFrame>
#include <QString>

class QLabel;

// A chip that tells a state: a line icon beside a short bold text, on one line. The page colours
// it for each state it shows (the icon's picture, the text's colour, the chip's ground), in place.
class IconChip : public QFrame {
 public:
  // `name` names the chip and `textName` its text; `pad` is the room above and under the two, with
  // 10 before and after them.
  IconChip(QWidget* parent, const QString& name, const QString& textName, int iconSize, int pad);
  QLabel* icon() const { return icon_; }
  QLabel* text() const { return text_; }

 private:
  QLabel* icon_;
  QLabel* text_;
};
