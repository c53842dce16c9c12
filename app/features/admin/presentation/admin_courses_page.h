#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "app/features/admin/data/admin_courses_repository.h"
#include "platform/async/async.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class AdminCourseForm;
template <typename T>
class KeptLoad;

// Every course of the platform for an administrator or an assistant who manages courses: counters,
// search and a publication filter, and on each course editing (the course form), publishing or
// hiding, transfer to another active teacher and deletion. Publishing asks nothing first.
class AdminCoursesPage : public QWidget {
  Q_OBJECT
 public:
  explicit AdminCoursesPage(AppServices& services, QWidget* parent = nullptr);
  ~AdminCoursesPage() override;

  bool isLoading() const;
  int loadCount() const;
  const HeldRows<AdminCourseRow>& courses() const;
  const HeldRows<AdminCourseTeacherRow>& teachers() const;
  // The courses that pass the search text and the filter ("all", "published", "hidden").
  HeldRows<AdminCourseRow> filteredCourses() const;
  SearchField* searchField() const { return search_; }
  QString teacherName(const QString& teacherId) const;
  QString subjectName(const QString& subjectId) const;

  void load();
  void setFilter(const QString& filter);
  // Opens the course form (a null course: a new one); the form is "courseFormDialog".
  void openCourseForm(Held<AdminCourseRow> course);
  void togglePublication(Held<AdminCourseRow> course);
  void deleteCourse(Held<AdminCourseRow> course);
  void transferCourse(Held<AdminCourseRow> course);

 private:
  void render();
  void fillCard(QWidget* card, const AdminCourseRow& course);
  // The course as the list holds it now; none when it is no longer there.
  std::optional<Held<AdminCourseRow>> courseOf(const QString& id) const;
  void showMessage(const QString& text, bool error = false);
  void submitForm(QPointer<AdminCourseForm> form);
  QCoro::Task<> saveForm(QPointer<AdminCourseForm> form, QString courseId, AdminCoursesRepository::CourseDraft draft);
  QCoro::Task<> runToggle(Held<AdminCourseRow> course);
  QCoro::Task<> runDelete(Held<AdminCourseRow> course);
  QCoro::Task<> runTransfer(Held<AdminCourseRow> course);
  QCoro::Task<> runCourseWrite(QCoro::Task<> change, QString successText, QString failureLead);

  AppServices* services_;
  std::shared_ptr<AdminCoursesRepository> repository_;
  QString filter_ = QStringLiteral("all");

  KeptLoad<AdminCoursesRepository::Catalog>* load_ = nullptr;
  PageBody* body_ = nullptr;
  SummaryTiles* tiles_ = nullptr;
  SearchField* search_ = nullptr;
  QComboBox* filterBox_ = nullptr;
  QFrame* banner_ = nullptr;
  QLabel* bannerText_ = nullptr;
  QWidget* empty_ = nullptr;
  KeyedColumn* cards_ = nullptr;
  QToolButton* refreshButton_ = nullptr;
  QPushButton* addButton_ = nullptr;
};
