/*
 * Lets an administrator set what one teacher may use, through two dialogs that run as coroutines
 * and give back their outcome when they close. The quota dialog saves nothing: it hands the picked
 * bytes to the caller. The permissions dialog reads the stored flags under a progress dialog,
 * builds one switch for each row of a fixed table, and on save collects the switches into a map
 * for the repository. The table key ties these steps together, as it names the stored field, the
 * check box and the map entry. Widgets may vanish during an await, so they are held in QPointers
 * and tested after it.
 */
#include "app/features/admin/presentation/teacher_access_dialogs.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/features/admin/data/admin_repository.h"
#include "app/features/admin/presentation/admin_teachers_parts.h"
#include "platform/ui/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QPointer>
#include <QVBoxLayout>

using P = PageKit;
using tx::Json;
using tx::textOf;

namespace {

// One row of the permissions dialog. The texts are UTF-8 and decoded with fromUtf8 when the row is
// built; the key is plain Latin text.
struct PermissionSwitch {
  const char* key;
  const char* title;
  const char* subtitle;
  // Rows with the same number must stand next to each other: a divider is drawn wherever the
  // number differs from the row before, as between can_manage_enrollments (1) and
  // can_manage_financial (2).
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
// Must equal the key of the private messaging row in the table. With a different spelling the flag
// would stay among the general ones and the separate call would send false.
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
  // The stretch of 1 gives the texts all the spare width, which keeps the switches lined up at the
  // end of their rows.
  line->addLayout(texts, 1);
  auto* toggle = new QCheckBox(row);
  // The save handler reads this name back as the map key, so it has to stay the exact key of the
  // table.
  toggle->setObjectName(QString::fromLatin1(spec.key));
  toggle->setChecked(on);
  line->addWidget(toggle, 0, Qt::AlignVCenter);
  column->addWidget(row);
  return toggle;
}

// Saves the switches while the dialog shows its saving state; the dialog closes with yes once
// they are saved.
QCoro::Task<> savePermissionSwitches(QPointer<FormDialog> dialog, std::shared_ptr<AdminRepository> repository,
                                     QString teacherId, QMap<QString, bool> values) {
  // Needs a living dialog on entry; the save handler tests that before it starts this task.
  dialog->setSaving(true, QStringLiteral("جارٍ الحفظ..."));
  const QString privateKey = QString::fromLatin1(kPrivateMessagingKey);
  const bool privateMessaging = values.value(privateKey, false);
  // Taken out after its value was read, so the general call gets the other fourteen flags only.
  values.remove(privateKey);
  try {
    // The flags first; the private messaging only once they are saved.
    co_await repository->updateTeacherPermissions(values, teacherId);
    // If this call throws, the flags of the first call are already stored. The dialog stays open
    // with its switches as they are, and another save sends both again.
    co_await repository->updateTeacherPrivateMessaging(privateMessaging, teacherId);
  } catch (const std::exception& e) {
    // The dialog may have been destroyed during the await; then there is nothing left to unlock or
    // to show the error over.
    if (!dialog) co_return;
    dialog->setSaving(false, {});
    adminteachers::showTeacherError(dialog->parentWidget(),
                                    QStringLiteral("تعذّر حفظ صلاحيات المعلم: ") + AppErrorMessage::safeMessage(e));
    // Leaves without accepting, so editPermissions keeps waiting and the administrator can try
    // again or close.
    co_return;
  }
  if (!dialog) co_return;
  dialog->setSaving(false, {});
  // Ends the wait in editPermissions, which then returns true.
  dialog->accept();
}

}  // namespace

// ---- storage quota --------------------------------------------------------------------------------

QCoro::Task<std::optional<qint64>> TeacherAccessDialogs::chooseQuota(QWidget* over, QList<QPair<QString, qint64>> choices,
                                                                    qint64 currentBytes) {
  auto* dialog = new FormDialog(over, QStringLiteral("storageQuotaDialog"), QStringLiteral("تعديل السعة التخزينية"),
                                QStringLiteral("حفظ"), AppIcon::Save, true, 420);
  dialog->column()->addWidget(P::label(dialog, QStringLiteral("السعة الجديدة"), QStringLiteral("quotaLabel"), 13, true));
  auto* choice = new QComboBox(dialog);
  choice->setObjectName(QStringLiteral("quotaField"));
  // The bytes travel as the item's data, so the label can be worded freely without touching the
  // value.
  for (const auto& [label, bytes] : choices) choice->addItem(label, bytes);
  // findData gives -1 when the current quota is not among the choices, and the box then shows no
  // selection. With choices of 20971520 and 52428800 and a current quota of 30000000, nothing is
  // selected.
  choice->setCurrentIndex(choice->findData(currentBytes));
  dialog->column()->addWidget(choice);
  dialog->addInput(choice);
  // Sent even when unchanged.
  auto chosen = std::make_shared<qint64>(currentBytes);
  QObject::connect(dialog, &FormDialog::saveRequested, dialog, [dialog, choice, chosen] {
    // Without a selection the current bytes stay in place, so in the example above saving returns
    // 30000000. The result sits in a shared pointer, so the coroutine need not read the combo box
    // after the dialog has closed.
    if (choice->currentIndex() >= 0) *chosen = choice->currentData().toLongLong();
    dialog->accept();
  });
  const int answer = co_await tx::openDialog(dialog);
  if (answer != QDialog::Accepted) co_return std::nullopt;
  co_return *chosen;
}

// ---- permissions ----------------------------------------------------------------------------------

QCoro::Task<bool> TeacherAccessDialogs::editPermissions(QWidget* over, std::shared_ptr<AdminRepository> repository,
                                                         Json teacher) {
  // The page can be closed while the backend answers; this pointer turns null then, which the raw
  // one would not.
  QPointer<QWidget> page(over);
  const QString id = textOf(teacher, "id");
  if (id.isEmpty()) {
    adminteachers::showTeacherError(over, QStringLiteral("معرّف المعلم غير صالح."));
    co_return false;
  }
  QPointer<ProgressDialog> progress = ProgressDialog::showOver(over);
  std::optional<Json> permissions;
  try {
    // An empty optional means the teacher has no row yet, which is different from a failed call:
    // that one throws.
    permissions = co_await repository->getTeacherPermissions(id);
    if (!permissions) {
      // A teacher without a row gets one with the defaults, then it is read as the backend keeps it.
      QMap<QString, bool> defaults;
      co_await repository->updateTeacherPermissions(defaults, id);
      permissions = co_await repository->getTeacherPermissions(id);
    }
  } catch (const std::exception& e) {
    // Tested before anything is shown, since the error dialog needs the page to open over.
    if (!page) co_return false;
    if (progress) progress->finish();
    adminteachers::showTeacherError(page, QStringLiteral("تعذّر تحميل صلاحيات المعلم: ") + AppErrorMessage::safeMessage(e));
    co_return false;
  }
  if (!page) co_return false;
  // The progress dialog goes first, so it does not lie over the error or the switches that follow.
  if (progress) progress->finish();
  // Reached when the second read, after the row was made, still found none.
  if (!permissions) {
    adminteachers::showTeacherError(page, QStringLiteral("تعذّر تحميل صلاحيات المعلم."));
    co_return false;
  }

  auto* dialog = new FormDialog(page, QStringLiteral("teacherPermissionsDialog"),
                                QStringLiteral("صلاحيات ") + textOf(teacher, "full_name"), QStringLiteral("حفظ الصلاحيات"),
                                AppIcon::Save, false, 560);
  // scrollList sets this to the layout inside the scroll area; the rows go there and not into the
  // dialog's own column.
  QVBoxLayout* column = nullptr;
  QScrollArea* scroll = P::scrollList(dialog, QStringLiteral("permissionsList"), column);
  P::makeTransparent(scroll);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  QList<QCheckBox*> switches;
  // Starts at the group of the first row, so no divider stands above it. The six groups give five
  // dividers.
  int group = 1;
  for (const PermissionSwitch& spec : kPermissionSwitches) {
    if (spec.group != group) {
      column->addWidget(P::divider(dialog));
      group = spec.group;
    }
    // Only the boolean true turns a switch on: a text "true" or a number does not.
    const bool on = tx::field(*permissions, spec.key) == Json(true);
    QCheckBox* toggle = permissionSwitchRow(dialog, column, spec, on);
    dialog->addInput(toggle);
    switches << toggle;
  }
  // Follows the window up to a limit: a window 700 high gives 480, one 900 high gives 560 and not
  // 680.
  scroll->setMinimumHeight(std::min(560, page->window()->height() - 220));
  dialog->column()->addWidget(scroll, 1);
  QPointer<FormDialog> keep(dialog);
  QObject::connect(dialog, &FormDialog::saveRequested, dialog, [keep, switches, repository, id] {
    // A further save request while one is running is dropped, so two saves of the same switches
    // never overlap.
    if (!keep || keep->isSaving()) return;
    QMap<QString, bool> values;
    // The check boxes belong to the dialog, so they may be read only after the test above has
    // found it alive.
    for (QCheckBox* toggle : switches) values.insert(toggle->objectName(), toggle->isChecked());
    // The task takes its arguments by value, because it runs on after this handler has returned.
    tx::detach(savePermissionSwitches(keep, repository, id, values), "save teacher permissions");
  });
  // Closing the dialog in another way than through a finished save gives false.
  co_return co_await tx::openDialog(dialog) == QDialog::Accepted;
}
