/*
 * Reads backend values into optional numbers, days and moments, and writes such values as display
 * texts. A reader answers unreadable input with an empty optional, which the text functions turn
 * into a fallback word, an empty string or the text as written. Numbers pass through one
 * finite-decimal or whole-number reading, and most stamps through one ISO reading followed by a
 * change to local time. Microsecond timestamps take a separate path with their own pattern,
 * because QDateTime holds no more than milliseconds.
 */
#include "value_text.h"

#include <QRegularExpression>
#include <cmath>

using tx::Json;

namespace ValueText {

std::optional<double> finiteDecimalOf(const Json& value) {
  std::optional<double> v;
  // A JSON number is taken directly; other values except null go through their text form, so a
  // quoted "7.5" reads like 7.5.
  if (value.is_number()) v = value.get<double>();
  else if (!value.is_null()) v = tx::parseDecimal(tx::textOf(value));
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

std::optional<double> typedNumberOf(const QString& text, TypedFloor floor) {
  const std::optional<double> v = tx::parseDecimal(text.trimmed());
  // The finite check is needed beside the range check: not-a-number is neither below 0 nor equal
  // to 0 and would pass both comparisons.
  if (!v || !std::isfinite(*v) || *v < 0 || (floor == TypedFloor::aboveZero && *v == 0)) return std::nullopt;
  return v;
}

double pointsOf(const Json& points) { return finiteDecimalOf(points).value_or(0.0); }

std::optional<qint64> wholeNumberOf(const Json& value) {
  if (value.is_null()) return std::nullopt;
  return tx::parseInteger(tx::textOf(value));
}

QString scoreText(double value) {
  if (!std::isfinite(value)) value = 0;
  if (value == std::trunc(value)) {
    // Negative zero also compares equal to 0, so it is written without a sign.
    if (value == 0) return QStringLiteral("0");
    return QString::number(value, 'f', 0);
  }
  return QString::number(value, 'f', 2);
}

tx::Json storedNumber(double value) {
  // Beyond 2^53 a double holds no fraction anyway; such a value is written as it is.
  if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 9.0e15) return Json(qint64(value));
  return Json(value);
}

QString percentText(double score, double maximum) {
  double percent = maximum > 0 ? score / maximum * 100 : 0;
  // Catches what the maximum test does not, such as an infinite score. The result is not capped:
  // 12 of 10 gives "120.0%".
  if (!std::isfinite(percent)) percent = 0;
  return QString::number(percent, 'f', 1) + QLatin1Char('%');
}

QString durationText(const Json& minutes) {
  const auto m = wholeNumberOf(minutes);
  // Everything below relies on a positive whole number: 120 divides evenly and gives hours alone,
  // while 90 splits into 1 hour and 30 minutes.
  if (!m || *m <= 0) return QStringLiteral("غير محددة");
  if (*m < 60) return QString::number(*m) + QStringLiteral(" دقيقة");
  if (*m % 60 == 0) return QString::number(*m / 60) + QStringLiteral(" ساعة");
  return QString::number(*m / 60) + QStringLiteral(" ساعة و") + QString::number(*m % 60) + QStringLiteral(" دقيقة");
}

QString attemptsText(const Json& maxAttempts) {
  const auto n = wholeNumberOf(maxAttempts);
  if (!n || *n < 1) return QStringLiteral("غير محددة");
  if (*n == 1) return QStringLiteral("محاولة واحدة");
  return QString::number(*n) + QStringLiteral(" محاولات");
}

std::optional<QDateTime> instantOf(const Json& value) {
  // Only strings are read as moments; a JSON number is not taken for a count since the epoch.
  if (!value.is_string()) return std::nullopt;
  return instantOfText(tx::textOf(value));
}

std::optional<QDateTime> instantOfText(const QString& written) {
  const QString text = written.trimmed();
  if (text.isEmpty()) return std::nullopt;
  QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
  // The second try runs only when the text as written did not parse, so "2026-03-05 09:07:00" can
  // still be read as "2026-03-05T09:07:00".
  if (!at.isValid())
    at = QDateTime::fromString(QString(text).replace(QLatin1Char(' '), QLatin1Char('T')), Qt::ISODateWithMs);
  if (!at.isValid()) return std::nullopt;
  return at;
}

std::optional<qint64> microsOf(const QString& text) {
  // Groups 1 to 3 hold the date, 4 to 6 the time, 7 the fraction, 8 the whole zone, and 9 to 11
  // its sign, hours and minutes. The zone sits inside the optional time part, so a date followed
  // directly by a zone does not match. Changing a group shifts the numbers used below.
  static const QRegularExpression pattern(
      QStringLiteral("^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)"
                     "(?:[ T](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
                     "( ?[zZ]| ?([-+])(\\d\\d)(?::?(\\d\\d))?)?)?$"));
  const QRegularExpressionMatch m = pattern.match(text);
  if (!m.hasMatch()) return std::nullopt;
  const int year = m.captured(1).toInt();
  const int month = m.captured(2).toInt();
  const int day = m.captured(3).toInt();
  // A group that took no part is an empty string and converts to 0, so a date alone means
  // midnight.
  const qint64 hour = m.captured(4).toLongLong();
  const qint64 minute = m.captured(5).toLongLong();
  const qint64 second = m.captured(6).toLongLong();
  qint64 fraction = 0;
  const QString digits = m.captured(7);
  // Builds exactly six digits: "5" becomes 500000, and "1234567" is cut to 123456 without
  // rounding. The latter then splits into 123 ms and 456 microseconds.
  for (int i = 0; i < 6; ++i) fraction = fraction * 10 + (i < digits.size() ? digits[i].digitValue() : 0);
  const qint64 millis = fraction / 1000;
  const qint64 micros = fraction % 1000;

  // Starting at January 1 lets month and day roll over: month 13 becomes January of the next year,
  // and February 30 of 2025 becomes March 2. Building the date directly from such fields would
  // give an invalid one.
  const QDate date = QDate(year, 1, 1).addMonths(month - 1).addDays(day - 1);
  // QDate has no year 0, so that year ends here.
  if (!date.isValid()) return std::nullopt;
  const qint64 timeMs = ((hour * 60 + minute) * 60 + second) * 1000 + millis;
  qint64 epochMs = 0;
  if (m.captured(8).isEmpty()) {
    // In range, the local clock reading decides (a gap or fold of a zone change included).
    if (hour < 24 && minute < 60 && second < 60) {
      epochMs =
          QDateTime(date, QTime(int(hour), int(minute), int(second), int(millis)), Qt::LocalTime).toMSecsSinceEpoch();
    } else {
      // QTime cannot hold fields past their range, so the time is added to local midnight as
      // elapsed milliseconds; hour 25 lands on the following day.
      epochMs = QDateTime(date, QTime(0, 0), Qt::LocalTime).addMSecs(timeMs).toMSecsSinceEpoch();
    }
  } else {
    qint64 offsetMinutes = 0;
    // A "Z" fills group 8 but not the sign group, so its offset stays 0.
    if (!m.captured(9).isEmpty()) {
      offsetMinutes = m.captured(10).toLongLong() * 60 + m.captured(11).toLongLong();
      if (m.captured(9) == QLatin1String("-")) offsetMinutes = -offsetMinutes;
    }
    // The written time is UTC plus the offset, so the offset is taken away: 12:05 at +02:00 is
    // 10:05 UTC.
    epochMs = QDateTime(date, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch() + timeMs - offsetMinutes * 60000;
  }
  // The microseconds are added as a positive rest even before the epoch, which localMicrosText
  // undoes by rounding down.
  return epochMs * 1000 + micros;
}

QString localMicrosText(qint64 microsSinceEpoch) {
  qint64 ms = microsSinceEpoch / 1000;
  qint64 micros = microsSinceEpoch % 1000;
  // Division rounds toward zero, so a moment before the epoch can leave a negative rest. For -1
  // this turns 0 ms and -1 into -1 ms and 999, keeping the printed digits positive.
  if (micros < 0) {
    micros += 1000;
    ms -= 1;
  }
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
  const QDate d = local.date();
  const QTime t = local.time();
  const auto padded = [](qint64 n, int width) { return QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0')); };
  const int absoluteYear = qAbs(d.year());
  const QString year =
      (d.year() < 0 ? QStringLiteral("-") : QString()) +
      (absoluteYear >= 1000 ? QString::number(absoluteYear) : padded(absoluteYear, d.year() < 0 ? 3 : 4));
  QString out = year + QLatin1Char('-') + padded(d.month(), 2) + QLatin1Char('-') + padded(d.day(), 2) +
                QLatin1Char(' ') + padded(t.hour(), 2) + QLatin1Char(':') + padded(t.minute(), 2) + QLatin1Char(':') +
                padded(t.second(), 2) + QLatin1Char('.') + padded(t.msec(), 3);
  if (micros != 0) out += padded(micros, 3);
  return out;
}

std::optional<QDate> dateOf(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const QString text = tx::textOf(value).trimmed();
  if (text.size() < 10) return std::nullopt;
  // The calendar day as written: a date-time keeps the day its writer meant, whatever its zone.
  if (text.size() > 10 && text[10] != QLatin1Char('T') && text[10] != QLatin1Char(' ')) return std::nullopt;
  const QDate day = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
  if (!day.isValid()) return std::nullopt;
  return day;
}

QString stampText(const QDateTime& moment) {
  const QDateTime local = moment.toLocalTime();
  const auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
  return QString::number(local.date().year()) + QLatin1Char('/') + two(local.date().month()) + QLatin1Char('/') +
         two(local.date().day()) + QStringLiteral(" - ") + two(local.time().hour()) + QLatin1Char(':') +
         two(local.time().minute());
}

QString dayFirstStampText(const Json& value, const QString& separator) {
  const auto at = instantOf(value);
  // An unreadable value gives an empty string here, unlike dateTimeText, which shows a word.
  return at ? dayFirstStampText(*at, separator) : QString();
}

QString dayFirstStampText(const QDateTime& moment, const QString& separator) {
  const QDateTime local = moment.toLocalTime();
  const auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
  return two(local.date().day()) + QLatin1Char('/') + two(local.date().month()) + QLatin1Char('/') +
         QString::number(local.date().year()) + separator + two(local.time().hour()) + QLatin1Char(':') +
         two(local.time().minute());
}

QString stampOrAsWritten(const QString& text) {
  const auto at = instantOf(Json(tx::toStd(text)));
  return at ? stampText(*at) : text;
}

QString dateTimeText(const Json& value) {
  const auto at = instantOf(value);
  if (!at) return QStringLiteral("غير محدد");
  return stampText(*at);
}

QString amountText(double value) {
  if (!std::isfinite(value)) return QStringLiteral("0");
  // The bound keeps the conversion to qint64 well inside its range; a larger whole amount is
  // written with two decimals instead.
  if (value == std::floor(value) && std::abs(value) < 9.0e15) return QString::number(qint64(value));
  return QString::number(value, 'f', 2);
}

QString moneyText(double value) {
  if (!std::isfinite(value)) return QStringLiteral("0.00");
  const QString text = QString::number(value, 'f', 2);
  // The sign is checked after rounding, because a value such as -0.004 becomes "-0.00" only when
  // written.
  return text == QLatin1String("-0.00") ? QStringLiteral("0.00") : text;
}

QString shekelText(double value) { return moneyText(value) + QStringLiteral(" ₪"); }

QString monthText(const QDate& month) {
  static const QStringList names = {QStringLiteral("يناير"),  QStringLiteral("فبراير"), QStringLiteral("مارس"),
                                    QStringLiteral("أبريل"),  QStringLiteral("مايو"),   QStringLiteral("يونيو"),
                                    QStringLiteral("يوليو"),  QStringLiteral("أغسطس"),  QStringLiteral("سبتمبر"),
                                    QStringLiteral("أكتوبر"), QStringLiteral("نوفمبر"), QStringLiteral("ديسمبر")};
  // An invalid date reports month 0, which would index the list at -1.
  if (!month.isValid()) return {};
  return names[month.month() - 1] + QLatin1Char(' ') + QString::number(month.year());
}

std::optional<qint64> minorUnitsOf(const tx::Json& value) {
  const std::optional<double> amount = finiteDecimalOf(value);
  if (!amount) return std::nullopt;
  // Rounding also absorbs binary error: 19.99 * 100 comes out just below 1999, and cutting it off
  // would lose a hundredth.
  return qRound64(*amount * 100.0);
}

QString minorUnitsText(qint64 minor) {
  const qint64 whole = qAbs(minor) / 100;
  const qint64 cents = qAbs(minor) % 100;
  // The sign is written separately because the whole part of an amount such as -5 is 0 and cannot
  // carry it.
  return (minor < 0 ? QStringLiteral("-") : QString()) + QString::number(whole) + QLatin1Char('.') +
         QStringLiteral("%1").arg(cents, 2, 10, QLatin1Char('0'));
}

QString gradeText(const QString& grade) {
  const QString trimmed = grade.trimmed();
  if (trimmed.isEmpty()) return {};
  const QString word = QStringLiteral("الصف");
  // The word must stand alone or be followed by a blank; a longer word that merely begins with the
  // same letters still gets the prefix.
  if (trimmed == word || trimmed.startsWith(word + QLatin1Char(' '))) return trimmed;
  return word + QLatin1Char(' ') + trimmed;
}

}  // namespace ValueText
