#pragma once

#include "platform/json/json.h"

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcStudentHome)

namespace studenthome {

// A row's value as text, trimmed; absent values give "".
inline QString trimmedText(const tx::Json& row, std::string_view key) { return tx::textOf(row, key).trimmed(); }

// The nested course of an enrollment row, or null when it is no row.
inline const tx::Json& courseOf(const tx::Json& enrollment) {
  static const tx::Json none;
  const tx::Json& course = tx::field(enrollment, "course");
  return course.is_object() ? course : none;
}

}  // namespace studenthome
