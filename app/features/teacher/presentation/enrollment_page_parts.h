#pragma once

#include "app/core/widgets/kit_fwd.h"

#include <QColor>
#include <QString>
#include <functional>

enum class AppIcon;

// Pieces the enrollment pages share.
namespace enrollmentparts {

// The enrollment forms' fields: a caption in small bold type over each, and an input the form
// disables while it saves.
QLabel* fieldLabel(FormDialog* dialog, const QString& text);
// A drop-down named `name`, for the caller to fill.
QComboBox* choiceField(FormDialog* dialog, const QString& label, const QString& name);
// The notes ("notesField"), `lines` lines high, holding `text`.
QPlainTextEdit* notesField(FormDialog* dialog, const QString& label, int lines, const QString& text);

// What the two student lists stand on: the body over the content under the bar, the load whose
// end renders, pull to refresh that reloads unless a load runs, and the floating "إضافة طالب"
// button, which the page places.
struct StudentListFrame {
  PageBody* body;
  PageLoad* loads;
  IconButton* addButton;
};
// `body` is the page's body, made in place (PageBody(host)) before its content.
StudentListFrame studentListFrame(QWidget* page, PageBody* body, std::function<void()> render,
                                  std::function<void()> reload, std::function<void()> add);

}  // namespace enrollmentparts
