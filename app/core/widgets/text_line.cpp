/*
 * Helpers that keep text in reading order, whether a label shows it, a painter draws it or a text
 * layout breaks it.
 */
#include "app/core/widgets/text_line.h"

#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/page_kit.h"
#include "platform/docs/bidi_text.h"

#include <QLabel>
#include <QPainter>

QLabel* wrappedLine(QWidget* parent, const QString& text, const QString& name, int pixelSize, bool bold,
                    const QColor& color) {
  QLabel* label = CardParts::startAligned(PageKit::label(parent, text, name, pixelSize, bold, color));
  label->setWordWrap(true);
  return label;
}

void drawReadingText(QPainter* painter, const QRect& rect, int flags, const QString& text) {
  // A forced direction in the flags outweighs the painter's own; with both force flags set, right
  // to left wins.
  const bool rtl = (flags & Qt::TextForceRightToLeft) ||
                   (painter->layoutDirection() == Qt::RightToLeft && !(flags & Qt::TextForceLeftToRight));
  painter->drawText(rect, flags, rtl ? tx::docs::keepOwnOrder(text) : text);
}

QString layoutText(QString text) {
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  return text;
}
