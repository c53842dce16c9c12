// The teachers page's dialogs of what a teacher may use: the storage quota and the permissions.

#include "app/core/errors/app_error_message.h"
#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/write_action.h"
#include "app/features/admin/data/admin_repository.h"
#include "app/features/admin/presentation/admin_teachers_page.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/snack_bar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

using P = PageKit;
using tx::Json;
using tx::textOf;

namespace {

struct PermissionSwitch {
  const char* key;
  const char* title;
  const char* subtitle;
  int group;
};

// The fifteen switches in the order shown; the last is saved by a call of its own.
const PermissionSwitch kPermissionSwitches[] = {
    {"can_manage_courses", "إدارة المقررات", "إنشاء وتعديل وإدارة المقررات", 1},
    {"can_manage_students", "إدارة الطلاب", "عرض وإدارة الطلاب", 1},
    {"can_manage_enrollments", "إدارة طلبات الانضمام", "قبول ورفض طلبات التسجيل", 1},
    {"can_manage_financial", "إدارة النظام المالي", "الوصول إلى الرسوم والمدفوعات", 2},
    {"can_add_payment", "إضافة دفعات", "إضافة دفعة مالية للطالب", 2},
    {"can_edit_payment", "تعديل الدفعات", "تعديل دفعة مالية موجودة", 2},
    {"can_delete_payment", "حذف الدفعات", "حذف دفعة مالية", 2},
    {"can_manage_assignments", "إدارة الواجبات", "إنشاء وتعديل الواجبات", 3},
    {"can_manage_exams", "إدارة الاختبارات", "إنشاء ونشر وإدارة الاختبارات", 3},
    {"can_manage_question_bank", "بنك الأسئلة", "إدارة أسئلة الاختبارات", 3},
    {"can_change_student_password", "تغيير كلمات مرور الطلاب", "السماح للمعلم بتغيير كلمات مرور طلابه", 4},
    {"can_view_student_details", "عرض تفاصيل الطلاب", "عرض البيانات التفصيلية للطلاب", 4},
    {"can_manage_course_chat", "إدارة محادثات المقررات", "السماح للمعلم بفتح وإغلاق محادثة كل مقرر", 5},
    {"can_manage_notes", "إدارة شاشة الملاحظات والملصقات", "السماح للمعلم بالوصول إلى شاشة ملاحظاتي وملصقاتي", 5},
    {"can_use_private_messaging", "المراسلة الخاصة بين الطالب والمعلم",
     "السماح للمعلم باستخدام المراسلة الخاصة مع طلاب مقرراته", 6},
};
constexpr const char* kPrivateMessagingKey = "can_use_private_messaging";

// A switch row: the title over the subtitle, the switch at the end. The switch is named after its
// key.
QCheckBox* permissionSwitchRow(QWidget* parent, QVBoxLayout* column, const PermissionSwitch& spec, bool on) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("permissionRow"));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 4, 0, 4);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(CardParts::startAligned(P::label(row, QString::fromUtf8(spec.title), QStringLiteral("permissionTitle"), 0, true)));
  QLabel* subtitle = P::label(row, QString::fromUtf8(spec.subtitle), QStringLiteral("permissionSubtitle"), 12, false, P::grey);
  subtitle->setWordWrap(true);
  texts->addWidget(CardParts::startAligned(subtitle));
  line->addLayout(texts, 1);
  auto* toggle = new QCheckBox(row);
  toggle->setObjectName(QString::fromLatin1(spec.key));
  toggle->setChecked(on);
  line->addWidget(toggle, 0, Qt::AlignVCenter);
  column->addWidget(row);
  return toggle;
}

}  // namespace

// ---- storage quota --------------------------------------------------------------------------------

void AdminTeachersPage::showTeacherStorageQuotaDialog(Json row) { tx::detach(runQuota(std::move(row)), "teacher quota"); }

QCoro::Task<> AdminTeachersPage::runQuota(Json row) {
  const QString id = textOf(row, "id");
  if (id.isEmpty()) co_return;
  auto guard = alive_.guard();
  const qint64 current = tx::parseInteger(textOf(row, "storage_quota_bytes")).value_or(defaultQuotaBytes);
  auto* dialog = new FormDialog(this, QStringLiteral("storageQuotaDialog"), QStringLiteral("تعديل السعة التخزينية"),
                                QStringLiteral("حفظ"), AppIcon::Save, true, 420);
  dialog->column()->addWidget(P::label(dialog, QStringLiteral("السعة الجديدة"), QStringLiteral("quotaLabel"), 13, true));
  auto* choice = new QComboBox(dialog);
  choice->setObjectName(QStringLiteral("quotaField"));
  for (qint64 bytes : quotaChoices(current)) choice->addItem(formatStorageBytes(bytes), bytes);
  choice->setCurrentIndex(choice->findData(current));
  dialog->column()->addWidget(choice);
  dialog->addInput(choice);
  // Sent even when unchanged.
  auto chosen = std::make_shared<qint64>(current);
  connect(dialog, &FormDialog::saveRequested, dialog, [dialog, choice, chosen] {
    if (choice->currentIndex() >= 0) *chosen = choice->currentData().toLongLong();
    dialog->accept();
  });
  const int answer = co_await tx::openDialog(dialog);
  if (!guard || answer != QDialog::Accepted) co_return;
  co_await saveQuota(id, *chosen);
}

QCoro::Task<> AdminTeachersPage::saveQuota(QString teacherId, qint64 quotaBytes) {
  auto guard = alive_.guard();
  const auto repository = repository_;
  try {
    co_await repository->updateTeacherStorageQuota(teacherId, quotaBytes);
  } catch (const std::exception& e) {
    if (guard) snack(QStringLiteral("تعذر تحديث السعة: ") + AppErrorMessage::safeMessage(e));
    co_return;
  }
  if (!guard) co_return;
  // The word comes once the list shows the new quota.
  QPointer<AdminTeachersPage> self(this);
  loadTeachers(currentSearch());
  load_->afterNext([self] {
    if (self) self->snack(QStringLiteral("تم تحديث السعة التخزينية."));
  });
}

// ---- permissions ----------------------------------------------------------------------------------

void AdminTeachersPage::showTeacherPermissions(Json row) { tx::detach(runPermissions(std::move(row)), "teacher permissions"); }

QCoro::Task<> AdminTeachersPage::runPermissions(Json row) {
  const QString id = textOf(row, "id");
  if (id.isEmpty()) {
    showError(QStringLiteral("معرّف المعلم غير صالح."));
    co_return;
  }
  auto guard = alive_.guard();
  QPointer<ProgressDialog> progress = ProgressDialog::showOver(this);
  const auto repository = repository_;
  std::optional<Json> permissions;
  try {
    permissions = co_await repository->getTeacherPermissions(id);
    if (!permissions) {
      // A teacher without a row gets one with the defaults, then it is read as the backend keeps it.
      QMap<QString, bool> defaults;
      co_await repository->updateTeacherPermissions(defaults, id);
      permissions = co_await repository->getTeacherPermissions(id);
    }
  } catch (const std::exception& e) {
    if (!guard) co_return;
    if (progress) progress->finish();
    showError(QStringLiteral("تعذّر تحميل صلاحيات المعلم: ") + AppErrorMessage::safeMessage(e));
    co_return;
  }
  if (!guard) co_return;
  if (progress) progress->finish();
  if (!permissions) {
    showError(QStringLiteral("تعذّر تحميل صلاحيات المعلم."));
    co_return;
  }
  co_await runPermissionsDialog(row, *permissions);
}

QCoro::Task<> AdminTeachersPage::runPermissionsDialog(Json teacher, Json permissions) {
  auto* dialog = new FormDialog(this, QStringLiteral("teacherPermissionsDialog"),
                                QStringLiteral("صلاحيات ") + textOf(teacher, "full_name"), QStringLiteral("حفظ الصلاحيات"),
                                AppIcon::Save, false, 560);
  QVBoxLayout* column = nullptr;
  QScrollArea* scroll = P::scrollList(dialog, QStringLiteral("permissionsList"), column);
  P::makeTransparent(scroll);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  QList<QCheckBox*> switches;
  int group = 1;
  for (const PermissionSwitch& spec : kPermissionSwitches) {
    if (spec.group != group) {
      column->addWidget(P::divider(dialog));
      group = spec.group;
    }
    // Only the boolean true turns a switch on: a text "true" or a number does not.
    const bool on = tx::field(permissions, spec.key) == Json(true);
    QCheckBox* toggle = permissionSwitchRow(dialog, column, spec, on);
    dialog->addInput(toggle);
    switches << toggle;
  }
  scroll->setMinimumHeight(std::min(560, window()->height() - 220));
  dialog->column()->addWidget(scroll, 1);
  const QString teacherId = textOf(teacher, "id");
  QPointer<FormDialog> keep(dialog);
  connect(dialog, &FormDialog::saveRequested, this, [this, keep, switches, teacherId] {
    if (!keep || keep->isSaving()) return;
    QMap<QString, bool> values;
    for (QCheckBox* toggle : switches) values.insert(toggle->objectName(), toggle->isChecked());
    tx::detach(savePermissions(keep, teacherId, values), "save teacher permissions");
  });
  co_await tx::openDialog(dialog);
}

QCoro::Task<> AdminTeachersPage::savePermissions(QPointer<FormDialog> dialog, QString teacherId, QMap<QString, bool> values) {
  auto guard = alive_.guard();
  const auto repository = repository_;
  dialog->setSaving(true, QStringLiteral("جارٍ الحفظ..."));
  const QString privateKey = QString::fromLatin1(kPrivateMessagingKey);
  const bool privateMessaging = values.value(privateKey, false);
  values.remove(privateKey);
  try {
    // The flags first; the private messaging only once they are saved.
    co_await repository->updateTeacherPermissions(values, teacherId);
    co_await repository->updateTeacherPrivateMessaging(privateMessaging, teacherId);
  } catch (const std::exception& e) {
    if (dialog) dialog->setSaving(false, {});
    if (guard && dialog) showError(QStringLiteral("تعذّر حفظ صلاحيات المعلم: ") + AppErrorMessage::safeMessage(e));
    co_return;
  }
  if (!dialog) co_return;
  dialog->setSaving(false, {});
  if (!guard) co_return;
  dialog->accept();
  snack(QStringLiteral("تم حفظ صلاحيات المعلم بنجاح."));
}
