#include "app/core/widgets/composer_row.h"

#include "app/core/widgets/growing_text.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>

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
  growWithLines(input, 1, spec.maxLines, spec.spare);
  row->addWidget(input, 1);
  return {widget, row, input};
}

void keepTypingAfterSend(QPlainTextEdit* input, QAbstractButton* send) {
  QPointer<QPlainTextEdit> field(input);
  QObject::connect(send, &QAbstractButton::clicked, input, [field] {
    if (field && field->isEnabled() && field->isVisible()) field->setFocus(Qt::OtherFocusReason);
  });
}
