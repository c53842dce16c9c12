#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

// The first character a person would see in a text: one whole grapheme (a letter with its marks,
// an emoji with its joiners), never half of one. The fallback when the text is empty.
QString firstGrapheme(const QString& text, const QString& fallback);

// A round badge with the first grapheme of a name, for lists of people and conversation headings.
class InitialBadge : public QLabel {
  Q_OBJECT
 public:
  InitialBadge(int diameter, const QColor& color, QWidget* parent = nullptr, const QString& name = {});
  // Shows the first grapheme of the trimmed name, or the fallback when it is blank.
  void setName(const QString& name, const QString& fallback);
};
