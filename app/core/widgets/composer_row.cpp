/*
 * Builds the row a message is typed in and wires its keyboard. composerRow makes the field, lets
 * it grow and, when the spec has a send function, hangs a key filter on it. keepTypingAfterSend is
 * a separate call for a page that has its send button, and returns the focus on each click.
 */
#include "app/core/widgets/composer_row.h"

#include "app/core/widgets/growing_text.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>

namespace {

// Ctrl+Enter sends; Enter alone is the page's (a new line, or its own sending).
class SendKey : public QObject {
 public:
  // The field is the parent, so the filter is deleted with it.
  SendKey(QPlainTextEdit* input, std::function<void()> send) : QObject(input), send_(std::move(send)) {
    input->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Control is tested as one bit, so Ctrl+Shift+Enter sends too.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || !(key->modifiers() & Qt::ControlModifier))
      return false;
    send_();
    return true;
  }

 private:
  std::function<void()> send_;
};

}  // namespace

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
  // Calling an empty std::function throws, so without one no filter is installed.
  if (spec.send) new SendKey(input, spec.send);
  row->addWidget(input, 1);
  return {widget, row, input};
}

void keepTypingAfterSend(QPlainTextEdit* input, QAbstractButton* send) {
  QPointer<QPlainTextEdit> field(input);
  QObject::connect(send, &QAbstractButton::clicked, input, [field] {
    if (field && field->isEnabled() && field->isVisible()) field->setFocus(Qt::OtherFocusReason);
  });
}
