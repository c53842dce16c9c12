#pragma once

#include "app/core/data/held_rows.h"
#include "app/features/admin/data/admin_home_rows.h"
#include "app/features/admin/data/admin_student_rows.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/row_texts.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QMap>
#include <QString>

// The administration's view of the accounts as a whole: the student list and student creation,
// the home's account figures, its diagnostic check of the legacy teacher account, and signing the
// administrator out.
//
// Backend failures of the reads reach the caller as an operation failure made of an Arabic lead
// and the safe message of the cause, so the backend's own text never reaches the user. Argument
// checks come first and keep their own texts.
class AdminAccountsRepository {
 public:
  explicit AdminAccountsRepository(tx::BackendClient& client) : client_(&client) {}

  // Student profiles, each with its students row inside (`student`), from which the view reads
  // the number, grade and school.
  QCoro::Task<HeldRows<AdminStudentRow>> getStudents();
  // The same read for a list of many thousands: the rows stay the text they came in, each row
  // handed to `reading` while it is decoded. No rows when none has an id.
  QCoro::Task<AdminStudentTexts> getStudentTexts(tx::RowReading reading);
  // Rows of that read, held for the view.
  static HeldRows<AdminStudentRow> studentsAsRead(tx::JsonList rows);
  QCoro::Task<tx::Json> createStudent(QString fullName, QString email, QString password, QString studentNumber,
                                      QString grade, QString schoolName);
  // Sets any user's password (a teacher's or a student's) through the server function; the id is
  // trimmed, the password sent as typed.
  QCoro::Task<> changeUserPassword(QString newPassword, QString userId);
  // users, teachers, active_teachers, students, active_students, parents, courses.
  QCoro::Task<QMap<QString, int>> getDashboardStatistics();
  // The diagnostic reply about the legacy teacher account set at build time, whatever its
  // `success` says.
  QCoro::Task<Held<AccountCheckReplyRow>> checkOldTeacherAccount();

  // The account the diagnostic check asks about (a build-time setting; empty when not set).
  static QString legacyTeacherAccountId();

 private:
  tx::BackendClient* client_;
};
