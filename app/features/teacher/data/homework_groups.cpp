/*
 * Joins four lists already in memory into one group per course, each holding its assignments
 * ordered by due time. Lookup maps are built first, then one pass files each assignment under its
 * course, and a last pass sorts and copies. Assignments that cannot be tied to a listed lesson and
 * course are left out, while a course without any keeps its empty group.
 */
#include "homework_groups.h"

#include <QSet>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

using tx::Json;
using tx::JsonList;

qsizetype HomeworkOverview::assignmentCount() const {
  qsizetype total = 0;
  for (const HomeworkGroup& group : groups) total += group.assignments.size();
  return total;
}

HomeworkOverview groupHomework(const HeldRows<CourseRow>& courses, const HeldRows<ModuleRow>& modules,
                               const HeldRows<LessonRow>& lessons, const HeldRows<TeacherAssignmentRow>& assignments) {
  HomeworkOverview out;
  QHash<QString, int> groupOf;
  for (qsizetype i = 0; i < courses.size(); ++i) {
    const QString id = courses.at(i).id();
    if (id.isEmpty() || groupOf.contains(id)) continue;
    // The size before the append is the new group's index: courses A, A, B give A 0 and B 1.
    // `filed` below uses the same indexes.
    groupOf.insert(id, int(out.groups.size()));
    out.groups.append(HomeworkGroup{courses.held(i), {}});
  }
  QHash<QString, QString> courseOfModule;
  for (const ModuleRow module : modules)
    if (const QString id = module.id(); !id.isEmpty()) courseOfModule.insert(id, module.courseId());
  QHash<QString, qsizetype> lessonAt;
  for (qsizetype i = 0; i < lessons.size(); ++i)
    if (const QString id = lessons.at(i).id(); !id.isEmpty()) lessonAt.insert(id, i);

  // Each group's rows with their due times, read once.
  using Filed = std::pair<std::optional<QDateTime>, const Json*>;
  // Entries point into the rows `assignments` holds, so no row is copied until the order is
  // settled.
  std::vector<std::vector<Filed>> filed(out.groups.size());
  QSet<QString> seen;
  for (const Json& row : assignments.replyRows()) {
    const TeacherAssignmentRow homework(row);
    const QString id = homework.id();
    if (id.isEmpty() || seen.contains(id)) continue;
    // Marked before the lesson and course checks, so a repeated id is ignored even when its first
    // row was left out.
    seen.insert(id);
    const QString lessonId = homework.lessonId();
    if (!lessonAt.contains(lessonId)) continue;
    const Held<LessonRow> lesson = lessons.held(lessonAt.value(lessonId));
    // Only a course id held as text files the assignment; anything else defers to its module's.
    const Json& ownCourse = homework.courseIdValue();
    QString courseId = ownCourse.is_string() ? tx::textOf(ownCourse) : QString();
    if (courseId.isEmpty()) courseId = courseOfModule.value(lesson.moduleId());
    if (!groupOf.contains(courseId)) continue;
    // Reached only for filed assignments, so `lessons` gains no lesson without one.
    out.lessons.insert(lessonId, lesson);
    filed[groupOf.value(courseId)].emplace_back(homework.dueInstant(), &row);
  }
  for (size_t g = 0; g < filed.size(); ++g) {
    std::vector<Filed>& entries = filed[g];
    // Dated entries by due time first; undated ones keep the order read (newest created first).
    std::stable_sort(entries.begin(), entries.end(), [](const Filed& a, const Filed& b) {
      // Two undated entries compare as equal, so the stable sort keeps their order: undated a, 5
      // May, undated b, 2 May becomes 2 May, 5 May, a, b.
      if (a.first && b.first) return *a.first < *b.first;
      return a.first.has_value() && !b.first.has_value();
    });
    // Copied once into the group's own list.
    JsonList rows;
    rows.reserve(qsizetype(entries.size()));
    for (const Filed& entry : entries) rows.append(*entry.second);
    out.groups[qsizetype(g)].assignments = HeldRows<TeacherAssignmentRow>(std::move(rows));
  }
  return out;
}
