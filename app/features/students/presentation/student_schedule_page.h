#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "platform/json/json.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QWidget>
#include <memory>
#include <optional>

class StudentRepository;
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
  // The appointments a course shows: in force on their next day, with `_section_name`, sorted.
  static tx::JsonList appointmentsFor(const QString& courseId, const tx::JsonList& sections,
                                      const tx::JsonList& appointments, const QDate& today);

 private:
  class CourseCard;

  void load();
  void render();
  // Brings the course cards in line with the state.
  void updateCourses();

  std::shared_ptr<StudentRepository> repository;
  const tx::Clock& clock;
  std::optional<QString> errorText;
  tx::JsonList courses;
  tx::JsonList sections;
  tx::JsonList appointments;

  QSet<QString> openCourses;
  KeyedColumn* courseCards = nullptr;
  PageLoad* loads = nullptr;
  QToolButton* refreshButton = nullptr;
  PageBody* body = nullptr;
  QLabel* noCourses = nullptr;
  QScrollArea* list = nullptr;
};
