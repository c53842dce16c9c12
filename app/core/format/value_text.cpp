#include "value_text.h"

#include <cmath>

using tx::Json;

namespace ValueText {

std::optional<double> finiteDecimalOf(const Json& value) {
  std::optional<double> v;
  if (value.is_number())
    v = value.get<double>();
  else if (!value.is_null())
    v = tx::parseDecimal(tx::textOf(value));
  if (!v || !std::isfinite(*v)) return std::nullopt;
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
    if (value == 0) return QStringLiteral("0");
    return QString::number(value, 'f', 0);
  }
  return QString::number(value, 'f', 2);
}

QString percentText(double score, double maximum) {
  double percent = maximum > 0 ? score / maximum * 100 : 0;
  if (!std::isfinite(percent)) percent = 0;
  return QString::number(percent, 'f', 1) + QLatin1Char('%');
}

QString durationText(const Json& minutes) {
  const auto m = wholeNumberOf(minutes);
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
  if (!value.is_string()) return std::nullopt;
  const QString text = tx::textOf(value).trimmed();
  if (text.isEmpty()) return std::nullopt;
  QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!at.isValid()) at = QDateTime::fromString(QString(text).replace(QLatin1Char(' '), QLatin1Char('T')), Qt::ISODateWithMs);
  if (!at.isValid()) return std::nullopt;
  return at;
}

QString dateTimeText(const Json& value) {
  const auto at = instantOf(value);
  if (!at) return QStringLiteral("غير محدد");
  const QDateTime local = at->toLocalTime();
  const auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
  return QString::number(local.date().year()) + QLatin1Char('/') + two(local.date().month()) + QLatin1Char('/') +
         two(local.date().day()) + QStringLiteral(" - ") + two(local.time().hour()) + QLatin1Char(':') +
         two(local.time().minute());
}

}  // namespace ValueText
