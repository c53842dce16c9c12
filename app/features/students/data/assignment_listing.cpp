#include "app/features/students/data/assignment_listing.h"

#include "app/core/data/course_rows.h"
#include "app/features/students/data/assignment_repository.h"
#include "app/features/students/data/course_repository.h"

#include <QHash>

using tx::Json;

namespace {

// The merged listing: assignments by id in the order first met.
class AssignmentTable {
 public:
  AssignmentTable(const QHash<QString, Held<CourseRow>>& courses, const HeldRows<ModuleRow>& modules,
                  const HeldRows<LessonRow>& lessons)
      : courses_(courses), modules_(indexOf(modules)), lessons_(indexOf(lessons)), moduleRows_(modules),
        lessonRows_(lessons) {}

  void add(const HeldRows<StudentAssignmentRow>& rows, qsizetype at) {
    const StudentAssignmentRow assignment = rows.at(at);
    const QString id = assignment.id();
    if (id.isEmpty()) return;
    const auto lessonAt = lessons_.constFind(assignment.lessonId());
    // A lesson is read only where one was found (`hasLesson`); GCC cannot follow an optional of a
    // view through the branches below and warns of a read before it is set.
    const bool hasLesson = lessonAt != lessons_.constEnd();
    static const Json noLesson = Json::object();
    const LessonRow lesson = hasLesson ? lessonRows_.at(*lessonAt) : LessonRow(noLesson);
    std::optional<ModuleRow> module;
    if (hasLesson) {
      const auto found = modules_.constFind(lesson.moduleId());
      if (found != modules_.constEnd()) module = moduleRows_.at(*found);
    }
    // Only a course id written as a non-empty text is the assignment's own.
    const Json& ownCourse = assignment.courseIdValue();
    QString courseId;
    if (ownCourse.is_string() && !ownCourse.get_ref<const std::string&>().empty())
      courseId = tx::toQString(ownCourse.get<std::string>());
    else if (module)
      courseId = module->courseId();
    const auto course = courses_.constFind(courseId);
    if (courseId.isEmpty() || course == courses_.constEnd()) return;

    const QString title = course->title();
    const std::optional<QString> lessonTitle =
        hasLesson && tx::has(lesson.json(), "title") ? std::optional<QString>(lesson.title()) : std::nullopt;

    const auto kept = index_.constFind(id);
    if (kept == index_.constEnd()) {
      ListedAssignment listed;
      listed.assignment = rows.held(at);
      listed.courseId = courseId;
      listed.courseTitle = title.trimmed().isEmpty() ? QStringLiteral("مقرر بدون اسم") : title;
      listed.lessonTitle = lessonTitle;
      index_.insert(id, listed_.size());
      listed_ << std::move(listed);
      return;
    }
    // The same assignment found again (by its course and by its lesson) only names a lesson it
    // lacked.
    ListedAssignment& first = listed_[*kept];
    if (!first.lessonTitle && lessonTitle && !lessonTitle->isEmpty()) first.lessonTitle = lessonTitle;
  }

  QList<ListedAssignment>& listed() { return listed_; }

 private:
  // Rows under their non-empty ids (modules and lessons alike: their id is all this reads).
  template <class View>
  static QHash<QString, qsizetype> indexOf(const HeldRows<View>& rows) {
    QHash<QString, qsizetype> byId;
    for (qsizetype i = 0; i < rows.size(); ++i) {
      const QString id = rows.at(i).id();
      if (!id.isEmpty()) byId.insert(id, i);
    }
    return byId;
  }

  const QHash<QString, Held<CourseRow>>& courses_;
  QHash<QString, qsizetype> modules_;
  QHash<QString, qsizetype> lessons_;
  HeldRows<ModuleRow> moduleRows_;
  HeldRows<LessonRow> lessonRows_;
  QHash<QString, qsizetype> index_;
  QList<ListedAssignment> listed_;
};

// The non-empty ids of rows in the order met.
template <class View>
QStringList idsOf(const HeldRows<View>& rows) {
  QStringList ids;
  for (const View& row : rows) {
    const QString id = row.id();
    if (!id.isEmpty()) ids << id;
  }
  return ids;
}

}  // namespace

QCoro::Task<QList<ListedAssignment>> readStudentAssignments(std::shared_ptr<CourseRepository> courses,
                                                            std::shared_ptr<AssignmentRepository> assignments) {
  const HeldRows<EnrollmentRow> enrollments = co_await courses->getMyCourses();
  QHash<QString, Held<CourseRow>> courseById;
  QStringList courseIds;
  for (const EnrollmentRow& enrollment : enrollments) {
    const Json& course = enrollment.course().json();
    if (!course.is_object()) continue;
    const QString id = CourseRow(course).id();
    if (id.isEmpty()) continue;
    courseById.insert(id, Held<CourseRow>(course));
    courseIds << id;
  }
  if (courseIds.isEmpty()) co_return QList<ListedAssignment>{};

  const HeldRows<ModuleRow> modules = co_await courses->getModulesForCourses(courseIds);
  const HeldRows<LessonRow> lessons = co_await courses->getLessonsForModules(idsOf(modules));
  const HeldRows<StudentAssignmentRow> ofCourses = co_await assignments->getAssignmentsForCourses(courseIds);
  const HeldRows<StudentAssignmentRow> ofLessons = co_await assignments->getAssignmentsForLessons(idsOf(lessons));

  AssignmentTable table(courseById, modules, lessons);
  for (qsizetype i = 0; i < ofCourses.size(); ++i) table.add(ofCourses, i);
  for (qsizetype i = 0; i < ofLessons.size(); ++i) table.add(ofLessons, i);
  QList<ListedAssignment>& listed = table.listed();

  Json submissions = Json::object();
  bool submissionsFailed = false;
  if (!listed.isEmpty()) {
    QStringList ids;
    for (const ListedAssignment& row : listed) ids << row.assignment.id();
    try {
      submissions = co_await assignments->getMySubmissionsForAssignments(ids);
    } catch (const std::exception&) {
      // The list stays useful without them: each card says its status could not be checked.
      submissionsFailed = true;
    }
  }
  for (ListedAssignment& row : listed) {
    row.submissionLoadFailed = submissionsFailed;
    const std::string id = tx::toStd(row.assignment.id());
    if (submissions.is_object() && submissions.contains(id) && submissions[id].is_object())
      row.submission = Held<StudentSubmissionRow>(submissions[id]);
  }
  co_return std::move(listed);
}
