#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "app/core/data/held_rows.h"
#include "app/features/students/data/student_repository.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QWidget>
#include <memory>
#include <optional>

namespace tx {
class Clock;
}

// "/student/schedule": the weekly appointments of the sections the student is assigned to,
// grouped by course and limited to those in force during the coming seven days.
class StudentSchedulePage : public QWidget {
  Q_OBJECT
 public:
  // The appointments are judged against today's local date by the services' clock.
  explicit StudentSchedulePage(AppServices& services, QWidget* parent = nullptr);

  static QString dayName(int weekday);
  // An appointment as a course card shows it: the row with the name of its section.
  struct ShownAppointment {
    Held<ScheduleAppointmentRow> row;
    QString sectionName;
    qint64 weekday = 0;
  };
  // The appointments a course shows: in force on their next day, by weekday then start time.
  static QList<ShownAppointment> appointmentsFor(const QString& courseId,
                                                 const HeldRows<ScheduleSectionRow>& sections,
                                                 const HeldRows<ScheduleAppointmentRow>& appointments,
                                                 const QDate& today);

 private:
  class CourseCard;

  void load();
  void render();
  // Brings the course cards in line with the state.
  void updateCourses();

  std::shared_ptr<StudentRepository> repository;
  const tx::Clock& clock;
  std::optional<QString> errorText;
  StudentRepository::WeeklySchedule schedule;
  // What each course's card shows under it, by the course's id.
  QHash<QString, QList<ShownAppointment>> shownAppointments;

  QSet<QString> openCourses;
  KeyedColumn* courseCards = nullptr;
  PageLoad* loads = nullptr;
  QToolButton* refreshButton = nullptr;
  PageBody* body = nullptr;
  QLabel* noCourses = nullptr;
  QScrollArea* list = nullptr;
};
