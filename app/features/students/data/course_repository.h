#pragma once

#include "app/core/data/course_content_reads.h"
#include "app/core/data/course_rows.h"
#include "app/core/data/held_rows.h"
#include "app/features/students/data/student_rows.h"
#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

// The student's access to the course catalogue and to the content of the courses the student
// follows. Course rows that come back have their teacher's public name and place read beside them
// (CourseJoined), empty texts when the teacher's public profile or one of its values is missing.
class CourseRepository : private CourseContentReads {
 public:
  explicit CourseRepository(tx::BackendClient& client);

  // The content tree of a course as the student reads it (see CourseContentReads).
  QCoro::Task<HeldRows<ModuleRow>> getModules(QString courseId);
  QCoro::Task<HeldRows<LessonRow>> getLessons(QString moduleId);
  QCoro::Task<HeldRows<MaterialRow>> getMaterials(QString lessonId);
  QCoro::Task<HeldRows<ModuleRow>> getModulesForCourses(QStringList courseIds);
  QCoro::Task<HeldRows<LessonRow>> getLessonsForModules(QStringList moduleIds);

  // Published courses, by title ascending.
  QCoro::Task<HeldRows<CourseRow>> getAvailableCourses();
  // The published courses whose id, title, description, grade, join code, subject name or teacher
  // keys hold the trimmed query, compared in lower case; blanks give every published course.
  QCoro::Task<HeldRows<CourseRow>> searchCourses(QString query);
  // The signed-in student's active enrollments, newest first, each with its `course`. Signed out:
  // the empty list without a request.
  QCoro::Task<HeldRows<EnrollmentRow>> getMyCourses();
  QCoro::Task<std::optional<Held<CourseRow>>> getCourseById(QString courseId);
  // The code is trimmed and upper-cased; a blank code gives none without a request.
  QCoro::Task<std::optional<Held<CourseRow>>> findCourseByJoinCode(QString joinCode);

  // Its modules, lessons and materials run by sort_order ascending; only published lessons show.

  // With its `module` row; published or not.
  QCoro::Task<std::optional<Held<LessonRow>>> getLessonById(QString lessonId);
  // A link to a file of the course-materials bucket, valid for an hour.
  QCoro::Task<QString> createMaterialSignedUrl(QString storagePath);

  // Signed out: none without a request.
  QCoro::Task<std::optional<Held<LessonProgressRow>>> getLessonProgress(QString lessonId);
  // Marks the lesson completed for the signed-in student (one row per lesson and student).
  QCoro::Task<> saveLessonProgress(QString lessonId);
  // The signed-in student's newest enrollment in the course. Signed out: none without a request.
  QCoro::Task<std::optional<Held<EnrollmentRow>>> getMyEnrollment(QString courseId);
  // Adds a pending enrollment unless the newest one is active, pending or expired; a cancelled
  // one stays and the new row goes beside it. fee: the course fee (0.0 when absent).
  QCoro::Task<tx::Json> requestCourseEnrollment(QString courseId, std::optional<double> fee);

 private:
  // For each course's teacher id, the teacher's public name and place, read from
  // teacher_public_profiles in one request for the trimmed ids (none without one); a failure of
  // that read is logged and leaves them empty.
  QCoro::Task<QList<CourseJoined>> teachersOf(QStringList teacherIds);
  // The same for one row; none stays none.
  QCoro::Task<std::optional<Held<CourseRow>>> attachTeacherName(std::optional<tx::Json> course);
  static bool containsQuery(const tx::Json& value, const QString& query);

 public:
  // Whether the client holds a session, and whether that session has a user (the protected-video
  // diagnostics report both).
  struct SessionFacts {
    bool exists = false;
    bool authenticated = false;
  };
  SessionFacts sessionFacts() const;
  // The material's `kyr_videos` row (its status only), or none; a backend without that table
  // fails with its query error.
  QCoro::Task<std::optional<Held<VideoStatusRow>>> getProtectedVideo(QString materialId);
  // The link to the watermarked copy of a PDF material that the server prepares; fails with the
  // server's reason (or a fixed text) when its reply holds no usable link.
  QCoro::Task<QString> getWatermarkedMaterialUrl(QString materialId);
  // Whether the signed-in student may see the course's group chat: only a boolean true says yes.
  QCoro::Task<bool> canSeeCourseChat(QString courseId);
  // What the student home shows beside a course: the trimmed public name of its teacher ("" when
  // the course has no teacher, the teacher no public profile or the profile a blank name) and the
  // course's announcement time as the backend gives it.
  struct TeacherAndAnnouncement {
    QString teacherName{};
    tx::Json announcementSentAt{};
  };
  // For every course found among the ids (by id): one read of courses, then one read of the
  // teachers' public names when any course has a teacher. Blank and repeated ids are dropped; none
  // left: nothing, without a request.
  QCoro::Task<QHash<QString, TeacherAndAnnouncement>> getTeachersAndAnnouncements(QStringList courseIds);
  // The signed-in student's withdrawal requests (enrollment_id, status) of these enrollments, newest
  // first. Blank and repeated ids are dropped. Signed out or no ids: nothing, without a request.
  QCoro::Task<HeldRows<WithdrawalRequestRow>> getMyWithdrawalRequests(QStringList enrollmentIds);
  // The courses with what getTeachersAndAnnouncements reads beside them: the teacher's name ("" for
  // a course it did not find) and, for a course it found, its announcement time. None with an id:
  // the rows as given, without a request. Fails as that read fails.
  QCoro::Task<HeldRows<CourseRow>> withTeachersAndAnnouncements(HeldRows<CourseRow> courses);
  // The same for the course of each enrollment (an enrollment without a course stays as it is).
  QCoro::Task<HeldRows<EnrollmentRow>> withCourseTeachersAndAnnouncements(HeldRows<EnrollmentRow> enrollments);
  // Each enrollment with the status of its newest withdrawal request (none when it has none), read
  // by getMyWithdrawalRequests; no enrollment with an id: the rows as given, without a request.
  // Fails as that read fails.
  QCoro::Task<HeldRows<EnrollmentRow>> withWithdrawalStatuses(HeldRows<EnrollmentRow> enrollments);
  // Asks the teacher of the course to let the student leave the enrollment; the note is always none.
  QCoro::Task<> submitCourseWithdrawalRequest(QString enrollmentId);
};
