#pragma once

#include "app/core/data/held_rows.h"
#include "app/features/attendance/data/attendance_rows.h"
#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QList>
#include <functional>
#include <memory>

namespace tx {
class Box;
}
class ChannelSubscription;
class QObject;
class TeacherCoursesRepository;

// Counts of one pass over the queue of manual marks.
struct AttendanceSyncResult {
  int synced = 0;   // written (or found already written) and removed from the queue
  int failed = 0;   // left in the queue after a failure: undecodable, refused, out of reach
  int pending = 0;  // entries in the queue after the pass, other users' included
};

// Attendance for teachers and students: course sessions and their marks, the timed QR codes and
// confirmation requests through which students register themselves, the student's confirmation,
// and the local queue that keeps a teacher's manual marks while the backend is out of reach.
//
// Every operation but getPendingAttendanceCount() needs someone signed in, reads included.
//
// The queue lives in the box "attendance_pending_operations" of the local box store and belongs to
// the installation, not to a user: each entry is one mark as JSON text under its operation id.
// Every write of a mark carries that id to the row's client_operation_id, which makes a repeated
// write of the same mark a no-op.
class AttendanceRepository {
 public:
  // Gives a fresh UUID version 4 in text form, without braces.
  using IdMaker = std::function<QString()>;
  static QString makeUuidV4();
  static const QString kPendingBoxName;

  explicit AttendanceRepository(tx::BackendClient& client, IdMaker makeId = &AttendanceRepository::makeUuidV4);

  // The active students of one of the teacher's own courses, oldest enrollment first: the students
  // row (id, student_number, grade, school_name, profile) each enrollment brings along, as read;
  // an enrollment without one is left out.
  QCoro::Task<HeldRows<AttendanceStudentRow>> getCourseStudents(QString courseId);
  // Newest first.
  QCoro::Task<HeldRows<AttendanceSessionRow>> getCourseSessions(QString courseId);
  // Marks of one session with their student, in the backend's order.
  QCoro::Task<HeldRows<AttendanceMarkRow>> getSessionAttendance(QString sessionId);
  // The signed-in teacher's own courses, as the attendance screen lists them.
  static QCoro::Task<HeldRows<AttendanceCourseRow>> getMyCourses(std::shared_ptr<TeacherCoursesRepository> courses);
  // Entries in the local queue that the signed-in user's sync sends (another user's marks
  // recorded on this computer are left out); all of them when nobody is signed in.
  QCoro::Task<int> getPendingAttendanceCount();

  // A new open session of one of the teacher's own courses; gives the inserted row.
  QCoro::Task<Held<AttendanceSessionRow>> createSession(QString courseId, QString sessionType, QDateTime startsAt, QString title);
  // status: open, closed or cancelled. Only the status changes.
  QCoro::Task<> updateSessionStatus(QString sessionId, QString status);

  // The backend's reply objects as read: {token, expires_at}, {recipients, expires_at} and
  // {already_registered, ...}.
  QCoro::Task<Held<AttendanceRequestReply>> createAttendanceQr(QString sessionId, int validMinutes);  // 1..60
  QCoro::Task<Held<AttendanceRequestReply>> createAttendanceConfirmation(QString sessionId,
                                                                         int validMinutes);  // 1..30
  // The reply object, copied (kept for the callers that read it themselves).
  QCoro::Task<tx::Json> confirmAttendanceRequest(QString requestId);
  // The same confirmation, read: whether the student's attendance had been recorded before it.
  QCoro::Task<bool> confirmAttendance(QString requestId);
  // The user's unread confirmation requests (notification rows of that type), newest first.
  QCoro::Task<QList<AttendancePrompt>> getUnreadConfirmationPrompts(QString userId, int limit);
  // The user's own channel of new notification rows, joined and held by `owner`; only the user's
  // own confirmation requests reach `onPrompt`.
  ChannelSubscription* watchConfirmationPrompts(QString channelName, QString userId, QObject* owner,
                                                std::function<void(const AttendancePrompt& prompt)> onPrompt);
  static inline const QString promptType = QStringLiteral("attendance_confirmation");

  // One manual mark, dated with the local calendar day of attendanceDate. True when it reached
  // the backend; false when the backend was out of reach and the mark went to the queue. Any
  // other failure of the write reaches the caller and nothing is queued, as does a failure to
  // write the queue.
  QCoro::Task<bool> recordAttendance(QString courseId, QString sessionId, QString studentId, QString status,
                                     QDateTime attendanceDate);
  // Sends the queued marks that the signed-in user recorded, in ascending operation-id order;
  // each that goes through (or turns out to be written already, or older than the mark now on
  // the row) leaves the queue. Other users' marks stay queued for them.
  QCoro::Task<AttendanceSyncResult> syncPendingAttendance();

  // Local calendar date of a moment: YYYY-MM-DD.
  static QString dateOnly(const QDateTime& moment);

 private:
  QString requireSignedIn();
  tx::Box& getPendingBox();
  int pendingFor(const QString& me);
  QCoro::Task<> requireCourseOwner(QString courseId, QString userId, QString missingText, QString foreignText);
  QCoro::Task<tx::Json> callObjectProcedure(QString name, tx::Json params, QString notObjectText);
  // The idempotent write of one mark. With keepNewerMark, a row of the same session and student
  // whose recorded_at is later than the mark's is left as it is (the mark counts as written).
  QCoro::Task<> syncOperation(tx::Json operation, bool keepNewerMark);
  QCoro::Task<std::optional<tx::Json>> rowOfOperation(QString operationId);
  QCoro::Task<std::optional<tx::Json>> rowOfStudent(QString sessionId, QString studentId, bool withRecordedAt);

  tx::BackendClient& client;
  IdMaker makeId;
  tx::Box* pendingBox = nullptr;  // opened on first use
};
