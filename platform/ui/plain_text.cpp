#include "platform/ui/plain_text.h"

#include <QLabel>
#include <QRect>
#include <QToolTip>

namespace tx {

QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  if (!text.isEmpty()) label->setText(text);
  return label;
}

void makePlain(QLabel* label) { label->setTextFormat(Qt::PlainText); }

QString plainToolTip(const QString& text) {
  if (!Qt::mightBeRichText(text)) return text;
  // pre-wrap keeps the text's own line breaks and spaces, as a plain tip shows them.
  return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

void showPlainToolTip(const QPoint& at, const QString& text, QWidget* over, const QRect& area) {
  QToolTip::showText(at, plainToolTip(text), over, area);
}

}  // namespace tx
