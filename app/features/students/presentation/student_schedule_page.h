#pragma once

#include "platform/async/async.h"
#include "platform/json/json.h"

#include <QDate>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>

class AppServices;
class QToolButton;
class QVBoxLayout;

// "/student/schedule": the weekly appointments of the sections the student is assigned to,
// grouped by course and limited to those in force during the coming seven days.
class StudentSchedulePage : public QWidget {
  Q_OBJECT
 public:
  // today: the local date the appointments are judged against (the system's by default).
  explicit StudentSchedulePage(QWidget* parent = nullptr, std::function<QDate()> today = {});
  explicit StudentSchedulePage(AppServices&, QWidget* parent = nullptr) : StudentSchedulePage(parent) {}

  static QString dayName(int weekday);
  // The appointments a course shows: in force on their next day, with `_section_name`, sorted.
  static tx::JsonList appointmentsFor(const QString& courseId, const tx::JsonList& sections,
                                      const tx::JsonList& appointments, const QDate& today);

 private:
  QCoro::Task<> load();
  void render();
  QWidget* buildBody();
  QWidget* buildCourse(QWidget* parent, const tx::Json& course);

  std::function<QDate()> today;
  bool loading = true;
  std::optional<QString> errorText;
  tx::JsonList courses;
  tx::JsonList sections;
  tx::JsonList appointments;

  QSet<QString> openCourses;
  tx::Generation loads;
  QToolButton* refreshButton = nullptr;
  QVBoxLayout* bodyLayout = nullptr;
  tx::AliveToken alive;
};
