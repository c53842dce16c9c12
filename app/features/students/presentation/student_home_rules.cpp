/*
 * Holds the home's rules that need no state: whether a course counts as new, how a course is
 * shared and how a refused join is worded. isNewCourse reads the announcement time through
 * parseBackendTime and measures it against the time the caller passes in. For sharing,
 * shareMessage makes the text and shareLink packs it into a link to shareHost.
 */
#include "app/features/students/presentation/student_home_rules.h"

#include "app/core/errors/app_error_message.h"

#include <QRegularExpression>

#ifndef TALVORIX_SHARE_HOST
// The default only: a build that defines the macro itself decides the host.
#define TALVORIX_SHARE_HOST "wa.me"
#endif

namespace {

// Dates and times as the backend writes them: a date, optionally a time (with or without seconds
// and a fraction) after "T" or a space, optionally "Z" or an offset. Without a zone the time is
// local.
QDateTime parseBackendTime(const QString& text) {
  // Groups 1 to 3 are the date, 4 to 6 the time, 7 the fraction and 8 the zone. Groups that did
  // not take part read as 0, so a bare date means midnight.
  static const QRegularExpression re(QStringLiteral(
      R"(^\s*(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)?\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?\s*$)"));
  const auto m = re.match(text);
  if (!m.hasMatch()) return {};
  const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  // The pattern checks digits only; 2024-02-30 matches it and is turned away here.
  if (!date.isValid()) return {};
  int ms = 0;
  // Padded, then cut to three digits: "5" becomes "500", so 500 ms, and "123456" becomes 123 ms.
  if (!m.captured(7).isEmpty()) ms = (m.captured(7) + QStringLiteral("00")).left(3).toInt();
  const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
  if (!time.isValid()) return {};
  const QString zone = m.captured(8);
  if (zone.isEmpty()) return QDateTime(date, time, Qt::LocalTime);
  if (zone.compare(QLatin1String("z"), Qt::CaseInsensitive) == 0) return QDateTime(date, time, Qt::UTC);
  // Without the colon the positions are fixed: "+05:30" becomes "+0530", 5 hours and 30 minutes,
  // 19800 seconds. "-03" has no minutes and gives -10800.
  const QString digits = QString(zone).remove(QLatin1Char(':'));
  const int hours = digits.mid(1, 2).toInt();
  const int minutes = digits.size() >= 5 ? digits.mid(3, 2).toInt() : 0;
  const int offset = (hours * 3600 + minutes * 60) * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
  return QDateTime(date, time, Qt::OffsetFromUTC, offset);
}

}  // namespace

namespace studenthome {

bool isNewCourse(const CourseRow& course, const QDateTime& nowUtc) {
  if (!course.hasAnnouncementSentAt()) return false;
  const QDateTime at = parseBackendTime(course.announcementSentAt());
  if (!at.isValid()) return false;
  const qint64 elapsed = at.toLocalTime().msecsTo(nowUtc.toLocalTime());
  // An announcement dated in the future is not new.
  if (elapsed < 0) return false;
  // Whole days, rounded down: 6 days and 23 hours give 6, still new, while exactly 7 days give 7
  // and no longer count.
  return elapsed / (24LL * 3600 * 1000) < 7;
}

QString shareHost() { return QStringLiteral(TALVORIX_SHARE_HOST); }

// Teacher, grade and join code get a line only when not blank; the course name always has one,
// with a general wording if there is no title.
QString shareMessage(const CourseRow& course) {
  const QString lf = QStringLiteral("\n");
  const QString teacher = course.teacherName().trimmed();
  const QString grade = course.grade().trimmed();
  const QString code = course.joinCode().trimmed();
  QString text = QStringLiteral("📚 أنصحك بالاطلاع على هذا المقرر في منصة Talvorix") + lf + lf;
  text += QStringLiteral("اسم المقرر: ") +
          (course.hasTitle() ? course.title().trimmed() : QStringLiteral("مقرر تعليمي")) + lf;
  if (!teacher.isEmpty()) text += QStringLiteral("المعلم: ") + teacher + lf;
  if (!grade.isEmpty()) text += QStringLiteral("الصف: ") + grade + lf;
  if (!code.isEmpty()) text += QStringLiteral("كود الانضمام: ") + code + lf;
  text += lf + QStringLiteral("يمكنك البحث عن المقرر داخل منصة Talvorix.") + lf;
  return text;
}

QUrl shareLink(const QString& message) {
  // As a URI component: letters, digits and - _ . ! ~ * ' ( ) stay, everything else is encoded.
  const QByteArray encoded = QUrl::toPercentEncoding(message, QByteArrayLiteral("!~*'()"));
  // The message is already encoded, so fromEncoded takes it as it is. A line break travels as %0A,
  // and an & in a title can't end the text parameter.
  return QUrl::fromEncoded(
      QByteArrayLiteral("https://") + shareHost().toUtf8() + QByteArrayLiteral("/?text=") + encoded, QUrl::StrictMode);
}

QString cleanEnrollmentError(const std::exception& failure) {
  QString text = AppErrorMessage::ownText(failure);
  const int at = text.indexOf(QLatin1String("Exception: "));
  // 11 is the length of "Exception: ". Only the first one goes, and text before it stays:
  // "Exception: Course is full" becomes "Course is full".
  if (at >= 0) text.remove(at, 11);
  text = text.trimmed();
  return text.isEmpty() ? QStringLiteral("تعذر إرسال طلب الانضمام.") : text;
}

}  // namespace studenthome
