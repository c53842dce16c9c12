// How the homework overview files the teacher's assignments: under the courses in the order read,
// by the assignment's own course id or else its lesson's module's, soonest due first.
#include "app/features/teacher/data/homework_groups.h"

#include <QTest>

using tx::Json;

namespace {

template <class View>
HeldRows<View> rowsOf(const char* text) {
  tx::JsonList rows;
  for (const Json& row : Json::parse(text)) rows.append(row);
  return HeldRows<View>(std::move(rows));
}

// Each group as "course: assignment ids", groups joined by " | ".
QString layoutOf(const HomeworkOverview& overview) {
  QStringList groups;
  for (const HomeworkGroup& group : overview.groups) {
    QStringList ids;
    for (const TeacherAssignmentRow assignment : group.assignments) ids << assignment.id();
    groups << group.course.id() + QStringLiteral(": ") + ids.join(QLatin1Char(','));
  }
  return groups.join(QStringLiteral(" | "));
}

}  // namespace

class TstHomeworkGroups : public QObject {
  Q_OBJECT
 private slots:
  void filesEachAssignmentOnce() {
    const auto courses = rowsOf<CourseRow>(R"([{"id": "c2"}, {"id": ""}, {"id": "c1", "title": "Algebra"},
                                               {"id": "c2", "title": "again"}, {"id": "c3"}])");
    const auto modules = rowsOf<ModuleRow>(R"([{"id": "m1", "course_id": "c1"}, {"id": "m2", "course_id": "c2"}])");
    const auto lessons = rowsOf<LessonRow>(R"([{"id": "l1", "module_id": "m1", "title": "Lines"},
                                               {"id": "l2", "module_id": "m2", "title": null},
                                               {"id": "l9", "module_id": "m-gone"}])");
    const auto assignments = rowsOf<TeacherAssignmentRow>(R"([
      {"id": "a-late", "lesson_id": "l1", "course_id": "c1", "due_at": "2026-05-02T10:00:00Z"},
      {"id": "a-none", "lesson_id": "l1", "course_id": "c1", "due_at": null},
      {"id": "a-soon", "lesson_id": "l1", "course_id": "", "due_at": "2026-04-01T10:00:00Z"},
      {"id": "a-odd", "lesson_id": "l1", "course_id": "c1", "due_at": "soon"},
      {"id": "a-late", "lesson_id": "l2", "course_id": "c2"},
      {"id": "a-num", "lesson_id": "l2", "course_id": 7, "due_at": "2026-04-01"},
      {"id": "a-lost", "lesson_id": "l-unread", "course_id": "c1"},
      {"id": "a-stray", "lesson_id": "l9", "course_id": ""},
      {"id": "a-other", "lesson_id": "l1", "course_id": "c-other"},
      {"id": "", "lesson_id": "l1", "course_id": "c1"}
    ])");
    const HomeworkOverview overview = groupHomework(courses, modules, lessons, assignments);
    // A course once, in the order read, and only with an id; dated first, the undated in the
    // order read (a time that does not read counts as none); an id once; a course id that is no
    // text defers to the module's; an unread lesson or an unknown course files nothing.
    QCOMPARE(layoutOf(overview), QStringLiteral("c2: a-num | c1: a-soon,a-late,a-none,a-odd | c3: "));
    QCOMPARE(overview.assignmentCount(), 5);
    QCOMPARE(overview.groups.at(1).course.titleOr(QString()), QStringLiteral("Algebra"));
    QCOMPARE(overview.lessons.keys().size(), 2);
    QCOMPARE(overview.lessons.value(QStringLiteral("l1")).title(), QStringLiteral("Lines"));
  }
};

QTEST_MAIN(TstHomeworkGroups)
#include "tst_homework_groups.moc"
