#pragma once

#include <QString>
#include <functional>

class QAbstractButton;
class QHBoxLayout;
class QPlainTextEdit;
class QWidget;

// The row under a conversation where a message is typed ("composer"): the field ("messageInput",
// Tab leaves it) grows with what is typed from one line up to `maxLines`, then scrolls; Ctrl+Enter
// in it sends, in every conversation; the page puts its own buttons into `row` on either side of
// the field, which the row holds already.
struct ComposerRow {
  QWidget* widget{};
  QHBoxLayout* row{};
  QPlainTextEdit* input{};
};

struct ComposerRowSpec {
  int maxLines = 4;
  QString placeholder{};
  // Room under the text beyond the field's frame and margins.
  int spare = 4;
  // What Ctrl+Enter in the field runs: the page's sending (which refuses what it cannot send).
  std::function<void()> send{};
};

ComposerRow composerRow(QWidget* parent, const ComposerRowSpec& spec);

// The keyboard stays in the composer: a message sent by the button (by mouse or by keyboard)
// puts the caret back in the field for the next one, rather than leaving it on the button, which
// waits while the message goes and would hand the keyboard on to the next control of the page.
void keepTypingAfterSend(QPlainTextEdit* input, QAbstractButton* send);
