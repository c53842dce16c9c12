/*
 * Refuses an empty question list with an OperationFailure, which reaches whoever awaits the task.
 */
#include "app/features/teacher/services/question_pdf_service.h"

#include "platform/failures/failures.h"

QCoro::Task<> QuestionPdfService::exportQuestions(QString, tx::JsonList questions, bool, QString) {
  if (questions.empty()) throw tx::OperationFailure(QStringLiteral("لا توجد أسئلة لتصديرها."));
  co_return;
}
