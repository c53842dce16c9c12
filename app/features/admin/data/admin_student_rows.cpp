/*
 * Reads a student's values out of a profile row and turns them into the cells of the
 * administrator's table. The named getters mostly go through valueOf, which hides whether a value
 * sits in the profile itself or in the nested student row. The column list wraps each row it is
 * given in an AdminStudentRow and calls those getters, so cells follow the same lookup.
 */
#include "app/features/admin/data/admin_student_rows.h"

using tx::Json;

// The profile's own value wins whenever it is not null, even when it is an empty text. Otherwise
// the nested `student` is asked, as an object or as the first element of a list. With grade null
// outside and student [{"grade":"5"}] the result is "5"; with an empty list it is "".
QString AdminStudentRow::valueOf(const char* key) const {
  // Each member is looked up once: a search reads five values of each of thousands of rows.
  const Json& own = value(key);
  if (!own.is_null()) return tx::textOf(own);
  const Json& student = value("student");
  if (student.is_null()) return QString();
  if (student.is_array()) return student.empty() ? QString() : tx::textOf(student.front(), key);
  return tx::textOf(student, key);
}

QString AdminStudentRow::id() const { return text("id"); }
QString AdminStudentRow::fullName() const { return valueOf("full_name"); }
QString AdminStudentRow::studentNumber() const { return valueOf("student_number"); }
QString AdminStudentRow::grade() const { return valueOf("grade"); }
QString AdminStudentRow::schoolName() const { return valueOf("school_name"); }
QString AdminStudentRow::phone() const { return valueOf("phone"); }

// Looks at the profile alone, unlike fullName(), so a name found only in the nested row gives
// none.
std::optional<QString> AdminStudentRow::givenName() const {
  if (!holds("full_name")) return std::nullopt;
  return text("full_name");
}

QString AdminStudentRow::status() const { return text("status"); }
QString AdminStudentRow::statusText() const { return statusLabel(status()); }
// Asks through valueOf, so a null status in the profile falls back to the nested row; status()
// does not fall back.
bool AdminStudentRow::isActive() const { return valueOf("status").trimmed().toLower() == QLatin1String("active"); }

QString AdminStudentRow::statusLabel(const QString& status) {
  const QString value = status.trimmed().toLower();
  if (value == QLatin1String("active")) return QStringLiteral("نشط");
  if (value == QLatin1String("pending")) return QStringLiteral("بانتظار التفعيل");
  if (value == QLatin1String("suspended")) return QStringLiteral("موقوف");
  if (value.isEmpty()) return QStringLiteral("غير محددة");
  return value;
}

namespace {

// A value trimmed after its label; nothing when the value is empty.
TableColumn adminStudentColumn(QString key, QString header, double stretch, QString label,
                               QString (AdminStudentRow::*read)() const) {
  // Label and getter are captured by value because the column outlives this call.
  return {.key = std::move(key),
          .header = std::move(header),
          .value =
              [label = std::move(label), read](const RowView& row) {
                const QString text = (AdminStudentRow(row.json()).*read)().trimmed();
                return text.isEmpty() ? QString() : label + text;
              },
          .stretch = stretch};
}

}  // namespace

const ColumnList& adminStudentColumns() {
  // Built on the first call and kept for the rest of the program, so callers may hold on to the
  // returned reference.
  static const ColumnList columns = {
      {.key = QStringLiteral("name"),
       .header = QStringLiteral("الطالب"),
       .value =
           [](const RowView& row) {
             // Written out instead of using adminStudentColumn because a missing name shows a
             // placeholder, not an empty cell.
             const QString text = AdminStudentRow(row.json()).fullName().trimmed();
             return text.isEmpty() ? QStringLiteral("طالب بدون اسم") : text;
           },
       .stretch = 2.2},
      adminStudentColumn(QStringLiteral("number"), QStringLiteral("رقم الطالب"), 1, QStringLiteral("رقم الطالب: "),
                         &AdminStudentRow::studentNumber),
      adminStudentColumn(QStringLiteral("grade"), QStringLiteral("الصف"), 1, QStringLiteral("الصف: "),
                         &AdminStudentRow::grade),
      adminStudentColumn(QStringLiteral("school"), QStringLiteral("المدرسة"), 1.4, QStringLiteral("المدرسة: "),
                         &AdminStudentRow::schoolName),
      adminStudentColumn(QStringLiteral("phone"), QStringLiteral("الهاتف"), 1.1, QStringLiteral("الهاتف: "),
                         &AdminStudentRow::phone),
      {.key = QStringLiteral("status"),
       .header = QStringLiteral("الحالة"),
       .value = [](const RowView& row) { return QStringLiteral("الحالة: ") + AdminStudentRow(row.json()).statusText(); },
       .stretch = 1.1},
  };
  return columns;
}
