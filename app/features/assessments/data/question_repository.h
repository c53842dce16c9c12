#pragma once

#include "app/core/data/held_rows.h"
#include "app/features/assessments/data/assessment_rows.h"
#include "app/features/assessments/data/question_record.h"
#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <optional>

// The teacher's question bank of a course: one bank per course and teacher, made on first use;
// its questions with the number of exam copies made from each; writing questions; the label of
// each question type; and the upload of question images to a public bucket. Copying a bank
// question into an exam is the exam question page's own work: here the copies are only counted.
class QuestionRepository {
 public:
  // A question as the editor writes it: the options and the answer key are made from the type's
  // own fields (an options list only for the types that keep one).
  struct QuestionDraft {
    QString questionText{};
    QString questionType{};
    double points = 1;
    QString difficulty{};
    QList<QuestionRecord::Option> options{};
    bool trueFalseAnswer = true;
    QString modelAnswer{};
    QString explanation{};
    bool isActive = true;
  };

  explicit QuestionRepository(tx::BackendClient& client) : client(client) {}

  // The signed-in teacher's bank of the course; none when there is none or nobody is signed in.
  QCoro::Task<std::optional<tx::Json>> getQuestionBank(QString courseId);
  // The bank, created as "بنك الأسئلة" when the teacher has none for the course yet.
  QCoro::Task<tx::Json> getOrCreateQuestionBank(QString courseId);
  // Active bank questions (no exam copies) by sort_order ascending, each with its usage count.
  // Empty without a bank; never creates one.
  QCoro::Task<HeldRows<QuestionRow>> getQuestionBankQuestions(QString courseId);
  // The same, inactive questions included.
  QCoro::Task<HeldRows<QuestionRow>> getAllQuestionBankQuestions(QString courseId);
  // A new active bank question with sort_order 0, in the teacher's bank of the course (made on
  // first use). Text and explanation are stored trimmed, options and answer as given.
  QCoro::Task<tx::Json> createQuestion(QString courseId, QString questionText, QString questionType,
                                       std::optional<tx::JsonList> options, tx::Json correctAnswer, double points,
                                       QString difficulty, QString explanation);
  // Rewrites the editable columns; sort order, bank and exam copies stay as they are. A missing
  // row is a PostgrestException (the row is read back as exactly one).
  QCoro::Task<tx::Json> updateQuestion(QString questionId, QString questionText, QString questionType, double points,
                                       QString difficulty, std::optional<tx::JsonList> options, tx::Json correctAnswer,
                                       QString explanation, bool isActive);
  // The same from a draft (isActive is written only by the update).
  QCoro::Task<> createQuestion(QString courseId, QuestionDraft draft);
  QCoro::Task<> updateQuestion(QString questionId, QuestionDraft draft);
  // Both ask for the changed row back and fail with notChangedText / notDeletedText when no row
  // changed (the question is gone, or the backend's access rules refused the write).
  QCoro::Task<> setQuestionActive(QString questionId, bool isActive);
  QCoro::Task<> deleteQuestion(QString questionId);
  // Arabic label of a question type; any other text comes back unchanged.
  static QString questionTypeLabel(const QString& questionType);
  // Stores the image under "<me>/<course id>/<uuid>.<extension>" in the public bucket and gives its
  // public link. The extension may come with dots and in capitals.
  QCoro::Task<QString> uploadQuestionImage(QByteArray bytes, QString courseId, QString extension);

  static const QString bucket;
  static const QString bankTitle;
  static const QString noBankText;
  static const QString emptyImageText;
  static const QString unsupportedImageText;
  static const QString invalidCourseText;
  static const QString notChangedText;
  static const QString notDeletedText;

 private:
  QCoro::Task<HeldRows<QuestionRow>> bankQuestions(QString courseId, bool activeOnly);
  // For each row in order, how many question rows name it as their source.
  QCoro::Task<QList<qint64>> questionUsageCounts(const tx::JsonList& questions);

  tx::BackendClient& client;
};
