#pragma once

#include "platform/async/async.h"

#include <QDate>
#include <QString>
#include <optional>

class QWidget;

// A month calendar in a dialog over the page, for a page that asks for one date and goes on with
// it: the kit's Arabic calendar ("pickerCalendar") between `minimum` and `maximum`, starting at
// `initial` (held inside the range; the calendar's own today when none is given), with a cancel button ("cancelButton")
// and a confirm button
// ("confirmButton"). A double click on a day picks it at once.
struct DatePickSpec {
  QString name = QStringLiteral("datePickerDialog");
  QString title = QStringLiteral("اختيار التاريخ");
  QDate initial{};
  QDate minimum{};
  QDate maximum{};
  QString confirmText = QStringLiteral("موافق");
  QString cancelText = QStringLiteral("إلغاء");
};

// The picked date; none when the dialog was left any other way (cancel, Esc, the page going).
QCoro::Task<std::optional<QDate>> pickDate(QWidget* parent, DatePickSpec spec);
