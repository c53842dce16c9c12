/*
 * Prepares the common parts of the student exam dialogs. setUp changes a dialog in place and hands
 * back its column for more content, while question only fills a ConfirmSpec, which the caller
 * still has to show.
 */
#include "exam_dialogs.h"

#include "app/core/widgets/page_kit.h"

#include <QVBoxLayout>

namespace ExamDialogs {

QVBoxLayout* setUp(QDialog* dialog, const QString& name, const QString& title, bool centredTitle) {
  dialog->setObjectName(name);
  dialog->setModal(true);
  // Passing the dialog installs this as its layout, so a dialog must not have one already.
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 24, 24, 16);
  column->setSpacing(12);
  auto* heading = PageKit::label(dialog, title, QStringLiteral("dialogTitle"), 20, true);
  if (centredTitle) heading->setAlignment(Qt::AlignCenter);
  column->addWidget(heading);
  return column;
}

ConfirmSpec question(const QString& name, const QString& title, const QString& text, const QString& noText,
                     const QString& noName, const QString& yesText, const QString& yesName) {
  ConfirmSpec spec;
  spec.name = name;
  spec.title = title;
  spec.text = text;
  spec.cancelText = noText;
  spec.cancelName = noName;
  spec.confirmText = yesText;
  spec.confirmName = yesName;
  spec.roomy = true;
  return spec;
}

}  // namespace ExamDialogs
