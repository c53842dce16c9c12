#pragma once

#include "app/core/data/backend_access.h"
#include "platform/json/json.h"

#include <QDate>
#include <QDateTime>
#include <QLoggingCategory>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcTeacherData)

// Small helpers shared by the source files of TeacherRepository.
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
inline QString todayText() { return dateText(QDate::currentDate()); }
// A moment in UTC, ISO-8601 with milliseconds and a trailing Z.
inline QString utcIso(const QDateTime& moment) { return moment.toUTC().toString(Qt::ISODateWithMs); }
inline QString nowUtcIso() { return utcIso(QDateTime::currentDateTimeUtc()); }

// The teacher_id of an embedded course (under the given alias path) in text form.
inline QString teacherIdOf(const tx::Json& course) { return tx::textOf(course, "teacher_id"); }

}  // namespace teacherdata
