#pragma once

#include "app/core/widgets/kit_fwd.h"

#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <QString>
#include <optional>

namespace tx::math {
class MathView;
}

// The dialog in which a teacher writes one formula in LaTeX, helped by quick-token buttons, and
// sees it typeset as it is typed. It knows nothing of questions: it gives a LaTeX text or nothing.
// Object names: "MathEditorDialog", "latexField", "latexPreview" (the tinted box), "latexPreviewView"
// (the formula), "mathToken" (each token button), "cancelButton", "insertFormulaButton".
class MathEditorDialog : public QDialog {
  Q_OBJECT
 public:
  struct Token {
    QString label;
    QString snippet;
  };
  // The quick tokens, in the order they are shown.
  static const QList<Token>& tokens();

  explicit MathEditorDialog(const QString& initialTex = {}, QWidget* parent = nullptr);

  // Opens the dialog over parent without blocking; resolves with the trimmed LaTeX when the teacher
  // inserts it, and with nothing when the dialog is cancelled or dismissed.
  static QCoro::Task<std::optional<QString>> ask(QWidget* parent, QString initialTex = {});

  QPlainTextEdit* field() const { return field_; }
  // Puts the snippet in place of the field's selection (at the cursor when nothing is selected)
  // and leaves the cursor, collapsed, right after it.
  void insert(const QString& snippet);
  // The field's text, trimmed.
  QString latex() const;

 private:
  void refresh();

  QPlainTextEdit* field_ = nullptr;
  QWidget* preview_ = nullptr;
  QScrollArea* previewScroll_ = nullptr;
  tx::math::MathView* previewView_ = nullptr;
  IconButton* insertButton_ = nullptr;
};
