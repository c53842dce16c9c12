/*
 * Keeps the rows, search text, fold and loading state behind the home's section of joinable
 * courses, and tells the page of changes by signals. Listing and searching both go through
 * startLoad, which hands fetchAvailableCourses to the section's PageLoad and stores the answer or
 * an error text. In both outcomes loadEnded comes last, when the state is already settled, because
 * StudentHomeLoad ends its own wait on that signal. The fold is read from and written to a
 * settings box, and a failing box never stops the section from working.
 */
#include "app/features/students/presentation/student_home_catalogue.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/page_load.h"
#include "app/features/students/data/course_repository.h"
#include "app/features/students/presentation/student_dashboard_internal.h"
#include "app/features/students/presentation/student_home_rules.h"
#include "platform/store/box_store.h"

StudentHomeCatalogue::StudentHomeCatalogue(AppServices& services, QWidget* page)
    : QObject(page),
      services_(services),
      courseRepository_(services.get<CourseRepository>()),
      load_(new PageLoad(page)) {}

bool StudentHomeCatalogue::isNewCourse(const CourseRow& course) const {
  return studenthome::isNewCourse(course, services_.clock().nowUtc());
}

// ---- the fold -----------------------------------------------------------------------------------

void StudentHomeCatalogue::loadAvailableCoursesExpandedState() {
  // Open is the answer both when nothing was saved yet and when the box can't be read.
  bool expanded = true;
  try {
    expanded = services_.box(settingsBoxName).flag(expandedKey).value_or(true);
  } catch (const std::exception& e) {
    qCDebug(lcStudentHome).noquote() << QStringLiteral("تعذر تحميل حالة قسم المقررات: ") +
                                            AppErrorMessage::safeMessage(e);
  }
  if (expanded == expanded_) return;
  expanded_ = expanded;
  emit expandedChanged();
}

void StudentHomeCatalogue::toggleAvailableCoursesExpanded() {
  // The fold changes on screen before it is saved. If saving fails, this visit keeps the new
  // state, but the next read finds the old one.
  expanded_ = !expanded_;
  emit expandedChanged();
  try {
    services_.box(settingsBoxName).putFlag(expandedKey, expanded_);
  } catch (const std::exception& e) {
    qCDebug(lcStudentHome).noquote() << QStringLiteral("تعذر حفظ حالة قسم المقررات: ") +
                                            AppErrorMessage::safeMessage(e);
  }
}

// ---- loading --------------------------------------------------------------------------------------

void StudentHomeCatalogue::loadAvailableCourses() { startLoad(std::nullopt); }

// A blank field is still a search, with an empty text: only nullopt selects the plain listing. The
// field itself keeps its spaces.
void StudentHomeCatalogue::searchAvailableCourses() { startLoad(searchText_.trimmed()); }

void StudentHomeCatalogue::setSearchText(const QString& text) {
  // Setting the same text again is silent, so a field that writes back what it was just told
  // starts no loop. No search starts here.
  if (text == searchText_) return;
  searchText_ = text;
  emit searchTextChanged();
}

void StudentHomeCatalogue::startLoad(std::optional<QString> query) {
  isLoading_ = true;
  error_.reset();
  emit availableCoursesChanged();
  // Noted before query is moved into the fetch, since the failure handler needs it to choose its
  // message.
  const bool searching = query.has_value();
  load_->start<AvailableCourses>(
      fetchAvailableCourses(courseRepository_, std::move(query), alive_.guard()),
      [this](AvailableCourses courses) {
        isLoading_ = false;
        setAvailableCourses(std::move(courses));
        emit availableCoursesChanged();
        emit loadEnded();
      },
      [this, searching](const std::exception&) {
        isLoading_ = false;
        // available_ is left alone, so the rows of the last good load outlive a failed one.
        error_ = searching ? QStringLiteral("حدث خطأ أثناء البحث عن المقرر.")
                           : QStringLiteral("تعذر تحميل المقررات المتاحة.");
        emit availableCoursesChanged();
        emit loadEnded();
      });
}

// Static, with its own share of the repository, so it can run on after the catalogue is gone. A
// failure of the first request reaches startLoad's failure handler.
QCoro::Task<AvailableCourses> StudentHomeCatalogue::fetchAvailableCourses(std::shared_ptr<CourseRepository> courses,
                                                                          std::optional<QString> query,
                                                                          tx::AliveToken::Guard guard) {
  AvailableCourses found;
  if (query) found.rows = co_await courses->searchCourses(*query);
  else found.rows = co_await courses->getAvailableCourses();
  // With the home gone nobody needs the second request.
  if (!guard) co_return found;
  try {
    // Teachers and announcement dates are an extra: if this throws, found.rows is not assigned and
    // the plain rows are returned.
    found.rows = co_await courses->withTeachersAndAnnouncements(found.rows);
  } catch (const std::exception& e) {
    qCDebug(lcStudentHome).noquote() << QStringLiteral("تعذر جلب أسماء المعلمين وتاريخ إعلان المقرر: ") +
                                            AppErrorMessage::safeMessage(e);
  }
  co_return found;
}

void StudentHomeCatalogue::setAvailableCourses(AvailableCourses courses) {
  if (courses == available_) return;
  available_ = std::move(courses);
  emit availableRowsChanged();
}
