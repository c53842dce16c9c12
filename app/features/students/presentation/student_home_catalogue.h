#pragma once

#include "app/core/data/course_rows.h"
#include "app/core/data/held_rows.h"
#include "app/core/widgets/kit_fwd.h"
#include "platform/async/async.h"

#include <QObject>
#include <QSet>
#include <optional>

class CourseRepository;

// The courses open for a join request, as the home lists them: the published courses (or those a
// search found).
struct AvailableCourses {
  HeldRows<CourseRow> rows;

  bool operator==(const AvailableCourses& other) const { return rows == other.rows; }
};

// The home's section of the courses open for joining: their rows, the search text, the fold of
// the section (kept between visits) and the section's own loading and failed states.
class StudentHomeCatalogue : public QObject {
  Q_OBJECT
 public:
  static inline const QString settingsBoxName = QStringLiteral("student_dashboard_settings");
  static inline const QString expandedKey = QStringLiteral("available_courses_expanded");

  StudentHomeCatalogue(AppServices& services, QWidget* page);

  const AvailableCourses& availableCourses() const { return available_; }
  bool isLoadingAvailableCourses() const { return isLoading_; }
  const std::optional<QString>& availableCoursesError() const { return error_; }
  bool availableCoursesExpanded() const { return expanded_; }
  // The text of the search field, as typed.
  const QString& searchText() const { return searchText_; }
  // Announced less than seven whole days before now.
  bool isNewCourse(const CourseRow& course) const;

  void loadAvailableCourses();
  void searchAvailableCourses();
  void setSearchText(const QString& text);
  void loadAvailableCoursesExpandedState();
  void toggleAvailableCoursesExpanded();

 signals:
  // Loading or failure of the available courses, or their rows.
  void availableCoursesChanged();
  // The rows of the available courses were replaced by different ones.
  void availableRowsChanged();
  void expandedChanged();
  void searchTextChanged();
  // A load of the available courses ended, shown or failed.
  void loadEnded();

 private:
  void startLoad(std::optional<QString> query);
  static QCoro::Task<AvailableCourses> fetchAvailableCourses(std::shared_ptr<CourseRepository> courses,
                                                             std::optional<QString> query, tx::AliveToken::Guard guard);
  void setAvailableCourses(AvailableCourses courses);

  AppServices& services_;
  std::shared_ptr<CourseRepository> courseRepository_;
  AvailableCourses available_;
  QString searchText_;
  bool isLoading_ = false;
  std::optional<QString> error_;
  bool expanded_ = true;
  PageLoad* load_;
  tx::AliveToken alive_;
};
