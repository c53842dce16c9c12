/*
 * Reads the student list, counts the dashboard figures and calls server functions that create a
 * student, change a password or check an account, all through the client handed in at
 * construction. Both student reads build on one shared query and differ in the form that holds the
 * rows. The reads and counts rethrow a failure under an Arabic lead, whereas the server function
 * calls hand their failure texts to invokeValidated. Argument checks run before a body is built,
 * so refused input sends no request. The client is held by plain pointer and must outlive every
 * running call.
 */
#include "admin_input.h"
#include "admin_accounts_repository.h"
#include "admin_repository_internal.h"
#include "app/core/data/backend_access.h"
#include "platform/async/async.h"

#include <algorithm>

#ifndef TALVORIX_LEGACY_TEACHER_ACCOUNT_ID
#error "TALVORIX_LEGACY_TEACHER_ACCOUNT_ID comes from the build (app/features/admin/CMakeLists.txt)"
#endif

using AdminRepositoryDetail::withLead;
using tx::Json;
using tx::JsonList;
namespace BA = BackendAccess;

QString AdminAccountsRepository::legacyTeacherAccountId() {
  return QString::fromUtf8(TALVORIX_LEGACY_TEACHER_ACCOUNT_ID);
}

namespace {
// Each profile brings its students row along (the row shares the profile's id): one read, instead
// of a second one naming every student's id in its address, which for thousands of students is a
// request of hundreds of kilobytes.
tx::QueryBuilder adminStudentsRead(tx::BackendClient& client) {
  // Both student reads use this column list, so a change here reaches the held rows and the row
  // texts alike. Names come in descending order, and no limit is set here.
  return client.from(QStringLiteral("profiles"))
      .select(QStringLiteral("id,full_name,phone,status,avatar_url,student:students(student_number,grade,school_name)"))
      .eq(QStringLiteral("role"), QStringLiteral("student"))
      .order(QStringLiteral("full_name"), tx::Order::Descending);
}
}  // namespace

// Wraps rows the caller has already read, without the id check getStudents makes, so rows lacking
// an id are held as well.
HeldRows<AdminStudentRow> AdminAccountsRepository::studentsAsRead(JsonList rows) {
  return HeldRows<AdminStudentRow>(std::move(rows));
}

QCoro::Task<HeldRows<AdminStudentRow>> AdminAccountsRepository::getStudents() {
  try {
    JsonList profiles = co_await adminStudentsRead(*client_).list();
    // One row with an id is enough to keep the whole reply, rows without an id included. An empty
    // reply, or one where no row has an id, gives an empty list rather than a failure.
    const bool anyId = std::any_of(profiles.cbegin(), profiles.cend(),
                                   [](const Json& row) { return !tx::textOf(row, "id").isEmpty(); });
    if (!anyId) co_return HeldRows<AdminStudentRow>();
    // The rows stay as read: the view reads a student's number, grade and school from the students
    // row inside the profile, so nothing is copied or spread, however many thousands there are.
    co_return HeldRows<AdminStudentRow>(std::move(profiles));
  } catch (...) {
    throw withLead(QStringLiteral("تعذر تحميل قائمة الطلاب: "), std::current_exception());
  }
}

QCoro::Task<AdminStudentTexts> AdminAccountsRepository::getStudentTexts(tx::RowReading reading) {
  try {
    tx::ReadRowTexts read = co_await tx::listRowTexts(adminStudentsRead(*client_), std::move(reading));
    bool anyId = false;
    // Stops at the first row with a non-empty key, so a usual reply costs one look and only a
    // reply without keys is walked to its end.
    for (qsizetype i = 0; !anyId && i < read.rows.size(); ++i) anyId = !read.rows.key(i).isEmpty();
    if (!anyId) co_return AdminStudentTexts();
    // The reading keeps every row, so each row's place is its place in the reply.
    co_return AdminStudentTexts(std::move(read.rows));
  } catch (...) {
    throw withLead(QStringLiteral("تعذر تحميل قائمة الطلاب: "), std::current_exception());
  }
}

QCoro::Task<Json> AdminAccountsRepository::createStudent(QString fullName, QString email, QString password,
                                                         QString studentNumber, QString grade, QString schoolName) {
  // The texts are trimmed before the checks, so a name of spaces counts as missing, and the mail
  // is lowered as well. The password is left as typed, since trimming it would store something
  // other than what the user entered.
  const QString name = fullName.trimmed();
  const QString mail = email.trimmed().toLower();
  const QString number = studentNumber.trimmed();
  const QString gradeText = grade.trimmed();
  const QString school = schoolName.trimmed();
  // The first failed check decides the message, so the order here is the order in which the user
  // is told of problems. Being in a coroutine, these throws reach the caller when it awaits the
  // task. The school name has no check and may be sent empty.
  if (name.isEmpty()) throw tx::OperationFailure(QStringLiteral("يرجى إدخال اسم الطالب."));
  if (!AdminInput::isValidEmail(mail)) throw tx::OperationFailure(QStringLiteral("يرجى إدخال بريد إلكتروني صحيح."));
  if (password.size() < 8) throw tx::OperationFailure(QStringLiteral("يجب ألا تقل كلمة المرور عن 8 أحرف."));
  if (number.isEmpty()) throw tx::OperationFailure(QStringLiteral("يرجى إدخال رقم الطالب."));
  if (gradeText.isEmpty()) throw tx::OperationFailure(QStringLiteral("يرجى إدخال الصف الدراسي."));
  // Catches what the length check lets through: eight spaces have size 8 and pass there, but trim
  // to nothing here.
  if (password.trimmed().isEmpty()) throw tx::OperationFailure(QStringLiteral("يرجى إدخال كلمة المرور."));

  Json body = Json::object();
  body["fullName"] = tx::toJson(name);
  body["email"] = tx::toJson(mail);
  body["password"] = tx::toJson(password);
  body["studentNumber"] = tx::toJson(number);
  body["grade"] = tx::toJson(gradeText);
  body["schoolName"] = tx::toJson(school);
  co_return co_await BA::invokeValidated(
      *client_, QStringLiteral("admin-create-student"), std::move(body), QStringLiteral("تعذر إنشاء حساب الطالب."),
      QStringLiteral("تعذر إنشاء حساب الطالب. تحقق من صلاحيات المدير واتصال التطبيق بوظيفة Supabase."));
}

namespace {
// A value matches when, trimmed and in any case, it is the word: the backend compares it so, the
// figures being counted there.
QString figureWordPattern(const QString& word) { return QStringLiteral("^\\s*") + word + QStringLiteral("\\s*$"); }
}  // namespace

// Runs seven counts together and pairs them with their names by position. The role and status
// patterns are anchored at both ends, so " Teacher " counts as a teacher while "teachers" does
// not. The users figure has no role filter and therefore also includes profiles outside the three
// counted roles.
QCoro::Task<QMap<QString, int>> AdminAccountsRepository::getDashboardStatistics() {
  // Counted by the backend: counting the rows of a read would stop at the server's row cap.
  auto profiles = [this] { return client_->from(QStringLiteral("profiles")).select(QStringLiteral("id")); };
  auto ofRole = [&](const char* role) {
    return profiles().filter(QStringLiteral("role"), QStringLiteral("imatch"), figureWordPattern(QLatin1String(role)));
  };
  auto activeOfRole = [&](const char* role) {
    return ofRole(role).filter(QStringLiteral("status"), QStringLiteral("imatch"),
                               figureWordPattern(QStringLiteral("active")));
  };
  // The order must match the pushes into counts below; a figure added to one list needs its
  // partner at the same place in the other.
  const QStringList keys{QStringLiteral("users"),           QStringLiteral("teachers"),
                         QStringLiteral("active_teachers"), QStringLiteral("students"),
                         QStringLiteral("active_students"), QStringLiteral("parents"),
                         QStringLiteral("courses")};
  std::vector<QCoro::Task<qint64>> counts;
  counts.push_back(profiles().count());
  counts.push_back(ofRole("teacher").count());
  counts.push_back(activeOfRole("teacher").count());
  counts.push_back(ofRole("student").count());
  counts.push_back(activeOfRole("student").count());
  counts.push_back(ofRole("parent").count());
  counts.push_back(client_->from(QStringLiteral("courses")).select(QStringLiteral("id")).count());
  try {
    const QList<qint64> figures = co_await tx::whenAllList(std::move(counts));
    QMap<QString, int> out;
    // Index 2, for example, joins active_teachers with the third count pushed, that of active
    // teachers. The counts arrive as 64-bit numbers and are narrowed to int for the map.
    for (int i = 0; i < keys.size(); ++i) out.insert(keys[i], int(figures[i]));
    co_return out;
  } catch (...) {
    throw withLead(QStringLiteral("تعذر تحميل إحصائيات لوحة التحكم: "), std::current_exception());
  }
}

// Passing false for requireSuccess lets a reply that reports no success come back as a value,
// because here the reply itself is the finding to show.
QCoro::Task<Held<AccountCheckReplyRow>> AdminAccountsRepository::checkOldTeacherAccount() {
  Json body = Json::object();
  body["teacherId"] = tx::toJson(legacyTeacherAccountId());
  co_return Held<AccountCheckReplyRow>(co_await BA::invokeValidated(*client_, QStringLiteral("admin-check-teacher"), std::move(body),
                                         QStringLiteral("تعذر فحص حساب المعلم."),
                                         QStringLiteral("تعذر الاتصال بوظيفة فحص حساب المعلم."),
                                         /*requireSuccess=*/false));
}

QCoro::Task<> AdminAccountsRepository::changeUserPassword(QString newPassword, QString userId) {
  const QString id = userId.trimmed();
  if (id.isEmpty()) throw tx::OperationFailure(QStringLiteral("معرّف المستخدم مطلوب."));
  // Length and blankness share one message here, unlike createStudent, which words them apart. The
  // id is checked first, so a missing id is reported even when the password is short too.
  if (AdminInput::isShortOrBlankPassword(newPassword))
    throw tx::OperationFailure(QStringLiteral("يجب أن تتكون كلمة المرور من 8 أحرف على الأقل."));
  Json body = Json::object();
  body["targetId"] = tx::toJson(id);
  body["password"] = tx::toJson(newPassword);
  co_await BA::invokeValidated(*client_, QStringLiteral("admin-change-teacher-password"), std::move(body),
                               QStringLiteral("تعذر تغيير كلمة المرور."),
                               QStringLiteral("تعذر الاتصال بوظيفة تغيير كلمة المرور في Supabase."));
}
