/*
 * Shows one teacher's permission flags as a column of switches and writes them back through the
 * repository. The static entry point reads the row first, creating it if it is absent, and builds
 * the dialog only when a row came back and the page still exists. A fixed table drives both
 * directions: each key picks the stored flag that sets a switch, and the switches' object names
 * give the keys of the map that is saved. Saving splits that map into two repository calls made in
 * order. Work that crosses a suspension holds the page through a QPointer, since the page may be
 * destroyed meanwhile.
 */
#include "app/features/admin/presentation/teacher_permissions_dialog.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/widgets/busy_dialog.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/write_action.h"
#include "app/features/admin/data/admin_permission_keys.h"
#include "app/features/admin/data/admin_profile_rows.h"
#include "app/features/admin/data/admin_teachers_repository.h"
#include "app/features/admin/presentation/admin_teachers_parts.h"
#include "platform/ui/dialogs.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>


namespace {

using P = PageKit;

// One row of the switch table. Entries of the same group must stand next to each other, because
// the constructor compares a group only with the one before it and draws a divider at every
// change.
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
// Must equal the key in the table above. If they differed, the flag would travel with the ordinary
// ones and the separate call would send false.
constexpr const char* kPrivateMessagingKey = "can_use_private_messaging";

// Keys are plain ASCII and go through fromLatin1, while the Arabic titles need fromUtf8 to stay
// readable.
QCheckBox* permissionSwitchRow(QWidget* parent, QVBoxLayout* column, const PermissionSwitch& spec, bool on) {
  QCheckBox* toggle = adminteachers::switchRow(
      parent, column, QString::fromLatin1(spec.key), QString::fromUtf8(spec.title), QString::fromUtf8(spec.subtitle),
      {QStringLiteral("permissionRow"), QStringLiteral("permissionTitle"), QStringLiteral("permissionSubtitle")});
  toggle->setChecked(on);
  return toggle;
}

// The flags first; the private messaging only once they are saved.
QCoro::Task<> writePermissionSwitches(std::shared_ptr<AdminTeachersRepository> repository, QString teacherId,
                                      QMap<QString, bool> values) {
  // The map is this coroutine's own copy, so taking the key out does not touch the caller's. The
  // value has to be read before the removal, otherwise it would fall back to false.
  const QString privateKey = QString::fromLatin1(kPrivateMessagingKey);
  const bool privateMessaging = values.value(privateKey, false);
  values.remove(privateKey);
  // If this call throws, the next one is not reached. If only the next one throws, the flags sent
  // here have already been written, and saving again sends both parts anew.
  co_await repository->updateTeacherPermissions(values, teacherId);
  co_await repository->updateTeacherPrivateMessaging(privateMessaging, teacherId);
}

}  // namespace

TeacherPermissionsDialog::TeacherPermissionsDialog(QWidget* over, std::shared_ptr<AdminTeachersRepository> repository,
                                                   QString teacherId, const QString& teacherName,
                                                   const TeacherPermissionsRow& permissions)
    : FormDialog(over, QStringLiteral("teacherPermissionsDialog"), QStringLiteral("صلاحيات ") + teacherName,
                 QStringLiteral("حفظ الصلاحيات"), AppIcon::Save, false, 560),
      repository_(std::move(repository)),
      teacherId_(std::move(teacherId)) {
  // The switches go into a scrolling column, so all of them stay reachable on a low window.
  const auto [scroll, list, content] = dialogScrollColumn(this, QStringLiteral("permissionsList"), {}, 2);
  // Starting at the first entry's group keeps a divider from appearing above the first switch. The
  // six groups therefore get five dividers.
  int group = 1;
  for (const PermissionSwitch& spec : kPermissionSwitches) {
    if (spec.group != group) {
      list->addWidget(P::divider(this));
      group = spec.group;
    }
    // Only the boolean true turns a switch on: a text "true" or a number does not.
    const bool on = permissions.isOn(QString::fromLatin1(spec.key));
    QCheckBox* toggle = permissionSwitchRow(this, list, spec, on);
    addInput(toggle);
    // Kept so that values() can read the switches back. Their order does not matter there, since
    // the result is a map by key.
    switches_ << toggle;
  }
  // Leaves 220 pixels of the window for the rest of the dialog, up to a limit of 560. A window 700
  // high gives 480, and one 900 high gives 560 rather than 680.
  scroll->setMinimumHeight(std::min(560, over->window()->height() - 220));
  column()->addWidget(scroll, 1);
  connect(this, &FormDialog::saveRequested, this, &TeacherPermissionsDialog::save);
}

// Reads the keys back from the object names, so each switch must keep its permission key as its
// object name. Renaming a switch would save its state under another key.
QMap<QString, bool> TeacherPermissionsDialog::values() const {
  QMap<QString, bool> out;
  for (QCheckBox* toggle : switches_) out.insert(toggle->objectName(), toggle->isChecked());
  return out;
}

// Runs on each save request. It takes a snapshot of the switches, hands the write to runWrite as a
// detached task and returns without waiting for it.
void TeacherPermissionsDialog::save() {
  WriteSpec spec;
  spec.dialog = this;
  spec.busyText = QStringLiteral("جارٍ الحفظ...");
  // A failure may be reported after the page has gone, so the callback holds it weakly and stays
  // silent once it is null.
  QPointer<QWidget> page = parentWidget();
  spec.failureText = toldBy(QStringLiteral("تعذّر حفظ صلاحيات المعلم: "), [page](const QString& text) {
    if (page) adminteachers::showTeacherError(page, text);
  });
  // values() is called here, when the lambda is made, so later changes to the switches do not
  // alter what is sent. The lambda is no coroutine itself: it passes its captures by value to one,
  // whose parameters then live as long as the write does.
  std::function<QCoro::Task<>()> change = [repository = repository_, id = teacherId_, values = values()] {
    return writePermissionSwitches(repository, id, values);
  };
  tx::detach(runWrite(this, std::move(change), std::move(spec)), "save teacher permissions");
}

namespace {

// A teacher without a row gets one with the defaults (through the caller's variant of the
// procedure), then it is read as the backend keeps it.
QCoro::Task<std::optional<Held<TeacherPermissionsRow>>> readOrMakePermissions(std::shared_ptr<AdminTeachersRepository> repository,
                                                                              QString teacherId) {
  // An existing row is returned untouched, and the update below runs only when there is none, so
  // stored permissions are not overwritten by opening the dialog.
  std::optional<Held<TeacherPermissionsRow>> permissions = co_await repository->getTeacherPermissions(teacherId);
  if (permissions) co_return permissions;
  // Left empty on purpose of the call: no flag is named, so this side chooses no values. The
  // second read then fetches what was stored, and may still find nothing.
  QMap<QString, bool> defaults;
  co_await repository->updateTeacherPermissions(defaults, teacherId);
  co_return co_await repository->getTeacherPermissions(teacherId);
}

}  // namespace

QCoro::Task<std::optional<Held<TeacherPermissionsRow>>> TeacherPermissionsDialog::load(
    QWidget* over, std::shared_ptr<AdminTeachersRepository> repository, QString teacherId) {
  QPointer<QWidget> page(over);
  // Two levels of optional tell two outcomes apart. An empty outer one means the read itself did
  // not complete; an empty inner one means it completed but found no row even after the attempt to
  // make one.
  const std::optional<std::optional<Held<TeacherPermissionsRow>>> read =
      co_await adminteachers::readForTeacher(over, readOrMakePermissions(std::move(repository), std::move(teacherId)),
                                             QStringLiteral("تعذّر تحميل صلاحيات المعلم: "));
  if (!read) co_return std::nullopt;
  // Only the second outcome is reported here, as the prefix given to readForTeacher serves the
  // first. Both end in none for the caller.
  if (!*read) adminteachers::showTeacherError(page, QStringLiteral("تعذّر تحميل صلاحيات المعلم."));
  co_return *read;
}

QCoro::Task<bool> TeacherPermissionsDialog::edit(QWidget* over, std::shared_ptr<AdminTeachersRepository> repository,
                                                 Held<AdminProfileRow> teacher) {
  QPointer<QWidget> page(over);
  // Checked before anything is loaded, so neither the read nor the creation of a row runs with an
  // empty id.
  const QString id = teacher.id();
  if (id.isEmpty()) {
    adminteachers::showTeacherError(over, QStringLiteral("معرّف المعلم غير صالح."));
    co_return false;
  }
  // The repository is passed as a copy because the dialog needs it afterwards. It is moved only
  // into the dialog, its last use.
  QCoro::Task<std::optional<Held<TeacherPermissionsRow>>> loading = load(over, repository, id);
  const std::optional<Held<TeacherPermissionsRow>> permissions = co_await std::move(loading);
  // The page may have been destroyed during the load, so the raw pointer is not used again after
  // this point and the dialog takes its parent from the QPointer.
  if (!page || !permissions) co_return false;
  auto* dialog = new TeacherPermissionsDialog(page, std::move(repository), id, teacher.fullName(), *permissions);
  co_return co_await tx::openDialog(QPointer<QDialog>(dialog)) == QDialog::Accepted;
}
