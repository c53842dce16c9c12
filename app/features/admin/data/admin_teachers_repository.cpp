/*
 * Reads and changes teacher accounts for the administration: the teacher list with its joined
 * figures, permissions, status, profile, quota, courses, transfers and new accounts. Most changes
 * go through AdminProcedures, while several reads query tables directly. Many operations catch a
 * failure and rethrow it through withLead, which puts an Arabic lead before it, whereas input
 * checks made before the try block keep their own text. getTeachers treats its secondary reads as
 * optional, but getTeacherCourses fails as a whole when one of its reads fails.
 */
#include "admin_input.h"
#include "admin_permission_keys.h"
#include "admin_teachers_repository.h"
#include "admin_repository_internal.h"
#include "app/features/admin/data/admin_courses_repository.h"
#include "app/core/data/backend_access.h"
#include "app/core/data/table_rows.h"

#include <QHash>
#include <QSet>
#include <algorithm>

// Takes the debug notes about optional reads that failed in getTeachers; each note carries the
// failure's type name, not its text.
Q_LOGGING_CATEGORY(lcAdminData, "talvorix.admin.data")

using AdminRepositoryDetail::withLead;
using tx::Json;
using tx::JsonList;
namespace BA = BackendAccess;

namespace {

// The teachers' operations call the administrator's form when the role cannot be read.
constexpr AdminProcedures::RoleUnknown kRoleUnknown = AdminProcedures::RoleUnknown::AdminForm;

// Quota of a teacher the storage figures say nothing about: 50 MiB.
constexpr qint64 kDefaultQuotaBytes = 52428800;

}  // namespace

// Hands back the task of AdminProcedures directly, so a failure reaches the caller without a lead.
QCoro::Task<bool> AdminTeachersRepository::isAdminAssistant() {
  return AdminProcedures(*client_).isAssistant(kRoleUnknown);
}

QCoro::Task<Json> AdminTeachersRepository::callAdminProcedure(QString suffix, Json params, QString lead) {
  try {
    // The await has to happen inside the try block. Handing the task back unawaited would let its
    // failure pass the catch below, and the lead would be missing.
    co_return co_await AdminProcedures(*client_).call(std::move(suffix), std::move(params), kRoleUnknown);
  } catch (...) {
    throw withLead(lead, std::current_exception());
  }
}

// Only the first read is required. Storage figures, profiles and counts are each read in their own
// try block, so losing one still leaves a usable list. Everything joined to a teacher is held in
// `joined` at the teacher's index until the final sort.
QCoro::Task<HeldRows<AdminProfileRow>> AdminTeachersRepository::getTeachers(QString search) {
  JsonList teachers;
  try {
    const Json result =
        co_await AdminProcedures(*client_).call(QStringLiteral("get_active_teachers"), Json::object(), kRoleUnknown);
    // A reply that is not a list counts as no teachers, not as a failure.
    if (!result.is_array()) co_return HeldRows<AdminProfileRow>();
    // Rows without an id are left out here, because the id is what figures, profiles and counts
    // are matched by.
    for (const Json& item : result)
      if (item.is_object() && !tx::textOf(item, "id").isEmpty()) teachers.append(item);
  } catch (...) {
    throw withLead(QStringLiteral("تعذر تحميل قائمة المعلمين: "), std::current_exception());
  }
  // Ends before the further reads, which would otherwise ask for an empty list of ids.
  if (teachers.isEmpty()) co_return HeldRows<AdminProfileRow>();

  // What is read beside each row, in the rows' order.
  QList<TeacherJoined> joined(teachers.size());

  // Storage figures. Without them a teacher still shows, with the default quota and nothing used.
  const auto figureOr = [](const Json& row, const char* key, const Json& fallback) {
    // Figures are kept as text, and the fallback takes the same route as a value from the row: the
    // number 1024 becomes "1024".
    return tx::textOf(tx::has(row, key) ? tx::field(row, key) : fallback);
  };
  try {
    const Json usage = co_await AdminProcedures(*client_).call(QStringLiteral("get_teacher_storage_usage"),
                                                               Json::object(), kRoleUnknown);
    if (usage.is_array()) {
      QHash<QString, Json> usageByTeacher;
      for (const Json& item : usage)
        if (item.is_object()) usageByTeacher.insert(tx::textOf(item, "teacher_id"), item);
      for (qsizetype i = 0; i < teachers.size(); ++i) {
        // A teacher missing from the usage list gets an empty object, so both figures below take
        // their fallbacks.
        const Json found = usageByTeacher.value(tx::textOf(teachers[i], "id"), Json::object());
        joined[i].quotaBytes = figureOr(found, "quota_bytes", Json(kDefaultQuotaBytes));
        joined[i].usedBytes = figureOr(found, "used_bytes", Json(0));
      }
    }
  } catch (...) {
    qCDebug(lcAdminData) << "Teacher storage figures unavailable:" << tx::describe(std::current_exception()).typeName;
    // When the usage read fails, figures that the teacher's own list row may carry under other
    // names are tried before the defaults. The loop covers every teacher and so replaces anything
    // set before the failure.
    for (qsizetype i = 0; i < teachers.size(); ++i) {
      joined[i].quotaBytes = figureOr(teachers[i], "storage_quota_bytes", Json(kDefaultQuotaBytes));
      joined[i].usedBytes = figureOr(teachers[i], "storage_used_bytes", Json(0));
    }
  }

  // ids[i] belongs to teachers[i]. The steps up to the joining of the counts rely on this, so
  // teachers must not be reordered or removed before then.
  QStringList ids;
  for (const Json& teacher : teachers) ids.append(tx::textOf(teacher, "id"));

  // Contact fields from the profiles; a teacher without one keeps what the list gave.
  try {
    const JsonList profiles = co_await client_->from(QStringLiteral("profiles"))
                                  .select(QStringLiteral("id,phone,avatar_url,address,city,governorate,specialization"))
                                  .in(QStringLiteral("id"), ids)
                                  .list();
    QHash<QString, Json> profileById;
    for (const Json& profile : profiles) profileById.insert(tx::textOf(profile, "id"), profile);
    for (qsizetype i = 0; i < teachers.size(); ++i) {
      // Looked up with constFind so that a missing profile can be told from one with empty fields;
      // only a missing one leaves the contact unset.
      const auto found = profileById.constFind(ids[i]);
      if (found == profileById.constEnd()) continue;
      const auto contact = [&found](const char* key) { return tx::textOf(*found, key); };
      // The six contact fields are set together from the one profile, and the order of the values
      // must match the members of TeacherContact.
      joined[i].contact = TeacherContact{contact("phone"), contact("avatar_url"),  contact("address"),
                                         contact("city"),  contact("governorate"), contact("specialization")};
    }
  } catch (...) {
    qCDebug(lcAdminData) << "Teacher profiles unavailable:" << tx::describe(std::current_exception()).typeName;
  }

  // Course and student counts; whatever was counted before a failure stays.
  QHash<QString, TeacherCounts> counts;
  try {
    const JsonList courses = co_await client_->from(QStringLiteral("courses"))
                                 .select(QStringLiteral("id,teacher_id"))
                                 .in(QStringLiteral("teacher_id"), ids)
                                 .list();
    // Enrollments name a course but no teacher, so this map leads from the course back to its
    // teacher.
    QHash<QString, QString> teacherOfCourse;
    QHash<QString, int> courseCount;
    QStringList courseIds;
    for (const Json& course : courses) {
      const QString courseId = tx::textOf(course, "id");
      const QString teacherId = tx::textOf(course, "teacher_id");
      if (courseId.isEmpty() || teacherId.isEmpty()) continue;
      teacherOfCourse.insert(courseId, teacherId);
      ++courseCount[teacherId];
      courseIds.append(courseId);
    }
    // Stored before the enrollments are asked for, so a failure of that second read still leaves
    // the course counts.
    for (auto it = courseCount.constBegin(); it != courseCount.constEnd(); ++it) counts[it.key()].courses = it.value();

    // Without any course there can be no enrollment to count, and the request is not made.
    if (!courseIds.isEmpty()) {
      courseIds.removeDuplicates();
      const JsonList enrollments = co_await client_->from(QStringLiteral("enrollments"))
                                       .select(QStringLiteral("course_id,student_id,status"))
                                       .in(QStringLiteral("course_id"), courseIds)
                                       .neq(QStringLiteral("status"), QStringLiteral("cancelled"))
                                       .list();
      // Sets count each student once per teacher. If s1 is in courses c1 and c2 of teacher t1, and
      // s2 is in c2, t1 has two students, not three.
      QHash<QString, QSet<QString>> studentsOfTeacher;
      for (const Json& enrollment : enrollments) {
        const QString studentId = tx::textOf(enrollment, "student_id");
        // A course that is not in the map gives an empty teacher id, and the next line skips that
        // enrollment.
        const QString teacherId = teacherOfCourse.value(tx::textOf(enrollment, "course_id"));
        if (studentId.isEmpty() || teacherId.isEmpty()) continue;
        studentsOfTeacher[teacherId].insert(studentId);
      }
      for (auto it = studentsOfTeacher.constBegin(); it != studentsOfTeacher.constEnd(); ++it)
        counts[it.key()].students = it.value().size();
    }
  } catch (...) {
    qCDebug(lcAdminData) << "Teacher course counts unavailable:" << tx::describe(std::current_exception()).typeName;
  }
  // A teacher who was never counted gets a default-constructed TeacherCounts.
  for (qsizetype i = 0; i < teachers.size(); ++i) joined[i].counts = counts.value(ids[i]);

  // The search looks in the name, the e-mail and the contact fields as the list shows them.
  const QString needle = search.trimmed().toLower();
  // A blank search matches every teacher. Otherwise one field containing the text is enough,
  // whatever the case; spaces inside the search text still count.
  const auto matches = [&needle](const AdminProfileRow& teacher) {
    if (needle.isEmpty()) return true;
    const QString fields[] = {teacher.fullName(), teacher.email(),       teacher.phone(),         teacher.address(),
                              teacher.city(),     teacher.governorate(), teacher.specialization()};
    return std::any_of(std::begin(fields), std::end(fields),
                       [&needle](const QString& field) { return field.toLower().contains(needle); });
  };
  // By name, ignoring case and surrounding spaces, in plain character-code order.
  QList<QPair<QString, qsizetype>> keyed;
  // Only the sort key and the row's index are sorted, so the Json rows stay in place until their
  // final order is known.
  keyed.reserve(teachers.size());
  for (qsizetype i = 0; i < teachers.size(); ++i) {
    // The row is paired with its joined values before matching, so contact fields read from the
    // profiles are searched too.
    const AdminProfileRow teacher(teachers[i], joined[i]);
    if (matches(teacher)) keyed.append({teacher.fullName().trimmed().toLower(), i});
  }
  // Equal names keep the order in which the procedure returned them.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  JsonList sorted;
  QList<TeacherJoined> sortedJoined;
  sorted.reserve(keyed.size());
  sortedJoined.reserve(keyed.size());
  for (const auto& entry : keyed) {
    // Each index occurs once in `keyed`, so no row is needed again after being moved out.
    sorted.append(std::move(teachers[entry.second]));
    // Appended in step with `sorted`, because rows and joined values are matched by position.
    sortedJoined.append(joined[entry.second]);
  }
  co_return HeldRows<AdminProfileRow>(std::move(sorted), std::move(sortedJoined));
}

// Calls the same procedure as AdminStorageRepository::setTeacherQuota, but an unreadable role
// leads to the administrator's form here, where that one fails. Failures pass on without a lead.
QCoro::Task<> AdminTeachersRepository::updateTeacherStorageQuota(QString teacherId, qint64 quotaBytes) {
  Json params = Json::object();
  params["p_teacher_id"] = tx::toJson(teacherId);
  params["p_quota_bytes"] = quotaBytes;
  co_await AdminProcedures(*client_).call(QStringLiteral("set_teacher_storage_quota"), std::move(params), kRoleUnknown);
}

QCoro::Task<std::optional<Held<TeacherPermissionsRow>>> AdminTeachersRepository::getTeacherPermissions(QString teacherId) {
  try {
    std::optional<Json> row = co_await TableRows::oneWhere(
        *client_, QStringLiteral("teacher_permissions"), QStringLiteral("*"), QStringLiteral("teacher_id"), teacherId);
    // No row is an answer of its own, kept apart from a failed read, which throws.
    if (!row) co_return std::nullopt;
    co_return Held<TeacherPermissionsRow>(std::move(*row));
  } catch (...) {
    throw withLead(QStringLiteral("تعذر تحميل صلاحيات المعلم: "), std::current_exception());
  }
}

// Sends the complete set of flags each time. A flag missing from `permissions` is sent with its
// default and not left as stored, so a caller who changes one flag must pass the others' current
// values as well.
QCoro::Task<Json> AdminTeachersRepository::updateTeacherPermissions(QMap<QString, bool> permissions, QString teacherId) {
  const QString id = teacherId.trimmed();
  // A blank id is turned away before any request is made, and this text reaches the caller without
  // the lead used below.
  if (id.isEmpty()) throw tx::ArgumentError(QStringLiteral("معرّف المعلم مطلوب لتحديث الصلاحيات."));
  Json params = Json::object();
  params["p_teacher_id"] = tx::toJson(id);
  // All fourteen, in the procedure's parameter order; a flag the caller left out takes its default.
  for (const AdminPermissionKeys::TeacherFlag& flag : AdminPermissionKeys::teacherFlags())
    params["p_" + tx::toStd(flag.key)] = permissions.value(flag.key, flag.defaultValue);
  const Json result = co_await callAdminProcedure(QStringLiteral("update_teacher_permissions"), std::move(params),
                                                  QStringLiteral("تعذّر تحديث صلاحيات المعلم: "));
  co_return BA::objectOrFirstObject(result);
}

// One switch with a procedure of its own, so the other flags need not be known or sent.
QCoro::Task<> AdminTeachersRepository::updateTeacherPrivateMessaging(bool enabled, QString teacherId) {
  const QString id = teacherId.trimmed();
  if (id.isEmpty()) throw tx::ArgumentError(QStringLiteral("معرّف المعلم مطلوب لتحديث صلاحية المراسلة الخاصة."));
  Json params = Json::object();
  params["p_teacher_id"] = tx::toJson(id);
  params["p_enabled"] = enabled;
  co_await callAdminProcedure(QStringLiteral("update_teacher_private_messaging"), std::move(params),
                              QStringLiteral("تعذّر تحديث صلاحية المراسلة الخاصة: "));
}

// The forgiving form: " Active " is accepted and sent as "active". An unreadable role falls to the
// administrator's form, and failures of the call get a lead.
QCoro::Task<> AdminTeachersRepository::updateTeacherStatus(QString status, QString teacherId) {
  const QString normalized = status.trimmed().toLower();
  if (normalized != QLatin1String("active") && normalized != QLatin1String("suspended"))
    throw tx::ArgumentError(QStringLiteral("حالة المعلم يجب أن تكون active أو suspended."));
  try {
    co_await changeTeacherStatus(normalized, std::move(teacherId), kRoleUnknown);
  } catch (...) {
    throw withLead(QStringLiteral("تعذر تحديث حالة المعلم: "), std::current_exception());
  }
}

// The strict form: the status must match exactly, so "Active" is rejected. A failed role question
// fails the change, and failures arrive without a lead.
QCoro::Task<> AdminTeachersRepository::setTeacherStatus(QString status, QString teacherId) {
  if (status != QLatin1String("active") && status != QLatin1String("suspended"))
    throw tx::ArgumentError(QStringLiteral("حالة الحساب غير مدعومة."));
  co_await changeTeacherStatus(std::move(status), std::move(teacherId), AdminProcedures::RoleUnknown::Fail);
}

// Shared end of both status changes. It sends the status as given, so a caller has to check it
// first; `onFailure` carries the one choice that differs in the call.
QCoro::Task<> AdminTeachersRepository::changeTeacherStatus(QString status, QString teacherId,
                                                           AdminProcedures::RoleUnknown onFailure) {
  Json params{{"p_teacher_id", tx::toJson(teacherId)}, {"p_status", tx::toJson(status)}};
  co_await AdminProcedures(*client_).call(QStringLiteral("update_teacher_status"), std::move(params), onFailure);
}

QCoro::Task<Json> AdminTeachersRepository::updateTeacherProfile(QString teacherId, QString fullName, QString phone,
                                                        QString address, QString city, QString governorate,
                                                        QString specialization) {
  const QString id = teacherId.trimmed();
  const QString name = fullName.trimmed();
  // Checked ahead of the try block, so these two texts are shown without the lead added to later
  // failures.
  if (id.isEmpty()) throw tx::OperationFailure(QStringLiteral("معرّف المعلم مطلوب."));
  if (name.isEmpty()) throw tx::OperationFailure(QStringLiteral("يرجى إدخال اسم المعلم."));
  Json params = Json::object();
  params["p_teacher_id"] = tx::toJson(id);
  params["p_full_name"] = tx::toJson(name);
  params["p_phone"] = AdminInput::optionalText(phone);
  params["p_address"] = AdminInput::optionalText(address);
  params["p_city"] = AdminInput::optionalText(city);
  params["p_governorate"] = AdminInput::optionalText(governorate);
  params["p_specialization"] = AdminInput::optionalText(specialization);

  static const QString saveFailed = QStringLiteral("تعذر حفظ بيانات المعلم.");
  try {
    const Json result =
        co_await AdminProcedures(*client_).call(QStringLiteral("update_teacher_profile"), params, kRoleUnknown);
    // Thrown inside the try block, so this failure passes through the catch below and gets the
    // lead.
    if (!result.is_object()) throw tx::OperationFailure(BA::invalidReplyText);
    const Json& success = tx::field(result, "success");
    // Success needs the boolean true. A reply with "success": "true", or with none, goes on to the
    // failure below.
    if (success.is_boolean() && success.get<bool>()) co_return Json(result);
    // The server's own message is preferred. It gets the lead in the catch below, unless it
    // contains the save-failed text.
    throw tx::OperationFailure(tx::has(result, "message") ? tx::textOf(result, "message") : saveFailed);
  } catch (...) {
    // The save-failed text is already fit to show; everything else gets the lead and safe message.
    const auto error = std::current_exception();
    // The failure is recognised by its wording, so this literal and `saveFailed` must be changed
    // together. Otherwise the save-failed text would get a second introduction in front of it.
    if (tx::describe(error).text.contains(QStringLiteral("تعذر حفظ بيانات المعلم"))) std::rethrow_exception(error);
    throw withLead(QStringLiteral("تعذر تعديل بيانات المعلم: "), error);
  }
}

// Offers active teachers as new owners of a course. The excluded teacher is dropped after the read
// by an exact comparison of ids, so an id with extra spaces would exclude nobody.
QCoro::Task<HeldRows<AdminProfileRow>> AdminTeachersRepository::getTeachersForTransfer(QString excludedTeacherId) {
  try {
    const JsonList rows = co_await client_->from(QStringLiteral("profiles"))
                              .select(QStringLiteral("id,full_name,phone,status,role"))
                              .eq(QStringLiteral("role"), QStringLiteral("teacher"))
                              .eq(QStringLiteral("status"), QStringLiteral("active"))
                              .order(QStringLiteral("full_name"), tx::Order::Descending)
                              .list();
    JsonList candidates;
    for (const Json& row : rows)
      if (tx::textOf(row, "id") != excludedTeacherId) candidates.append(row);
    co_return HeldRows<AdminProfileRow>(std::move(candidates));
  } catch (...) {
    throw withLead(QStringLiteral("تعذر تحميل المعلمين المتاحين للنقل: "), std::current_exception());
  }
}

QCoro::Task<> AdminTeachersRepository::transferCourse(QString courseId, QString newTeacherId) {
  try {
    // The temporary repository lives until the whole awaited expression ends, so it is still there
    // while the transfer runs. The role choice of this class is passed along.
    co_await AdminCoursesRepository(*client_).transferCourse(std::move(courseId), std::move(newTeacherId),
                                                              kRoleUnknown);
  } catch (...) {
    throw withLead(QStringLiteral("تعذر نقل المقرر إلى المعلم الجديد: "), std::current_exception());
  }
}

// Asks for the enrollments of one course after another, so the number of requests grows with the
// number of courses. One failed request fails the whole list.
QCoro::Task<HeldRows<AdminTeacherCourseRow>> AdminTeachersRepository::getTeacherCourses(QString teacherId) {
  try {
    JsonList courses = co_await TableRows::where(*client_, QStringLiteral("courses"),
                                                 QStringLiteral("id,title,teacher_id"), QStringLiteral("teacher_id"),
                                                 teacherId, TableRows::descending(QStringLiteral("title")));
    // Holds one count per course in the courses' order, since the rows are matched with it by
    // position.
    QList<qint64> studentCounts;
    for (const Json& course : courses) {
      const QString courseId = tx::textOf(course, "id");
      if (courseId.isEmpty()) {
        // A course without an id still needs its entry; skipping it would shift the later counts
        // onto the wrong courses.
        studentCounts.append(0);
        continue;
      }
      const JsonList enrollments = co_await client_->from(QStringLiteral("enrollments"))
                                       .select(QStringLiteral("student_id"))
                                       .eq(QStringLiteral("course_id"), courseId)
                                       .neq(QStringLiteral("status"), QStringLiteral("cancelled"))
                                       .list();
      // Repeated enrollments of one student in the course count once, and entries without a
      // student id are not counted.
      QSet<QString> students;
      for (const Json& enrollment : enrollments) {
        const QString studentId = tx::textOf(enrollment, "student_id");
        if (!studentId.isEmpty()) students.insert(studentId);
      }
      studentCounts.append(students.size());
    }
    co_return HeldRows<AdminTeacherCourseRow>(std::move(courses), std::move(studentCounts));
  } catch (...) {
    throw withLead(QStringLiteral("تعذر تحميل مقررات المعلم: "), std::current_exception());
  }
}

QCoro::Task<Json> AdminTeachersRepository::createTeacher(QString fullName, QString email, QString password, QString phone,
                                                 QString address, QString city, QString governorate,
                                                 QString specialization, qint64 storageQuotaBytes) {
  // The required fields come first, together with the texts to show for a bad name or e-mail; the
  // optional ones are added to the same body afterwards.
  Json body = AdminInput::newAccountBody(fullName, email, password, QStringLiteral("يرجى إدخال اسم المعلم."),
                                         QStringLiteral("يرجى إدخال بريد إلكتروني صحيح."));
  body["phone"] = AdminInput::optionalText(phone);
  body["address"] = AdminInput::optionalText(address);
  body["city"] = AdminInput::optionalText(city);
  body["governorate"] = AdminInput::optionalText(governorate);
  body["specialization"] = AdminInput::optionalText(specialization);
  body["storageQuotaBytes"] = storageQuotaBytes;
  // Creation goes to a server function instead of a procedure, so no role question is asked here
  // and the keys are those of the function's body, without the p_ prefix.
  co_return co_await BA::invokeValidated(
      *client_, QStringLiteral("admin-create-teacher"), std::move(body), QStringLiteral("تعذر إنشاء حساب المعلم."),
      QStringLiteral("تعذر تنفيذ إنشاء المعلم. تحقق من صلاحيات المدير واتصال التطبيق بوظيفة Supabase."));
}

// Starts from the defaults and overwrites a flag only when the row holds a value that can be read,
// so the result has an entry for every known flag. Stored true, 1 and " TRUE " all give true, 0
// and "false" give false, while null, "yes" or an absent column leaves the default.
QMap<QString, bool> TeacherPermissionsRow::flags() const {
  QMap<QString, bool> flags = AdminPermissionKeys::teacherFlagDefaults();
  for (const AdminPermissionKeys::TeacherFlag& flag : AdminPermissionKeys::teacherFlags()) {
    const Json& held = value(tx::toStd(flag.key));
    if (held.is_boolean()) {
      flags[flag.key] = held.get<bool>();
    } else if (held.is_number()) {
      flags[flag.key] = held.get<double>() != 0.0;
    } else if (held.is_string()) {
      const QString text = tx::textOf(held).trimmed().toLower();
      if (text == QLatin1String("true")) flags[flag.key] = true;
      else if (text == QLatin1String("false")) flags[flag.key] = false;
    }
  }
  return flags;
}

