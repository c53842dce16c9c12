#pragma once

#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

// Everything the teacher's sections page holds after one load: her courses, their sections, the
// active enrollments, the current assignments, the students' rows and names, and each section's
// weekly slots in the order they were read.
struct SectionsSnapshot {
  tx::JsonList courses{};
  tx::JsonList sections{};
  tx::JsonList enrollments{};
  tx::JsonList assignments{};
  QHash<QString, tx::Json> profilesById{};
  QHash<QString, tx::Json> studentsById{};
  QHash<QString, tx::JsonList> schedulesBySection{};
};

// The teacher's course sections, their assignments of enrollments and their weekly slots, and the
// notices the slots' students get. Updates and deletes read the changed row back: a write the
// backend's rules let through without touching a row fails with noRowText instead of passing for a
// success.
class SectionsRepository {
 public:
  explicit SectionsRepository(tx::BackendClient& client) : client(client) {}

  static inline const QString signedOutText = QStringLiteral("انتهت جلسة الدخول. سجّل الدخول مجددًا.");
  static inline const QString noRowText = QStringLiteral("لم يتم تعديل أي سجل.");

  QString currentUserId() const;

  // The reads one after another: courses (newest title first), then their sections and active
  // enrollments, the students of those enrollments (a failure of that read alone is logged and
  // leaves the names out), then the sections' current assignments and slots.
  QCoro::Task<SectionsSnapshot> load();

  QCoro::Task<tx::Json> insertSection(tx::Json row);
  QCoro::Task<tx::Json> updateSection(QString id, QString courseId, tx::Json changes);
  // One insert of a row per enrollment; gives how many rows were written.
  QCoro::Task<int> assignEnrollments(QString sectionId, QStringList enrollmentIds, QString teacherId);
  QCoro::Task<tx::Json> endAssignment(QString id, QString endedAt);
  QCoro::Task<tx::Json> insertSlot(tx::Json row);
  QCoro::Task<tx::Json> updateSlot(QString id, QString sectionId, tx::Json changes);
  QCoro::Task<tx::Json> deleteSlot(QString id);
  // One insert of all the notice rows.
  QCoro::Task<> insertNotifications(tx::JsonList rows);

 private:
  // The row of `table` with this id under this parent (a section's course, a slot's section),
  // changed and read back.
  QCoro::Task<tx::Json> updateChildRow(QString table, QString id, QString parentColumn, QString parentId,
                                       tx::Json changes);

  tx::BackendClient& client;
};
