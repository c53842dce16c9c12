// AdminRepository: students, the administrator home's figures and account check, sign-out.

#include "admin_input.h"
#include "admin_repository.h"
#include "admin_repository_internal.h"
#include "app/core/data/backend_access.h"

#include <QHash>

#ifndef TALVORIX_LEGACY_TEACHER_ACCOUNT_ID
#error "TALVORIX_LEGACY_TEACHER_ACCOUNT_ID comes from the build (app/features/admin/CMakeLists.txt)"
#endif

using tx::Json;
using tx::JsonList;
using AdminRepositoryDetail::withLead;
namespace BA = BackendAccess;

// The id is a build definition. The #error above stops a build that lacks it, so nothing is
// checked at run time.
QString AdminRepository::legacyTeacherAccountId() {
  return QString::fromUtf8(TALVORIX_LEGACY_TEACHER_ACCOUNT_ID);
}

// Joins two reads by id in memory. The student profiles decide which rows come back and in what
// order (full name, descending); the students table only adds three fields to them.
QCoro::Task<JsonList> AdminRepository::getStudents() {
  try {
    const JsonList profiles = co_await client_->from(QStringLiteral("profiles"))
                                  .select(QStringLiteral("id,full_name,phone,status,avatar_url"))
                                  .eq(QStringLiteral("role"), QStringLiteral("student"))
                                  .order(QStringLiteral("full_name"), tx::Order::Descending)
                                  .list();
    if (profiles.isEmpty()) co_return JsonList();
    QStringList ids;
    for (const Json& profile : profiles) {
      const QString id = tx::textOf(profile, "id");
      if (!id.isEmpty()) ids.append(id);
    }
    if (ids.isEmpty()) co_return JsonList();

    const JsonList students = co_await client_->from(QStringLiteral("students"))
                                  .select(QStringLiteral("id,student_number,grade,school_name"))
                                  .in(QStringLiteral("id"), ids)
                                  .list();
    QHash<QString, Json> studentById;
    for (const Json& student : students) {
      const QString id = tx::textOf(student, "id");
      // Empty ids stay out of the hash, so a profile without an id, looked up as "", finds no
      // record below. Should an id come twice, the later record replaces the earlier.
      if (!id.isEmpty()) studentById.insert(id, student);
    }
    JsonList rows;
    rows.reserve(profiles.size());
    for (const Json& profile : profiles) {
      Json row = profile;
      const auto found = studentById.constFind(tx::textOf(profile, "id"));
      // Each row gets all three keys whether or not a student record was found; a missing one
      // becomes "", so readers of the row can count on the keys being there.
      for (const char* key : {"student_number", "grade", "school_name"})
        row[key] = found != studentById.constEnd() && tx::has(*found, key) ? tx::field(*found, key) : Json("");
      rows.append(row);
    }
    co_return rows;
  } catch (...) {
    // A failure of either read leaves as an OperationFailure with this lead and the safe message;
    // the original exception type does not reach the caller.
    throw withLead(QStringLiteral("تعذر تحميل قائمة الطلاب: "), std::current_exception());
  }
}

// All checks run before the request, and the first that fails decides the message. The password is
// sent as typed, while the other fields are trimmed.
QCoro::Task<Json> AdminRepository::createStudent(QString fullName, QString email, QString password,
                                                 QString studentNumber, QString grade, QString schoolName) {
  const QString name = fullName.trimmed();
  const QString mail = email.trimmed().toLower();
  const QString number = studentNumber.trimmed();
  const QString gradeText = grade.trimmed();
  const QString school = schoolName.trimmed();
  if (name.isEmpty()) throw tx::OperationFailure(QStringLiteral("يرجى إدخال اسم الطالب."));
  if (!AdminInput::isValidEmail(mail)) throw tx::OperationFailure(QStringLiteral("يرجى إدخال بريد إلكتروني صحيح."));
  // Only the length is tested here; blankness waits until after the number and the grade. Eight
  // spaces together with an empty student number therefore report the number first.
  if (password.size() < 8) throw tx::OperationFailure(QStringLiteral("يجب ألا تقل كلمة المرور عن 8 أحرف."));
  if (number.isEmpty()) throw tx::OperationFailure(QStringLiteral("يرجى إدخال رقم الطالب."));
  if (gradeText.isEmpty()) throw tx::OperationFailure(QStringLiteral("يرجى إدخال الصف الدراسي."));
  if (password.trimmed().isEmpty()) throw tx::OperationFailure(QStringLiteral("يرجى إدخال كلمة المرور."));

  Json body = Json::object();
  body["fullName"] = tx::toJson(name);
  body["email"] = tx::toJson(mail);
  body["password"] = tx::toJson(password);
  body["studentNumber"] = tx::toJson(number);
  body["grade"] = tx::toJson(gradeText);
  // The school is the one field without a check: left blank, it is sent as "" and not as null.
  body["schoolName"] = tx::toJson(school);
  co_return co_await BA::invokeValidated(
      *client_, QStringLiteral("admin-create-student"), std::move(body), QStringLiteral("تعذر إنشاء حساب الطالب."),
      QStringLiteral("تعذر إنشاء حساب الطالب. تحقق من صلاحيات المدير واتصال التطبيق بوظيفة Supabase."));
}

// Counts in memory from two reads made one after the other, so the profile and course figures may
// reflect slightly different moments.
QCoro::Task<QMap<QString, int>> AdminRepository::getDashboardStatistics() {
  try {
    const JsonList profiles =
        co_await client_->from(QStringLiteral("profiles")).select(QStringLiteral("id,role,status")).list();
    const JsonList courses =
        co_await client_->from(QStringLiteral("courses")).select(QStringLiteral("id,teacher_id")).list();
    // Every key is present from the start, so a role nobody holds reads 0 instead of being absent.
    // The users figure takes in each profile read, also those whose role is not counted below: an
    // active teacher, an inactive teacher and an admin give users 3, teachers 2 and
    // active_teachers 1.
    QMap<QString, int> figures{{QStringLiteral("users"), int(profiles.size())},
                               {QStringLiteral("teachers"), 0},
                               {QStringLiteral("active_teachers"), 0},
                               {QStringLiteral("students"), 0},
                               {QStringLiteral("active_students"), 0},
                               {QStringLiteral("parents"), 0},
                               {QStringLiteral("courses"), int(courses.size())}};
    for (const Json& profile : profiles) {
      // Role and status are compared trimmed and in small case, so " Teacher " still counts as a
      // teacher.
      const QString role = tx::textOf(profile, "role").trimmed().toLower();
      const bool active = tx::textOf(profile, "status").trimmed().toLower() == QLatin1String("active");
      if (role == QLatin1String("teacher")) {
        ++figures[QStringLiteral("teachers")];
        if (active) ++figures[QStringLiteral("active_teachers")];
      } else if (role == QLatin1String("student")) {
        ++figures[QStringLiteral("students")];
        if (active) ++figures[QStringLiteral("active_students")];
      } else if (role == QLatin1String("parent")) {
        ++figures[QStringLiteral("parents")];
      }
    }
    co_return figures;
  } catch (...) {
    throw withLead(QStringLiteral("تعذر تحميل إحصائيات لوحة التحكم: "), std::current_exception());
  }
}

QCoro::Task<> AdminRepository::signOut() { co_await client_->auth().signOut(); }

// The call is made with requireSuccess false, so look at the reply's own success flag, for
// instance through AccountCheckReplyRow, before relying on its records.
QCoro::Task<Json> AdminRepository::checkOldTeacherAccount() {
  Json body = Json::object();
  body["teacherId"] = tx::toJson(legacyTeacherAccountId());
  co_return co_await BA::invokeValidated(*client_, QStringLiteral("admin-check-teacher"), std::move(body),
                                         QStringLiteral("تعذر فحص حساب المعلم."),
                                         QStringLiteral("تعذر الاتصال بوظيفة فحص حساب المعلم."),
                                         /*requireSuccess=*/false);
}
