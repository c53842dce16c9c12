#pragma once

// Pieces the teachers page and its sheets and dialogs share.

#include "app/core/errors/app_error_message.h"
#include "app/core/widgets/kit_fwd.h"
#include "app/core/widgets/page_load.h"
#include "platform/async/async.h"
#include "app/features/admin/data/admin_profile_rows.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <optional>

enum class AppIcon;

namespace adminteachers {

// What the page reads of a teacher row, each value taken as text as the card shows it.
struct TeacherView {
  QString id;
  // The trimmed name, or "بدون اسم".
  QString displayName;
  QString email;
  QString phone;
  // Trimmed and lower-cased; "teacher" when missing (an empty text stays empty).
  QString role;
  // Only a status of "active" (any case, any surrounding spaces) is active; a missing one is not.
  bool active = false;
  qint64 courseCount = 0;
  qint64 studentCount = 0;
  qint64 quotaBytes = 0;
  qint64 usedBytes = 0;

  static TeacherView of(const AdminProfileRow& teacher);
};

// A whole number read from a text; 0 when empty or unreadable.
qint64 wholeNumberOf(const QString& text);

// "فعال" in green or "موقوف" in red ("teacherStatus").
QLabel* statusChip(QWidget* parent, bool active);
// A neutral chip of an icon and a text.
QFrame* infoChip(QWidget* parent, AppIcon icon, const QString& text, const QString& name);
// A read-only tile of the details sheet: the icon beside the label over the value (named `name`).
QFrame* detailTile(QWidget* parent, AppIcon icon, const QString& label, const QString& value, const QString& name);
// The error dialog of the teachers page and its dialogs ("teacherErrorDialog"); nobody waits for it.
void showTeacherError(QWidget* over, const QString& message);
// What a sheet or dialog of a teacher needs before it opens, read while a busy dialog covers the
// page; a failure is told in the teachers' error dialog after `lead`. None when the read failed or
// the page went meanwhile (then nothing is told).
template <typename T>
QCoro::Task<std::optional<T>> readForTeacher(QWidget* over, QCoro::Task<T> read, QString lead = {}) {
  QPointer<QWidget> page(over);
  return readBeforeDialog(over, std::move(read), QStringLiteral("progressDialog"),
                          [page, lead](const std::exception& e) {
                            if (page) showTeacherError(page, lead + AppErrorMessage::safeMessage(e));
                          });
}
// The object names of a switch row's parts.
struct SwitchRowNames {
  QString row;
  QString title;
  QString subtitle;
};
// A switch row added to `column`: the title over the subtitle, the switch (named `key`) at the end.
QCheckBox* switchRow(QWidget* parent, QVBoxLayout* column, const QString& key, const QString& title,
                     const QString& subtitle, const SwitchRowNames& names);
// The drag handle at the top of a sheet.
QWidget* sheetHandle(QWidget* parent);

struct ActionSpec {
  QString name;
  AppIcon icon;
  QColor color;
  QString title;
  QString subtitle;
  bool chevron = true;
  bool boldTitle = false;
};
// One action of the details sheet: its icon in a circle, the title over the subtitle and the
// chevron to the reading end.
TapCard* actionItem(QWidget* parent, const ActionSpec& spec);

}  // namespace adminteachers
