#include "app/core/widgets/growing_text.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

void growWithLines(QPlainTextEdit* edit, int minLines, int maxLines) {
  const QFontMetrics metrics(edit->font());
  const int frame = 2 * edit->frameWidth() + int(2 * edit->document()->documentMargin()) + 8;
  const int minHeight = metrics.lineSpacing() * minLines + frame;
  const int maxHeight = metrics.lineSpacing() * maxLines + frame;
  edit->setFixedHeight(minHeight);
  edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The plain-text layout gives the document's height in lines, wrapped lines included.
  QObject::connect(
      edit->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, edit,
      [edit, minHeight, maxHeight, frame, maxLines](const QSizeF& size) {
        const int lines = int(std::ceil(size.height()));
        const int height = lines * QFontMetrics(edit->font()).lineSpacing() + frame;
        edit->setFixedHeight(std::clamp(height, minHeight, maxHeight));
        edit->setVerticalScrollBarPolicy(lines > maxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
      });
}

void fitComposer(QPlainTextEdit* input, int maxLines, int spare) {
  const QFontMetrics metrics(input->font());
  const int typed = int(input->document()->size().height());
  const int lines = qBound(1, typed, maxLines);
  input->setVerticalScrollBarPolicy(typed > maxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  const QMargins margins = input->contentsMargins();
  input->setFixedHeight(lines * metrics.lineSpacing() + 2 * int(input->document()->documentMargin()) + margins.top() +
                        margins.bottom() + 2 * input->frameWidth() + spare);
}
