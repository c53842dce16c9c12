#pragma once

#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QString>

// Every course of the platform for the administration, with the active teachers and the subject
// rows a course is assigned to; writing, publishing, deleting and transferring a course. Backend
// failures reach the caller unchanged.
class AdminCoursesRepository {
 public:
  struct Catalog {
    tx::JsonList courses{};   // newest first
    tx::JsonList teachers{};  // active teachers: id, full_name, status, role; in the backend's order
    tx::JsonList subjects{};  // by name, descending
  };

  explicit AdminCoursesRepository(tx::BackendClient& client) : client_(&client) {}

  // Courses, teacher ids and subjects are read at once, then the teachers' profiles in one request.
  QCoro::Task<Catalog> loadCatalog();
  // Inserts when courseId is empty, else updates that course; the payload is sent as it is.
  QCoro::Task<> saveCourse(QString courseId, tx::Json payload);
  QCoro::Task<> setPublished(QString courseId, bool published);
  QCoro::Task<> deleteCourse(QString courseId);
  // The administrator's or the active assistant's procedure, decided afresh.
  QCoro::Task<> transferCourse(QString courseId, QString newTeacherId);

 private:
  tx::BackendClient* client_;
};
