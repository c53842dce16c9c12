/*
 * Turns a backend time text into a QDateTime by matching its parts with one pattern and checking
 * them with QDate and QTime, so 30 February or hour 25 gives none.
 */
#include "app/features/students/data/assignment_time.h"

#include <QRegularExpression>
#include <QTimeZone>

std::optional<QDateTime> readAssignmentTime(const tx::Json& value) {
  if (!value.is_string()) return std::nullopt;
  static const QRegularExpression pattern(QStringLiteral(
      R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
  const QRegularExpressionMatch m = pattern.match(tx::toQString(value.get<std::string>()));
  if (!m.hasMatch()) return std::nullopt;
  const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  if (!date.isValid()) return std::nullopt;
  const int hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
  const int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
  const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
  // Milliseconds are all a time here needs; the digits after them are dropped.
  const int millis = m.captured(7).isEmpty() ? 0 : (m.captured(7) + QStringLiteral("00")).left(3).toInt();
  const QTime time(hour, minute, second, millis);
  if (!time.isValid()) return std::nullopt;
  // Without a zone the parts are local time, so a bare "2026-05-03" means local midnight.
  if (m.captured(8).isEmpty()) {
    const QDateTime local(date, time, Qt::LocalTime);
    if (!local.isValid()) return std::nullopt;
    return local;
  }
  int offsetSeconds = 0;
  if (!m.captured(9).isEmpty()) {
    offsetSeconds = m.captured(10).toInt() * 3600 + (m.captured(11).isEmpty() ? 0 : m.captured(11).toInt() * 60);
    if (m.captured(9) == QLatin1String("-")) offsetSeconds = -offsetSeconds;
  }
  // The offset is subtracted to reach UTC: 12:00 at +03:00 becomes 09:00, and 12:00 at -02:30
  // becomes 14:30. "Z" leaves the offset at 0. The result is in UTC, so display code has to
  // convert it.
  return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
}
