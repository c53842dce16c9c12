#pragma once

#include "app/core/widgets/page_kit.h"
#include "app/features/teacher/data/grading_repository.h"
#include "app/features/teacher/data/teacher_repository.h"
#include "app/features/teacher/presentation/teacher_course_pages.h"
#include "tests/support/fake_picker.h"
#include "tests/support/page_host.h"
#include "tests/support/widget_finders.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace testing {

// The open dialog of that name, if any.
inline QDialog* dialogNamed(const QString& name) { return openDialog(name); }

inline void typeInto(QWidget* root, const QString& name, const QString& text) {
  if (auto* line = in<QLineEdit>(root, name)) line->setText(text);
  if (auto* area = in<QPlainTextEdit>(root, name)) area->setPlainText(text);
}

// True once the page's body shows something other than its loading view.
inline bool loaded(PageHost& host) {
  auto* body = host.find<PageBody>(QStringLiteral("pageBody"));
  return body && body->current()->objectName() != QLatin1String("loadingView");
}

// The texts of every label of that name under root, in the order they were made.
inline QStringList texts(QWidget* root, const QString& name) { return labelTexts(root, name); }

// The widget of that name under root whose property holds the id.
inline QWidget* cardWith(QWidget* root, const QString& name, const char* property, const QString& id) {
  for (auto* card : root->findChildren<QWidget*>(name))
    if (card->property(property).toString() == id) return card;
  return nullptr;
}

inline bool snackShown(const QString& text) { return snackTexts().contains(text); }

}  // namespace testing
