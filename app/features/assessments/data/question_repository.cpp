/*
 * Manages a teacher's question bank for a course, the questions in it and the upload of their
 * pictures. Bank questions share the `questions` table with the exam copies, and a bank question
 * is told apart by having neither exam_id nor source_question_id. An editor's draft is first
 * turned into column values by draftOptions and draftAnswer, then written by the longer overload
 * of createQuestion or updateQuestion. Creating a question also creates the bank if there is none,
 * while reading from a missing bank just gives an empty list.
 */
#include "question_repository.h"

#include "app/core/data/backend_access.h"
#include "app/core/data/stored_object.h"
#include "app/core/data/table_rows.h"
#include "app/features/assessments/data/question_record.h"

#include <QHash>
#include <QUuid>

using tx::Json;
using tx::JsonList;
using tx::Order;

const QString QuestionRepository::bucket = QStringLiteral("question-media");
const QString QuestionRepository::bankTitle = QStringLiteral("بنك الأسئلة");
const QString QuestionRepository::noBankText = QStringLiteral("تعذر الحصول على بنك الأسئلة.");
const QString QuestionRepository::emptyImageText = QStringLiteral("ملف الصورة فارغ.");
const QString QuestionRepository::unsupportedImageText =
    QStringLiteral("صيغة الصورة غير مدعومة. استخدم PNG أو JPG أو WEBP.");
const QString QuestionRepository::invalidCourseText = QStringLiteral("معرّف المقرر غير صالح.");
const QString QuestionRepository::notChangedText = QStringLiteral("لم يتم تغيير حالة السؤال. تحقق من الصلاحيات.");
const QString QuestionRepository::notDeletedText = QStringLiteral("لم يتم حذف السؤال. تحقق من الصلاحيات.");

namespace {

const QString kBanks = QStringLiteral("question_bank");
const QString kBankQuestions = QStringLiteral("questions");
const QString kBankColumns = QStringLiteral("id, course_id, teacher_id, title, description, created_at, updated_at");
const QString kQuestionColumns = QStringLiteral(
    "id, exam_id, question_bank_id, source_question_id, question_text, question_type, options, correct_answer, "
    "points, sort_order, is_active, difficulty, explanation");

// Read when it is needed, so no constant here depends on another file's text being initialised
// first.
const QString& signedOutText() { return BackendAccess::SignedOut::genericTanweenOnLam; }

// No list becomes null and an empty list becomes [], which keeps "type without options" apart from
// "no options entered".
Json optionsValue(const std::optional<JsonList>& options) { return options ? tx::toArray(*options) : Json(); }

// The course id becomes one folder of the object name, so it must be exactly one plain segment:
// a "/" or "\" would file the image under another folder, "." and ".." would step out of it.
bool isPlainSegment(const QString& text) {
  // An empty id would leave "//" in the object name. Only the exact names "." and ".." are
  // refused; "a.b" is a plain name and passes.
  if (text.isEmpty() || text == QLatin1String(".") || text == QLatin1String("..")) return false;
  for (const QChar c : text)
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control) return false;
  return true;
}

}  // namespace

QCoro::Task<std::optional<Json>> QuestionRepository::getQuestionBank(QString courseId) {
  // An absent result means that no bank was found, and the callers differ on it:
  // getOrCreateQuestionBank inserts one, bankQuestions returns no rows.
  co_return co_await TableRows::ownRow(client, kBanks, kBankColumns, QStringLiteral("course_id"), courseId,
                                       QStringLiteral("teacher_id"));
}

QCoro::Task<Json> QuestionRepository::getOrCreateQuestionBank(QString courseId) {
  // The user id is needed for the new row's teacher_id, and asking for it first comes before any
  // request is sent.
  const QString me = BackendAccess::requireUserId(client, signedOutText());
  std::optional<Json> existing = co_await getQuestionBank(courseId);
  if (existing) co_return std::move(*existing);
  Json row = Json::object();
  row["course_id"] = tx::toStd(courseId);
  row["teacher_id"] = tx::toStd(me);
  row["title"] = tx::toStd(bankTitle);
  row["description"] = nullptr;
  // The inserted row is returned like a found one, so createQuestion can take the bank's id from
  // either.
  co_return co_await TableRows::insertReturning(client, kBanks, row);
}

QCoro::Task<HeldRows<QuestionRow>> QuestionRepository::getQuestionBankQuestions(QString courseId) {
  co_return co_await bankQuestions(courseId, true);
}

QCoro::Task<HeldRows<QuestionRow>> QuestionRepository::getAllQuestionBankQuestions(QString courseId) {
  co_return co_await bankQuestions(courseId, false);
}

// Serves both public lists, which differ only in activeOnly. Rows are read first, then counted,
// and both results go out together.
QCoro::Task<HeldRows<QuestionRow>> QuestionRepository::bankQuestions(QString courseId, bool activeOnly) {
  const std::optional<Json> bank = co_await getQuestionBank(courseId);
  const QString bankId = bank ? tx::textOf(*bank, "id") : QString();
  // Without a bank id there is nothing to filter by, so no question request is made.
  if (bankId.isEmpty()) co_return HeldRows<QuestionRow>();
  tx::QueryBuilder query =
      client.from(kBankQuestions).select(kQuestionColumns).eq(QStringLiteral("question_bank_id"), bankId);
  // The builder is changed in place, which lets this filter be added only when wanted; without it
  // inactive questions are listed too.
  if (activeOnly) query.eq(QStringLiteral("is_active"), true);
  // Exam copies carry the bank's question_bank_id as well, because copyRow copies it. Without
  // these two null filters each copy would show up in the bank beside its original.
  query.isNull(QStringLiteral("exam_id"))
      .isNull(QStringLiteral("source_question_id"))
      .order(QStringLiteral("sort_order"), Order::Ascending);
  JsonList rows = co_await query.list();
  // Must run before the rows are moved into the result, since it reads their ids.
  QList<qint64> usage = co_await questionUsageCounts(rows);
  co_return HeldRows<QuestionRow>(std::move(rows), std::move(usage));
}

// Counts how many copies name each question as their source, and returns one number per question
// in the order given. The copies are fetched in a single request for all ids, not one per
// question.
QCoro::Task<QList<qint64>> QuestionRepository::questionUsageCounts(const JsonList& questions) {
  if (questions.isEmpty()) co_return QList<qint64>();
  QStringList ids;
  for (const Json& question : questions) {
    const QString id = tx::textOf(question, "id");
    if (!id.isEmpty()) ids << id;
  }
  QHash<QString, int> counts;
  // If no row had an id, the request is skipped and each count below is 0.
  if (!ids.isEmpty()) {
    const JsonList copies = co_await client.from(kBankQuestions)
                                .select(QStringLiteral("source_question_id"))
                                .in(QStringLiteral("source_question_id"), ids)
                                .list();
    for (const Json& copy : copies) {
      const QString source = tx::textOf(copy, "source_question_id");
      // Each copy adds one: sources a, a, b give 2 for a and 1 for b, while a question c without
      // copies is absent here and reads as 0 below.
      if (!source.isEmpty()) ++counts[source];
    }
  }
  QList<qint64> usage;
  usage.reserve(questions.size());
  // Goes over the questions again, not over ids, because ids leaves out rows without one. Such a
  // row gets 0 here, so the numbers after it stay with their own questions.
  for (const Json& question : questions) {
    const QString id = tx::textOf(question, "id");
    usage << (id.isEmpty() ? 0 : counts.value(id, 0));
  }
  co_return usage;
}

namespace {
std::optional<JsonList> draftOptions(const QuestionRepository::QuestionDraft& draft) {
  // Options left in a draft whose type has none, such as an essay, are dropped here, and the
  // column becomes null.
  if (!QuestionRecord::hasOptions(draft.questionType)) return std::nullopt;
  JsonList list;
  // Keeps the draft's order and length, because draftAnswer stores a multiple choice answer as a
  // position in that same list.
  for (const QuestionRecord::Option& option : draft.options) list.append(QuestionRecord::optionObject(option));
  return list;
}
Json draftAnswer(const QuestionRepository::QuestionDraft& draft) {
  return QuestionRecord::correctAnswer(draft.questionType, draft.options, draft.trueFalseAnswer, draft.modelAnswer);
}
}  // namespace

QCoro::Task<> QuestionRepository::createQuestion(QString courseId, QuestionDraft draft) {
  // The draft's isActive is not passed on: a new question starts active, and only updateQuestion
  // writes the flag. The inserted row is not handed back by this form.
  co_await createQuestion(courseId, draft.questionText, draft.questionType, draftOptions(draft), draftAnswer(draft),
                          draft.points, draft.difficulty, draft.explanation);
}

QCoro::Task<> QuestionRepository::updateQuestion(QString questionId, QuestionDraft draft) {
  // Points and difficulty come before options and answer here, unlike in createQuestion, so the
  // two argument lists cannot be swapped.
  co_await updateQuestion(questionId, draft.questionText, draft.questionType, draft.points, draft.difficulty,
                          draftOptions(draft), draftAnswer(draft), draft.explanation, draft.isActive);
}

QCoro::Task<Json> QuestionRepository::createQuestion(QString courseId, QString questionText, QString questionType,
                                                     std::optional<JsonList> options, Json correctAnswer, double points,
                                                     QString difficulty, QString explanation) {
  BackendAccess::requireUserId(client, signedOutText());
  const Json bank = co_await getOrCreateQuestionBank(courseId);
  const QString bankId = tx::textOf(bank, "id");
  // A question without a bank id would never appear in the bank, since bankQuestions filters on
  // that column.
  if (bankId.isEmpty()) throw tx::OperationFailure(noBankText);

  Json row = Json::object();
  row["question_bank_id"] = tx::toStd(bankId);
  // With exam_id null and source_question_id not set, the row counts as a bank question and not as
  // an exam copy.
  row["exam_id"] = nullptr;
  row["question_text"] = tx::toStd(questionText.trimmed());
  row["question_type"] = tx::toStd(questionType);
  row["options"] = optionsValue(options);
  row["correct_answer"] = correctAnswer;
  row["points"] = points;
  row["sort_order"] = 0;
  row["is_active"] = true;
  row["difficulty"] = tx::toStd(difficulty);
  row["explanation"] = tx::toStd(explanation.trimmed());
  co_return co_await TableRows::insertReturning(client, kBankQuestions, row);
}

QCoro::Task<Json> QuestionRepository::updateQuestion(QString questionId, QString questionText, QString questionType,
                                                     double points, QString difficulty, std::optional<JsonList> options,
                                                     Json correctAnswer, QString explanation, bool isActive) {
  // Bank, exam and sort_order are not among the changes, so an edited question stays where it is.
  // All columns listed are overwritten, so the caller must pass the full current values and not
  // only the edited ones.
  Json changes = Json::object();
  changes["question_text"] = tx::toStd(questionText.trimmed());
  changes["question_type"] = tx::toStd(questionType);
  changes["points"] = points;
  changes["difficulty"] = tx::toStd(difficulty);
  changes["options"] = optionsValue(options);
  changes["correct_answer"] = correctAnswer;
  changes["explanation"] = tx::toStd(explanation.trimmed());
  changes["is_active"] = isActive;
  // Matches the row's own id, so exam copies made earlier, which are rows of their own, are not
  // rewritten by this request.
  co_return co_await TableRows::updateReturning(client, kBankQuestions, changes, QStringLiteral("id"), questionId);
}

QCoro::Task<> QuestionRepository::setQuestionActive(QString questionId, bool isActive) {
  Json changes = Json::object();
  changes["is_active"] = isActive;
  // The changed row comes back, so that a change the access rules refused (no row changed) is
  // not taken for success.
  const JsonList changed = co_await client.from(kBankQuestions)
                               .update(changes)
                               .eq(QStringLiteral("id"), questionId)
                               .select(QStringLiteral("id"))
                               .list();
  // Also reached when the question no longer exists; the reply looks the same as for a refused
  // change.
  if (changed.isEmpty()) throw tx::OperationFailure(notChangedText);
}

QCoro::Task<> QuestionRepository::deleteQuestion(QString questionId) {
  const JsonList removed = co_await client.from(kBankQuestions)
                               .remove()
                               .eq(QStringLiteral("id"), questionId)
                               .select(QStringLiteral("id"))
                               .list();
  // As in setQuestionActive, the empty reply is the only sign that nothing was deleted, so it is
  // turned into an error.
  if (removed.isEmpty()) throw tx::OperationFailure(notDeletedText);
}

QString QuestionRepository::questionTypeLabel(const QString& questionType) {
  return QuestionRecord::typeLabel(questionType);
}

QCoro::Task<QString> QuestionRepository::uploadQuestionImage(QByteArray bytes, QString courseId, QString extension) {
  const QString me = BackendAccess::requireUserId(client, signedOutText());
  if (bytes.isEmpty()) throw tx::OperationFailure(emptyImageText);
  // ".PNG" becomes "png". All dots go, not just a leading one, so "tar.gz" becomes "targz" and is
  // refused by the list below.
  const QString ext = extension.toLower().remove(QLatin1Char('.'));
  static const QStringList imageEndings{"jpg", "jpeg", "png", "webp", "gif"};
  if (!imageEndings.contains(ext)) throw tx::OperationFailure(unsupportedImageText);
  // Checked before the name is put together, because courseId goes into the path unchanged.
  if (!isPlainSegment(courseId)) throw tx::ArgumentError(invalidCourseText);

  // The name has the form user id/course id/random id.png. A new random id for each upload keeps
  // two pictures of one course from sharing a name.
  const QString objectName = me + QLatin1Char('/') + courseId + QLatin1Char('/') +
                             QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('.') + ext;
  tx::FileOptions options;
  options.cacheControl = QStringLiteral("3600");
  // An object that already has this name is not to be replaced.
  options.upsert = false;
  // Derived from the checked ending, not from the bytes.
  options.contentType = StoredObject::contentTypeOf(ext);
  const tx::StorageBucket images = client.storage().from(bucket);
  // Awaited before the link is made, so a failed upload leaves by its exception and the caller
  // gets no link to a picture that was not stored.
  co_await images.upload(objectName, bytes, options);
  co_return images.getPublicUrl(objectName);
}
