#include "app/core/widgets/composer_row.h"

#include "app/core/widgets/growing_text.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QPlainTextEdit>

ComposerRow composerRow(QWidget* parent, const ComposerRowSpec& spec) {
  auto* widget = new QWidget(parent);
  widget->setObjectName(QStringLiteral("composer"));
  auto* row = new QHBoxLayout(widget);
  row->setContentsMargins(12, 8, 12, 12);
  row->setSpacing(8);
  auto* input = new QPlainTextEdit(widget);
  input->setObjectName(QStringLiteral("messageInput"));
  if (!spec.placeholder.isEmpty()) input->setPlaceholderText(spec.placeholder);
  input->setTabChangesFocus(true);
  const int maxLines = spec.maxLines;
  const int spare = spec.spare;
  QObject::connect(input, &QPlainTextEdit::textChanged, input,
                   [input, maxLines, spare] { fitComposer(input, maxLines, spare); });
  // The lines are counted when the text is laid out, which may come after the change: a field
  // emptied once its message was sent goes back to one line then, not at the next key.
  QObject::connect(input->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, input,
                   [input, maxLines, spare] { fitComposer(input, maxLines, spare); });
  fitComposer(input, maxLines, spare);
  row->addWidget(input, 1);
  return {widget, row, input};
}
