/*
 * Holds the fixed tables and the pure rules behind the administrator home: which tiles and figure
 * cards exist, who sees a tile, how the grids are shaped at a given width, and which texts are
 * derived. The sections build their cards from managementTiles() and statCards(), and ask
 * tileShown() again whenever a role's home is shown. The account check runs through the rest in
 * one direction: readAccountCheck() flattens the reply, then profileRows() and authRows() turn it
 * into labelled rows. Apart from the two tables, built once on first use, nothing here keeps
 * state.
 */
#include "app/features/admin/presentation/admin_dashboard_parts.h"
#include "app/core/errors/app_error_message.h"

#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/features/admin/data/admin_home_rows.h"
#include "app/features/admin/data/admin_profile_rows.h"
#include "platform/failures/failures.h"

// Defined outside the namespace because the header declares it there; the state logs a failed
// unread count under it.
Q_LOGGING_CATEGORY(lcAdminHome, "talvorix.admin.home")

namespace adminhome {

namespace {
// QColor takes these numbers as 0xAARRGGBB but ignores the alpha byte, so the colours are opaque
// whatever the first two digits say.
const QColor kAdminTileIndigo{0xFF3949AB};
const QColor kAdminTilePink{0xFFC2185B};
const QColor kAdminTileBrown{0xFF6D4C41};
const QColor kAdminTileCyan{0xFF00838F};
}  // namespace

// The order here is the order on screen. A tile's name must be unique, since the management
// section files its cards under it, and its key must match the permission string an assistant
// holds letter for letter.
const QList<ManagementTile>& managementTiles() {
  static const QList<ManagementTile> tiles{
      {QStringLiteral("assistantsTile"), QStringLiteral("المديرون المساعدون"),
       QStringLiteral("إنشاء الحسابات المساعدة وتحديد صلاحياتها وإيقافها"), AppIcon::Key, kAdminTileIndigo, QString(),
       QStringLiteral("/admin/assistants")},
      {QStringLiteral("teachersTile"), QStringLiteral("إدارة المعلمين"),
       QStringLiteral("الحسابات والحالات والمقررات المرتبطة"), AppIcon::Course, PageKit::blue,
       QStringLiteral("manage_teachers"), QStringLiteral("/admin/teachers")},
      {QStringLiteral("studentsTile"), QStringLiteral("إدارة الطلاب"),
       QStringLiteral("عرض بيانات الطلاب ومتابعة حساباتهم"), AppIcon::School, PageKit::teal,
       QStringLiteral("manage_students"), QStringLiteral("/admin/students")},
      {QStringLiteral("coursesTile"), QStringLiteral("إدارة المقررات"),
       QStringLiteral("إضافة المقررات وتعديلها ونشرها وإسنادها للمعلمين"), AppIcon::Book, PageKit::deepPurple,
       QStringLiteral("manage_courses"), QStringLiteral("/admin/courses")},
      {QStringLiteral("supportTile"), QStringLiteral("الدعم الفني"),
       QStringLiteral("محادثات المعلمين ومتابعة المشكلات وإصدار تقارير PDF"), AppIcon::Headset, PageKit::orange,
       kSupportKey, QString()},
      {QStringLiteral("teacherPermissionsTile"), QStringLiteral("صلاحيات المعلمين"),
       QStringLiteral("تحديد صلاحيات الوصول والعمليات لكل معلم"), AppIcon::Lock, kAdminTileIndigo,
       QStringLiteral("teacher_permissions"), QStringLiteral("/admin/teacher-permissions")},
      {QStringLiteral("applicationsTile"), QStringLiteral("طلبات انضمام المعلمين"),
       QStringLiteral("مراجعة طلبات التسجيل واعتماد المعلمين الجدد"), AppIcon::PersonAdd, PageKit::green,
       QStringLiteral("teacher_applications"), QStringLiteral("/admin/applications")},
      {QStringLiteral("usersTile"), QStringLiteral("إدارة المستخدمين"),
       QStringLiteral("بحث موحد في حسابات المعلمين والطلاب وأولياء الأمور"), AppIcon::Person, kAdminTileCyan,
       QStringLiteral("manage_users"), QStringLiteral("/admin/users")},
      {QStringLiteral("subscriptionsTile"), QStringLiteral("اشتراكات المعلمين"),
       QStringLiteral("مراجعة طلبات الاشتراك وإثباتات الدفع وتفعيلها"), AppIcon::Document, kAdminTilePink,
       QStringLiteral("subscriptions"), QStringLiteral("/admin/subscriptions")},
      {QStringLiteral("releasesTile"), QStringLiteral("إصدارات التطبيقات"),
       QStringLiteral("رفع ونشر تحديثات Android وWindows ومراجعة الإصدارات"), AppIcon::Cloud, PageKit::blue,
       QStringLiteral("releases"), QStringLiteral("/admin/releases")},
      {QStringLiteral("storageManagementTile"), QStringLiteral("إدارة بيانات التطبيق والتخزين"),
       QStringLiteral("متابعة استهلاك مساحة المعلمين وتعديل الحصص التخزينية"), AppIcon::Category, kAdminTileBrown,
       QStringLiteral("storage_management"), QStringLiteral("/admin/storage-management")},
      {QStringLiteral("storageFilesTile"), QStringLiteral("استعراض ملفات المستخدمين"),
       QStringLiteral("جرد ملفات التخزين والبحث حسب المخزن ومسار الملف ومعرف المالك"), AppIcon::Folder, PageKit::amber,
       QStringLiteral("storage_files"), QStringLiteral("/admin/storage-files")},
      {QStringLiteral("subscriptionFinanceTile"), QStringLiteral("التقرير المالي لاشتراكات المعلمين"),
       QStringLiteral("عرض الاشتراكات المسجلة وقيمها ومددها والطلبات المعلقة"), AppIcon::Payments, PageKit::green,
       QStringLiteral("subscription_finance"), QStringLiteral("/admin/subscription-finance")},
  };
  // The list lives as long as the program, so callers may keep references to its entries.
  return tiles;
}

// An empty key is tested on its own, so that a tile for the primary administrator alone stays
// hidden from an assistant even if the key set held an empty string.
bool tileShown(const ManagementTile& tile, bool primary, const QSet<QString>& keys) {
  if (primary) return true;
  return !tile.key.isEmpty() && keys.contains(tile.key);
}

// Each key is both the name under which the figure is looked up in the loaded statistics and part
// of the card's object names, so it has to be unique and to match the loaded map. A key absent
// there shows as 0.
const QList<StatCard>& statCards() {
  static const QList<StatCard> cards{
      {QStringLiteral("users"), QStringLiteral("إجمالي المستخدمين"), QStringLiteral("جميع الحسابات"), AppIcon::Person,
       kAdminTileIndigo, QString()},
      {QStringLiteral("teachers"), QStringLiteral("المعلمون"), QStringLiteral("حسابات المعلمين"), AppIcon::School,
       PageKit::blue, QStringLiteral("/admin/teachers")},
      {QStringLiteral("active_teachers"), QStringLiteral("المعلمون الفعالون"), QStringLiteral("حسابات بحالة فعالة"),
       AppIcon::CheckCircle, PageKit::green, QString()},
      {QStringLiteral("students"), QStringLiteral("الطلاب"), QStringLiteral("حسابات الطلاب"), AppIcon::Grade,
       PageKit::teal, QStringLiteral("/admin/students")},
      {QStringLiteral("active_students"), QStringLiteral("الطلاب الفعالون"), QStringLiteral("حسابات بحالة فعالة"),
       AppIcon::Place, kAdminTileCyan, QString()},
      {QStringLiteral("parents"), QStringLiteral("أولياء الأمور"), QStringLiteral("حسابات أولياء الأمور"),
       AppIcon::Family, PageKit::orange, QString()},
      {QStringLiteral("courses"), QStringLiteral("المقررات"), QStringLiteral("إجمالي المقررات المسجلة"), AppIcon::Book,
       PageKit::deepPurple, QString()},
  };
  return cards;
}

// The lower bounds are inclusive and tested from the widest down: 1200 gives four columns, 1199
// three, 800 three, 799 two, 519 one.
int gridColumns(int bodyWidth) {
  if (bodyWidth >= 1200) return 4;
  if (bodyWidth >= 800) return 3;
  if (bodyWidth >= 520) return 2;
  return 1;
}

// The ratio has breakpoints of its own, apart from the column count's. A body 900 wide gets three
// columns at 1.5, one 1100 wide still three but at 1.55, and one 500 wide a single column at 2.0.
GridShape tileShape(int bodyWidth) {
  const double ratio = bodyWidth >= 1000 ? 1.55 : bodyWidth >= 600 ? 1.5 : bodyWidth >= 380 ? 2.0 : 2.2;
  return {gridColumns(bodyWidth), ratio};
}

// Uses the same breakpoints as tileShape() with larger ratios, so both grids change columns at the
// same widths: at 700 both have two, here at 1.75 against 1.5 for the tiles.
GridShape statShape(int bodyWidth) {
  const double ratio = bodyWidth >= 1000 ? 1.85 : bodyWidth >= 600 ? 1.75 : bodyWidth >= 380 ? 2.25 : 2.5;
  return {gridColumns(bodyWidth), ratio};
}

// Changes at 600, the width at which the welcome banner's emblem also appears.
int sideMargin(int bodyWidth) { return bodyWidth >= 600 ? 28 : 16; }

// Zero and negative counts both give the plain name, so a caller can pass the count unchecked.
QString supportTooltip(int unread) {
  if (unread <= 0) return QStringLiteral("الدعم الفني");
  return QStringLiteral("الدعم الفني — ") + QString::number(unread) + QStringLiteral(" رسالة غير مقروءة");
}

// The prefix is looked for anywhere in the text, not just at its start, and whatever stands before
// it stays.
QString cleanError(const std::exception& error) {
  QString text = AppErrorMessage::ownText(error);
  const qsizetype at = text.indexOf(QLatin1String("Exception: "));
  // 11 is the length of "Exception: " with its trailing space; the two must change together.
  // "Exception: no access" becomes "no access".
  if (at >= 0) text.remove(at, 11);
  return text.trimmed();
}

// Keeps an unknown value apart from a false one, so a reply that doesn't say reads differently
// from a plain no.
QString displayBoolean(std::optional<bool> value) {
  if (!value) return QStringLiteral("غير متاح");
  return *value ? QStringLiteral("نعم") : QStringLiteral("لا");
}

// Only the message is trimmed here; the other texts are taken as they come, and presentRows()
// later drops the blank ones.
AccountCheck readAccountCheck(const AccountCheckReplyRow& reply) {
  AccountCheck check;
  check.success = reply.succeeded();
  check.message = reply.message().trimmed();
  check.fullName = reply.profileFullName();
  check.role = reply.profileRole();
  check.status = reply.profileStatus();
  check.found = reply.authFound();
  check.email = reply.authEmail();
  check.error = reply.authError();
  return check;
}

// Trimming decides only whether a row stays; the value itself is kept with its spaces. A value of
// "  " is dropped, " a " is shown as " a ".
QList<InfoRow> presentRows(const QList<QPair<QString, QString>>& rows) {
  QList<InfoRow> out;
  for (const auto& [label, text] : rows) {
    if (text.trimmed().isEmpty()) continue;
    out.append({label, text});
  }
  return out;
}

// May return an empty list when the reply holds no profile texts, so the caller has to cope with a
// group without rows.
QList<InfoRow> profileRows(const AccountCheck& check) {
  return presentRows({{QStringLiteral("الاسم"), check.fullName},
                      {QStringLiteral("الدور"), check.role},
                      {QStringLiteral("الحالة"), check.status}});
}

// Has at least one row in every case, because displayBoolean() gives a text even when the reply
// doesn't say whether the account was found.
QList<InfoRow> authRows(const AccountCheck& check) {
  return presentRows({{QStringLiteral("هل الحساب موجود؟"), displayBoolean(check.found)},
                      {QStringLiteral("البريد الإلكتروني"), check.email},
                      {QStringLiteral("تفاصيل الخطأ"), check.error}});
}

}  // namespace adminhome
