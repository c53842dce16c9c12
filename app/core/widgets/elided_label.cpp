/*
 * Paints the label's text directly, cutting a copy to the current width at each paint, so the
 * stored text stays whole and a widened label shows more of it again.
 */
#include "app/core/widgets/elided_label.h"

#include "platform/docs/bidi_text.h"

#include <QPainter>
#include <QStyle>

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setText(text);
  // Ignored lets a layout squeeze the label below its text's width, which is what makes the
  // cutting happen; Fixed holds the height.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QSize ElidedLabel::minimumSizeHint() const { return {0, fontMetrics().height()}; }

QString ElidedLabel::shownText() const {
  // One line: a text of several (a chat message) runs on, its breaks read as spaces.
  QString line = text();
  line.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return fontMetrics().elidedText(line, Qt::ElideRight, std::max(0, contentsRect().width()));
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect room = contentsRect();
  const Qt::Alignment horizontal = QStyle::visualAlignment(layoutDirection(), alignment() & Qt::AlignHorizontal_Mask);
  painter.setPen(palette().color(foregroundRole()));
  const QString shown = shownText();
  painter.drawText(room, int(horizontal | Qt::AlignVCenter),
                   layoutDirection() == Qt::RightToLeft ? tx::docs::keepOwnOrder(shown) : shown);
}
