/*
 * Adds the label and then a row to the dialog's column; the row's only stretch goes to the edit,
 * so the sign stays beside it.
 */
#include "app/core/widgets/shekel_field.h"

#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/page_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

QLineEdit* shekelField(FormDialog* dialog, const QString& label, const QString& text, const QString& name,
                       const QString& suffixName) {
  dialog->column()->addWidget(PageKit::label(dialog, label, {}, 13, true));
  auto* row = new QHBoxLayout;
  // The dialog is the parent and owns the edit; the caller must not delete it.
  auto* edit = new QLineEdit(text, dialog);
  edit->setObjectName(name);
  PageKit::numberField(edit);
  row->addWidget(edit, 1);
  row->addWidget(PageKit::label(dialog, QStringLiteral("₪"), suffixName, 0, true));
  dialog->column()->addLayout(row);
  dialog->addInput(edit);
  return edit;
}
