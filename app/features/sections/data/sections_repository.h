#pragma once

#include "app/core/data/held_rows.h"
#include "app/features/sections/data/section_rows.h"
#include "platform/backend/backend_client.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

// Everything the teacher's sections page holds after one load: her courses, their sections, the
// active enrollments, the current assignments, the students' rows and names, and each section's
// weekly slots in the order they were read.
struct SectionsSnapshot {
  HeldRows<SectionCourseRow> courses{};
  HeldRows<SectionRow> sections{};
  HeldRows<SectionEnrollmentRow> enrollments{};
  HeldRows<SectionAssignmentRow> assignments{};
  QHash<QString, Held<SectionStudentRow>> profilesById{};
  QHash<QString, Held<SectionStudentRow>> studentsById{};
  QHash<QString, HeldRows<SlotRow>> schedulesBySection{};
};

// A section as the section dialog saves it.
struct SectionPayload {
  QString courseId;
  QString name;
  QString sectionType;
  std::optional<int> capacity;
  // Empty stores null.
  QString notes;
  bool active = true;
  QString updatedAt;
};

// A weekly slot as the slot dialog saves it: times as "HH:MM", dates as "YYYY-MM-DD".
struct SlotPayload {
  QString sectionId;
  int weekday = 0;
  QString start;
  QString end;
  QString from;
  // Each of these empty stores null.
  QString until;
  QString location;
  QString notes;
  bool active = true;
  QString updatedAt;
};

// A notice to a section's students of a change of its slots.
struct SectionNotice {
  QString sectionId;
  // None when the section names no course.
  std::optional<QString> courseId;
  QString title;
  QString body;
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

  // The new section's id; the signed-in teacher is its creator.
  QCoro::Task<QString> insertSection(SectionPayload section);
  // An edited section keeps its course.
  QCoro::Task<> updateSection(QString id, QString courseId, SectionPayload section);
  QCoro::Task<> setSectionActive(QString id, QString courseId, bool active, QString updatedAt);
  // One insert of a row per enrollment; gives how many rows were written.
  QCoro::Task<int> assignEnrollments(QString sectionId, QStringList enrollmentIds, QString teacherId);
  QCoro::Task<> endAssignment(QString id, QString endedAt);
  // The slot as written, read back; the signed-in teacher is a new slot's creator.
  QCoro::Task<Held<SlotRow>> insertSlot(SlotPayload slot);
  QCoro::Task<Held<SlotRow>> updateSlot(QString id, SlotPayload slot);
  QCoro::Task<> setSlotActive(QString id, QString sectionId, bool active, QString updatedAt);
  QCoro::Task<> deleteSlot(QString id);
  // One insert of a notice row for each recipient.
  QCoro::Task<> notifyStudents(QStringList recipients, SectionNotice notice);

  // The notice rows as written, one for each recipient.
  static tx::JsonList noticeRows(const QStringList& recipients, const SectionNotice& notice);

 private:
  // The row of `table` with this id under this parent (a section's course, a slot's section),
  // changed and read back.
  QCoro::Task<tx::Json> updateChildRow(QString table, QString id, QString parentColumn, QString parentId,
                                       tx::Json changes);

  tx::BackendClient& client;
};
