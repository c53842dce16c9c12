#pragma once

#include "app/core/data/backend_access.h"
#include "platform/async/async.h"
#include "platform/backend/backend_client.h"
#include "platform/json/json.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QLoggingCategory>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcTeacherData)

// What the teacher's repositories (course content, enrollments, grading) share: small value
// helpers and the ownership checks every write makes before it changes a teacher's row.
namespace teacherdata {

using BackendAccess::cleanIds;

inline tx::Json textJson(const QString& text) { return tx::Json(tx::toStd(text)); }
using BackendAccess::textOrNull;
// Trimmed, null when missing or blank.
inline tx::Json trimmedOrNull(const std::optional<QString>& text) {
  return text ? textOrNull(text->trimmed()) : tx::Json();
}

// The local calendar date, YYYY-MM-DD.
inline QString dateText(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }
inline QString todayText() { return dateText(tx::Clock::instance().nowUtc().toLocalTime().date()); }
// A moment in UTC, ISO-8601 with milliseconds and a trailing Z.
inline QString utcIso(const QDateTime& moment) { return moment.toUTC().toString(Qt::ISODateWithMs); }
inline QString nowUtcIso() { return utcIso(tx::Clock::instance().nowUtc()); }

// The teacher_id of an embedded course (under the given alias path) in text form.
inline QString teacherIdOf(const tx::Json& course) { return tx::textOf(course, "teacher_id"); }

// The signed-in teacher's id, or the teacher's signed-out failure.
QString requireTeacher(tx::BackendClient& client);
// The course's "id, teacher_id" row, or none.
QCoro::Task<std::optional<tx::Json>> readCourseOwner(tx::BackendClient& client, QString courseId);
// The lesson's module row ("id, course_id"); fails when the lesson or its module is missing.
QCoro::Task<tx::Json> moduleOfLesson(tx::BackendClient& client, QString lessonId);
// Fails unless the lesson sits in a course of the signed-in teacher.
QCoro::Task<> verifyLessonOwnership(tx::BackendClient& client, QString lessonId);

}  // namespace teacherdata
