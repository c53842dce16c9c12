/*
 * Builds the form fields and the list frame that enrollment pages have in common. Each input goes
 * under its caption in the dialog's column and is then registered with addInput. The list frame
 * ties one load to the page's render, and the pull gesture asks that same load whether it is busy.
 */
#include "app/features/teacher/presentation/enrollment_page_parts.h"

#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace enrollmentparts {

QLabel* fieldLabel(FormDialog* dialog, const QString& text) {
  QLabel* label = PageKit::label(dialog, text, {}, 13, true);
  dialog->column()->addWidget(label);
  return label;
}

QComboBox* choiceField(FormDialog* dialog, const QString& label, const QString& name) {
  fieldLabel(dialog, label);
  auto* combo = new QComboBox(dialog);
  combo->setObjectName(name);
  dialog->column()->addWidget(combo);
  dialog->addInput(combo);
  return combo;
}

QPlainTextEdit* notesField(FormDialog* dialog, const QString& label, int lines, const QString& text) {
  fieldLabel(dialog, label);
  auto* edit = new QPlainTextEdit(text, dialog);
  edit->setObjectName(QStringLiteral("notesField"));
  // Tab moves to the next field; by default a plain text edit would insert a tab character.
  edit->setTabChangesFocus(true);
  // With a line spacing of 20, three lines give 20 * 3 + 14 = 74 pixels.
  edit->setFixedHeight(edit->fontMetrics().lineSpacing() * lines + 14);
  dialog->column()->addWidget(edit);
  dialog->addInput(edit);
  return edit;
}

StudentListFrame studentListFrame(QWidget* page, PageBody* body, std::function<void()> render,
                                  std::function<void()> reload, std::function<void()> add) {
  auto* loads = new PageLoad(page, std::move(render));
  PageKit::addPullToRefresh(page, [loads, reload] {
    if (!loads->isBusy()) reload();
  });
  auto* addButton =
      new IconButton(QStringLiteral("إضافة طالب"), AppIcon::PersonAdd, QStringLiteral("addStudentButton"), page);
  addButton->setFixedHeight(48);
  // With the page as context, Qt drops this connection when the page is destroyed.
  QObject::connect(addButton, &QPushButton::clicked, page, std::move(add));
  return {body, loads, addButton};
}

}  // namespace enrollmentparts
