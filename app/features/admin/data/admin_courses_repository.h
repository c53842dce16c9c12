#pragma once

#include "app/core/data/held_rows.h"
#include "app/features/admin/data/admin_procedures.h"
#include "app/features/admin/data/admin_course_rows.h"
#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <optional>

// Every course of the platform for the administration, with the active teachers and the subject
// rows a course is assigned to; writing, publishing, deleting and transferring a course. Backend
// failures reach the caller unchanged.
class AdminCoursesRepository {
 public:
  struct Catalog {
    HeldRows<AdminCourseRow> courses{};          // newest first
    HeldRows<AdminCourseTeacherRow> teachers{};  // active teachers' profiles, in the backend's order
    HeldRows<AdminSubjectRow> subjects{};        // by name, descending
  };

  explicit AdminCoursesRepository(tx::BackendClient& client) : client_(&client) {}

  // Courses, teacher ids and subjects are read at once, then the teachers' profiles in one request.
  QCoro::Task<Catalog> loadCatalog();
  // What the course form writes. Blank optional texts are sent as null; the price as typed, a whole
  // amount as a whole number, unless it was left as the form first showed it: then the course's
  // stored price is written back as it is.
  struct CourseDraft {
    QString title{};
    QString teacherId{};
    QString subjectId{};  // empty: none
    QString curriculumStage{};
    QString gradeCode{};
    std::optional<QString> secondaryTrack{};
    QString description{};
    QString grade{};
    QString coverUrl{};
    double price = 0;
    bool priceAsShown = false;
    // The course as it was read; empty for a new course.
    Held<AdminCourseRow> original{};
    QString currency{};
    std::optional<int> durationDays{};
    bool published = false;
    QDateTime updatedAt{};
  };
  // Inserts when courseId is empty, else updates that course.
  QCoro::Task<> saveCourse(QString courseId, CourseDraft draft);
  QCoro::Task<> setPublished(QString courseId, bool published);
  QCoro::Task<> deleteCourse(QString courseId);
  // The course's teacher changed by the caller's form of the transfer procedure (the one transfer
  // the administration makes, the teachers' page's too); failures reach the caller unchanged.
  QCoro::Task<> transferCourse(QString courseId, QString newTeacherId,
                               AdminProcedures::RoleUnknown onFailure = AdminProcedures::RoleUnknown::Fail);

 private:
  tx::BackendClient* client_;
};
