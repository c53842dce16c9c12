#pragma once

#include "app/core/widgets/page_kit.h"

#include <QColor>
#include <QString>
#include <cmath>

// How the teacher's students page and the dialogs it opens word an enrollment's status and write
// its money, so that a card and the dialogs opened on it read alike.
class RosterValues {
 public:
  // Two decimals, no currency sign.
  static QString money(double value) {
    // -0.001 must not read "-0.00".
    const double rounded = std::round(value * 100) / 100;
    return QString::number(rounded == 0 ? 0.0 : rounded, 'f', 2);
  }
  // The same, kept left to right inside Arabic text, so that -20.00 never reads 20.00-.
  static QString moneyShown(double value) { return QChar(0x2066) + money(value) + QChar(0x2069); }
  static QString statusLabel(const QString& status) {
    if (status == QLatin1String("active")) return QStringLiteral("نشط");
    if (status == QLatin1String("pending")) return QStringLiteral("قيد الانتظار");
    if (status == QLatin1String("cancelled")) return QStringLiteral("ملغى");
    if (status == QLatin1String("expired")) return QStringLiteral("منتهي");
    return status.isEmpty() ? QStringLiteral("-") : status;
  }
  static QColor statusColor(const QString& status) {
    if (status == QLatin1String("active")) return PageKit::green;
    if (status == QLatin1String("pending")) return PageKit::orange;
    if (status == QLatin1String("cancelled")) return PageKit::red;
    if (status == QLatin1String("expired")) return PageKit::grey;
    return QColor(0xFF546E7A);  // blue-grey
  }
  // The shortest decimal text with at least one digit after the point (150 -> "150.0").
  static QString feeFieldText(double fee) {
    QString text = QString::number(fee, 'g', 17);
    // The shortest text that reads back as the same number.
    for (int digits = 1; digits <= 17; ++digits) {
      const QString candidate = QString::number(fee, 'g', digits);
      if (candidate.toDouble() == fee) {
        text = candidate;
        break;
      }
    }
    if (text.contains(QLatin1Char('e'))) text = QString::number(fee, 'f', 1);
    if (!text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
    return text;
  }
};
