#include "app/core/widgets/text_line.h"

#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/page_kit.h"

#include <QLabel>

QLabel* wrappedLine(QWidget* parent, const QString& text, const QString& name, int pixelSize, bool bold,
                    const QColor& color) {
  QLabel* label = CardParts::startAligned(PageKit::label(parent, text, name, pixelSize, bold, color));
  label->setWordWrap(true);
  return label;
}
