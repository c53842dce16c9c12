#pragma once

#include "app/core/widgets/confirm_dialog.h"

#include <QColor>
#include <QString>
#include <optional>

// The input of a question that may carry a few words with the answer (a note to the person a
// decision concerns): a labelled text area under the question, at most `maxLength` characters
// (typing and pasting stop there, a counter shows how many are used).
struct NoteSpec {
  QString name = QStringLiteral("noteInput");
  QString label{};
  QString hint{};
  int lines = 3;
  int maxLength = 500;
  // The confirm button's fill when the answer is not destructive (a green approval); invalid keeps
  // the theme's.
  QColor confirmFill{};
};

// The question of `spec` with the note input of `note` between its text and its buttons. Answers
// the note as typed (untrimmed) for the confirm button, none for any other way out (cancel, Esc,
// the close button, the page going).
QCoro::Task<std::optional<QString>> askConfirmWithNote(QWidget* parent, ConfirmSpec spec, NoteSpec note);
