/*
 * Lays out the question page: an app bar, titled for editing when a question was passed in and for
 * adding otherwise, above a stretch.
 */
#include "app/features/teacher/presentation/question_editor_page.h"

#include "app/core/widgets/page_parts.h"

#include <QVBoxLayout>

QuestionEditorPage::QuestionEditorPage(AppServices&, QString courseId, QString courseTitle,
                                       std::optional<tx::Json> question, QWidget* parent)
    : QWidget(parent), courseId(std::move(courseId)), courseTitle(std::move(courseTitle)), question(std::move(question)) {
  setObjectName(QStringLiteral("QuestionEditorPage"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Needs this->, because plain question is the constructor parameter, already moved from.
  layout->addWidget(makeAppBar(this, this->question ? QStringLiteral("تعديل السؤال") : QStringLiteral("إضافة سؤال"), false));
  layout->addStretch();
}
