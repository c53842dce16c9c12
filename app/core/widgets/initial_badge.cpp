/*
 * Cuts the first grapheme off a text and shows it in a label of fixed size. setName() trims the
 * name before the cut, so a blank one ends in the fallback.
 */
#include "app/core/widgets/initial_badge.h"

#include <QTextBoundaryFinder>

QString firstGrapheme(const QString& text, const QString& fallback) {
  if (text.isEmpty()) return fallback;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  const qsizetype end = finder.toNextBoundary();
  return end <= 0 ? text : text.left(end);
}

InitialBadge::InitialBadge(int diameter, const QColor& color, QWidget* parent, const QString& name) : QLabel(parent) {
  setObjectName(name.isEmpty() ? QStringLiteral("initialBadge") : name);
  setTextFormat(Qt::PlainText);
  setFixedSize(diameter, diameter);
  setAlignment(Qt::AlignCenter);
  QColor tint = color;
  tint.setAlpha(36);
  // Half the diameter as radius turns the square into a circle: 40 gives a radius of 20px and, at
  // two fifths, a 16px font.
  setStyleSheet(
      QStringLiteral("QLabel { background: %1; color: %2; border-radius: %3px; font-weight: bold; font-size: %4px; }")
          .arg(tint.name(QColor::HexArgb), color.name())
          .arg(diameter / 2)
          .arg(diameter * 2 / 5));
}

void InitialBadge::setName(const QString& name, const QString& fallback) {
  setText(firstGrapheme(name.trimmed(), fallback));
}
