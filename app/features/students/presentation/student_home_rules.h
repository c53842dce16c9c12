#pragma once

#include "app/core/data/course_rows.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <exception>

// The student home's rules about a course that need nothing but the course: whether it is new,
// and how it is recommended to a friend.
namespace studenthome {

// Announced less than seven whole days before now (and not in the future).
bool isNewCourse(const CourseRow& course, const QDateTime& nowUtc);
// The messaging service's host of the share link (a build setting).
QString shareHost();
// The text a course is recommended with, every line ended by a line feed.
QString shareMessage(const CourseRow& course);
// https://<host>/?text=<message encoded as a URI component>.
QUrl shareLink(const QString& message);
// The failure's own text without its first "Exception: ", or the fallback when that leaves nothing.
QString cleanEnrollmentError(const std::exception& failure);

}  // namespace studenthome
