/*
 * Holds the two permission tables as function-local constants, built on the first call and handed
 * out by reference, and derives two lookups from them: the label of one key and a map of flag
 * defaults. Both lookups read the tables at each call, so an entry added or changed here reaches
 * them without further edits.
 */
#include "admin_permission_keys.h"

namespace AdminPermissionKeys {

const QList<AssistantKey>& assistantKeys() {
  static const QList<AssistantKey> keys = {
      {QStringLiteral("manage_teachers"), QStringLiteral("إدارة المعلمين")},
      {QStringLiteral("manage_students"), QStringLiteral("إدارة الطلاب")},
      {QStringLiteral("manage_courses"), QStringLiteral("إدارة المقررات والتسجيل والشعب")},
      {QStringLiteral("support"), QStringLiteral("الدعم الفني")},
      {QStringLiteral("teacher_permissions"), QStringLiteral("صلاحيات المعلمين")},
      {QStringLiteral("teacher_applications"), QStringLiteral("طلبات انضمام المعلمين")},
      {QStringLiteral("manage_users"), QStringLiteral("إدارة حسابات المستخدمين")},
      {QStringLiteral("subscriptions"), QStringLiteral("اشتراكات المعلمين")},
      {QStringLiteral("releases"), QStringLiteral("إصدارات التطبيقات")},
      {QStringLiteral("storage_management"), QStringLiteral("إدارة حصص التخزين")},
      {QStringLiteral("storage_files"), QStringLiteral("استعراض ملفات المستخدمين وحذفها")},
      {QStringLiteral("subscription_finance"), QStringLiteral("التقرير المالي لاشتراكات المعلمين")},
  };
  return keys;
}

// Compares exactly, case included: "support" finds its label, while "Support" gives an empty text.
QString assistantKeyLabel(const QString& key) {
  for (const AssistantKey& entry : assistantKeys())
    if (entry.key == key) return entry.label;
  return {};
}

// Six flags start true and eight false. The returned reference stays valid until the program ends.
const QList<TeacherFlag>& teacherFlags() {
  static const QList<TeacherFlag> flags = {
      {QStringLiteral("can_manage_courses"), false},
      {QStringLiteral("can_manage_students"), true},
      {QStringLiteral("can_manage_enrollments"), true},
      {QStringLiteral("can_manage_financial"), false},
      {QStringLiteral("can_add_payment"), false},
      {QStringLiteral("can_edit_payment"), false},
      {QStringLiteral("can_delete_payment"), false},
      {QStringLiteral("can_manage_assignments"), true},
      {QStringLiteral("can_manage_exams"), true},
      {QStringLiteral("can_manage_question_bank"), true},
      {QStringLiteral("can_change_student_password"), false},
      {QStringLiteral("can_view_student_details"), true},
      {QStringLiteral("can_manage_course_chat"), false},
      {QStringLiteral("can_manage_notes"), false},
  };
  return flags;
}

// Returns a fresh map that the caller may change without touching the table. QMap sorts by key, so
// walking it starts at can_add_payment, whereas teacherFlags starts at can_manage_courses; take
// the order from the list where it matters.
QMap<QString, bool> teacherFlagDefaults() {
  QMap<QString, bool> defaults;
  for (const TeacherFlag& flag : teacherFlags()) defaults.insert(flag.key, flag.defaultValue);
  return defaults;
}

}  // namespace AdminPermissionKeys
