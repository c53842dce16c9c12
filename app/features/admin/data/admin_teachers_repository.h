#pragma once

#include "app/core/data/held_rows.h"
#include "app/features/admin/data/admin_procedures.h"
#include "app/features/admin/data/admin_profile_rows.h"
#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QMap>
#include <QString>
#include <optional>

// The administration's access to teachers: the teacher list and its figures, quotas, permissions,
// status and profile, course transfer and account creation (passwords are the accounts' repository's).
//
// Backend failures of most operations reach the caller as an operation failure made of an Arabic
// lead and the safe message of the cause, so the backend's own text never reaches the user.
// Argument checks come first and keep their own texts.
class AdminTeachersRepository {
 public:
  explicit AdminTeachersRepository(tx::BackendClient& client) : client_(&client) {}

  // ---- teachers ----
  // Active teachers with storage quota and use, profile contact fields and course and student
  // counts, kept to those matching the search (name, e-mail, phone, address, city, governorate,
  // specialization, ignoring case) and sorted by name. Only the teacher list itself can fail.
  QCoro::Task<HeldRows<AdminProfileRow>> getTeachers(QString search = {});
  // Not wrapped: failures reach the caller unchanged.
  QCoro::Task<> updateTeacherStorageQuota(QString teacherId, qint64 quotaBytes);
  // The teacher's `teacher_permissions` row, or none.
  QCoro::Task<std::optional<Held<TeacherPermissionsRow>>> getTeacherPermissions(QString teacherId);
  // Sends all fourteen flags: those the map lacks take their defaults. Gives the reply row (or an
  // empty row when the reply holds none). ArgumentError for a blank id.
  QCoro::Task<tx::Json> updateTeacherPermissions(QMap<QString, bool> permissions, QString teacherId);
  // ArgumentError for a blank id.
  QCoro::Task<> updateTeacherPrivateMessaging(bool enabled, QString teacherId);
  // "active" or "suspended", in any case and with surrounding spaces; ArgumentError otherwise.
  QCoro::Task<> updateTeacherStatus(QString status, QString teacherId);
  // The users list's form of the same change: "active" or "suspended" exactly (ArgumentError
  // otherwise); a failed read of the caller's role fails the change; backend failures reach the
  // caller unchanged, for the list to show in its own words.
  QCoro::Task<> setTeacherStatus(QString status, QString teacherId);
  // Optional fields that are empty after trimming are cleared (sent as null). Gives the reply row.
  QCoro::Task<tx::Json> updateTeacherProfile(QString teacherId, QString fullName, QString phone, QString address,
                                             QString city, QString governorate, QString specialization);
  // Active teacher profiles other than the given one, the candidates of a course transfer.
  QCoro::Task<HeldRows<AdminProfileRow>> getTeachersForTransfer(QString excludedTeacherId);
  QCoro::Task<> transferCourse(QString courseId, QString newTeacherId);
  // The teacher's courses, each with its count of distinct students not cancelled beside it.
  QCoro::Task<HeldRows<AdminTeacherCourseRow>> getTeacherCourses(QString teacherId);
  // Creates the account through its server function; gives the function's reply row.
  QCoro::Task<tx::Json> createTeacher(QString fullName, QString email, QString password, QString phone, QString address,
                                      QString city, QString governorate, QString specialization,
                                      qint64 storageQuotaBytes);
  // Whether the current user is an active administrator assistant (AdminProcedures); a failed read
  // counts as no, so the administrator form of a procedure is then called.
  QCoro::Task<bool> isAdminAssistant();

 private:
  // Calls the caller's form of a procedure; any failure comes back behind the lead.
  QCoro::Task<tx::Json> callAdminProcedure(QString suffix, tx::Json params, QString lead);
  // The one status change both forms above make; failures reach the caller unchanged.
  QCoro::Task<> changeTeacherStatus(QString status, QString teacherId, AdminProcedures::RoleUnknown onFailure);

  tx::BackendClient* client_;
};
