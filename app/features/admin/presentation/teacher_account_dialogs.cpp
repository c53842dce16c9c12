/*
 * Builds the forms that add a teacher, edit a teacher's profile and set a new password. Each
 * public method is a coroutine that fills a FormDialog with fields, ties its save request to a
 * submit function and waits until the dialog closes. The submit function checks the texts, shows
 * messages under the fields and, if all pass, starts a write through saveWithinTelling. The field
 * structs are held by shared pointers, so handlers and detached saves can use them after the
 * method has suspended. The widgets in them belong to the dialog, which is why the submit
 * functions test the dialog pointer before they touch a field.
 */
#include "app/features/admin/presentation/teacher_account_dialogs.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/write_action.h"
#include "app/features/admin/data/admin_profile_rows.h"
#include "app/features/admin/data/admin_accounts_repository.h"
#include "app/features/admin/data/admin_teachers_repository.h"
#include "app/features/admin/presentation/admin_teachers_parts.h"
#include "platform/ui/dialogs.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

using P = PageKit;

namespace {

// A labelled field with its icon at the start and its error line under it.
struct CheckedField {
  // A child of the dialog, like the error label: valid only while the dialog lives, and not to be
  // deleted here.
  QLineEdit* edit = nullptr;
  // Hidden while the field has no message; passesCheck is what fills and shows it.
  QLabel* error = nullptr;
};

// Appends label, edit and error line to the column, so the order of the calls is the order on
// screen. The object names derive from one name: "teacherEmailField" also gives
// "teacherEmailFieldLabel" and "teacherEmailFieldError".
CheckedField accountField(FormDialog* dialog, QVBoxLayout* column, const QString& label, const QString& name,
                          AppIcon icon, const QString& hint = {}, bool addAsInput = true) {
  column->addWidget(P::label(dialog, label, name + QStringLiteral("Label"), 13, true));
  auto* edit = new QLineEdit(dialog);
  edit->setObjectName(name);
  edit->setPlaceholderText(hint);
  edit->addAction(appIcon(icon, P::grey, 18), QLineEdit::LeadingPosition);
  column->addWidget(edit);
  // Fields left out here are not among the dialog's inputs; the password form uses that to keep
  // its fields editable during a save.
  if (addAsInput) dialog->addInput(edit);
  QLabel* error = PageKit::label(dialog, {}, name + QStringLiteral("Error"), 12, false, PageKit::red);
  // A hidden label takes no room in the layout, so the form has no gaps until a check fails.
  error->hide();
  column->addWidget(error);
  return {edit, error};
}

// Shows the check's message under its field; true when there is none.
bool passesCheck(const CheckedField& field, const QString& message) {
  // An empty message also wipes the one from an earlier attempt, so a corrected field loses its
  // error at the next submit.
  field.error->setText(message);
  field.error->setVisible(!message.isEmpty());
  return message.isEmpty();
}

// An eye at the end of a hidden field that shows or hides its text.
void addRevealButton(QLineEdit* edit, bool withTips) {
  // The field starts hidden, which has to agree with the open eye set as the first icon.
  edit->setEchoMode(QLineEdit::Password);
  QAction* eye = edit->addAction(appIcon(AppIcon::Eye, P::grey, 18), QLineEdit::TrailingPosition);
  // Built from the field's own name, so the field must be named before this is called;
  // accountField does that.
  eye->setObjectName(edit->objectName() + QStringLiteral("Reveal"));
  if (withTips) eye->setToolTip(QStringLiteral("إظهار كلمة المرور"));
  QObject::connect(eye, &QAction::triggered, edit, [edit, eye, withTips] {
    // The state before the click. The icon and tip below are chosen for the state after it: a
    // hidden text becomes readable, so the crossed eye and the tip for hiding follow.
    const bool hidden = edit->echoMode() == QLineEdit::Password;
    edit->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
    eye->setIcon(appIcon(hidden ? AppIcon::EyeOff : AppIcon::Eye, P::grey, 18));
    if (withTips) eye->setToolTip(hidden ? QStringLiteral("إخفاء كلمة المرور") : QStringLiteral("إظهار كلمة المرور"));
  });
}

// Built on the first call and kept, so the expression is not compiled again for each submit.
const QRegularExpression& teacherEmailPattern() {
  static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
  return pattern;
}

// Returns the message to show, or an empty text when the name passes. The length counts after
// trimming, so " A " has size 1 and is too short. The caller gives the wording for that case,
// since the add and edit forms word it differently.
QString teacherNameCheck(const QString& text, const QString& tooShort) {
  const QString name = text.trimmed();
  if (name.isEmpty()) return QStringLiteral("يرجى إدخال اسم المعلم.");
  if (name.size() < 2) return tooShort;
  return {};
}

// The fields of the add form, shared by its handlers and the save task. Only name, email, password
// and confirm are checked before saving.
struct TeacherAddFields {
  CheckedField name, email, phone, address, city, governorate, specialization, password, confirm;
  QComboBox* quota = nullptr;
};

// Email, password and quota have no place here, so an edit of the profile cannot change them.
struct TeacherEditFields {
  CheckedField name, phone, address, city, governorate, specialization;
};

// Both texts are compared on submit; only the password itself is sent.
struct TeacherPasswordFields {
  CheckedField password, confirm;
};

using TeacherAccountsRepository = std::shared_ptr<AdminTeachersRepository>;

// Declared ahead because submitAddedTeacher, which starts it, comes first.
QCoro::Task<> saveAddedTeacher(QPointer<FormDialog> dialog, std::shared_ptr<TeacherAddFields> fields,
                               TeacherAccountsRepository repository);

// Checks the add form and starts the save only when every check passes. Both the save button and
// Enter in the confirmation field lead here.
void submitAddedTeacher(QPointer<FormDialog> dialog, std::shared_ptr<TeacherAddFields> fields,
                        TeacherAccountsRepository repository) {
  // Stops a second submit during a running save, and one that arrives when the dialog is gone or
  // no longer shown.
  if (!dialog || dialog->isSaving() || !dialog->isVisible()) return;
  const QString email = fields->email.edit->text().trimmed();
  QString emailCheck;
  // The empty case comes first, as the pattern would refuse an empty address too and give the less
  // fitting message.
  if (email.isEmpty()) emailCheck = QStringLiteral("يرجى إدخال البريد الإلكتروني.");
  else if (!teacherEmailPattern().match(email).hasMatch())
    emailCheck = QStringLiteral("يرجى إدخال بريد إلكتروني صحيح.");
  // Not trimmed: spaces at the ends are part of the password and are compared and sent as typed.
  const QString password = fields->password.edit->text();
  const QString confirm = fields->confirm.edit->text();
  QString confirmCheck;
  // An empty confirmation gets its own message before the two texts are compared, even when the
  // password is empty too.
  if (confirm.isEmpty()) confirmCheck = QStringLiteral("يرجى تأكيد كلمة المرور.");
  else if (confirm != password) confirmCheck = QStringLiteral("كلمة المرور غير متطابقة.");
  // Every field shows its own message at once.
  bool valid =
      passesCheck(fields->name, teacherNameCheck(fields->name.edit->text(), QStringLiteral("اسم المعلم قصير جدًا.")));
  // The check stands left of && so that it runs even when valid is already false. The other way
  // round, the first failing field would keep the later ones from showing their messages.
  valid = passesCheck(fields->email, emailCheck) && valid;
  // Counts without the spaces at the ends: "1234567 " has eight characters but trims to seven and
  // is refused, while the text that is sent stays untrimmed.
  valid = passesCheck(fields->password, password.trimmed().size() >= 8
                                            ? QString()
                                            : QStringLiteral("كلمة المرور يجب أن تكون 8 أحرف أو أكثر.")) &&
          valid;
  valid = passesCheck(fields->confirm, confirmCheck) && valid;
  if (!valid) return;
  // Detached because this is a plain function called from a signal; it returns at once and the
  // save goes on by itself.
  tx::detach(saveAddedTeacher(dialog, fields, std::move(repository)), "save teacher");
}

// Expects fields that submitAddedTeacher has just checked and does not check them again. All texts
// are read before the await, so later typing does not change what is written.
QCoro::Task<> saveAddedTeacher(QPointer<FormDialog> dialog, std::shared_ptr<TeacherAddFields> fields,
                               TeacherAccountsRepository repository) {
  const QString name = fields->name.edit->text().trimmed();
  const QString email = fields->email.edit->text().trimmed();
  const QString password = fields->password.edit->text();
  const QString phone = fields->phone.edit->text().trimmed();
  const QString address = fields->address.edit->text().trimmed();
  const QString city = fields->city.edit->text().trimmed();
  const QString governorate = fields->governorate.edit->text().trimmed();
  const QString specialization = fields->specialization.edit->text().trimmed();
  // The bytes stored with the selected item, for example 52428800 for the entry chosen at the
  // start.
  const qint64 quota = fields->quota->currentData().toLongLong();
  // Captures copies, so the write depends on no widget. It is a function and not a started task:
  // createTeacher runs only when write is called.
  const auto write = [repository, name, email, password, phone, address, city, governorate, specialization, quota] {
    return discardResult(
        repository->createTeacher(name, email, password, phone, address, city, governorate, specialization, quota));
  };
  // Awaited here, which keeps write and its copies alive in this coroutine until the save has
  // ended.
  co_await saveWithinTelling(dialog, write, QStringLiteral("جارٍ الإنشاء..."), ownFailureText);
}

// Checks the edited profile and starts its save. Only the name is required; the other fields may
// be empty and are then sent as empty texts.
void submitEditedTeacher(QPointer<FormDialog> dialog, std::shared_ptr<TeacherEditFields> fields, QString id,
                         TeacherAccountsRepository repository) {
  if (!dialog || dialog->isSaving()) return;
  if (!passesCheck(fields->name, teacherNameCheck(fields->name.edit->text(), QStringLiteral("الاسم قصير جدًا."))))
    return;
  // Trimmed again, since teacherNameCheck trims a copy of its own and returns only a message.
  const QString name = fields->name.edit->text().trimmed();
  const QString phone = fields->phone.edit->text().trimmed();
  const QString address = fields->address.edit->text().trimmed();
  const QString city = fields->city.edit->text().trimmed();
  const QString governorate = fields->governorate.edit->text().trimmed();
  const QString specialization = fields->specialization.edit->text().trimmed();
  // The id comes from the row the dialog was opened for and the rest from the fields, all copied
  // before the save starts.
  const auto write = [repository, id, name, phone, address, city, governorate, specialization] {
    return discardResult(repository->updateTeacherProfile(id, name, phone, address, city, governorate, specialization));
  };
  tx::detach(saveWithinTelling(dialog, write, QStringLiteral("جارٍ الحفظ..."), ownFailureText), "save teacher profile");
}

// Checks the new password and its confirmation, then starts the change for the account with this
// id.
void submitTeacherPassword(QPointer<FormDialog> dialog, std::shared_ptr<TeacherPasswordFields> fields, QString id,
                           std::shared_ptr<AdminAccountsRepository> accounts) {
  if (!dialog || dialog->isSaving()) return;
  const QString password = fields->password.edit->text();
  // Counts the text as typed, spaces included; at least eight characters are needed.
  bool valid =
      passesCheck(fields->password, password.size() >= 8 ? QString() : QStringLiteral("أدخل 8 أحرف على الأقل."));
  // An empty confirmation counts as a mismatch once a password is typed. With both empty this
  // check passes, but the length check above has already failed. The call stands before && so both
  // messages can show at once.
  valid = passesCheck(fields->confirm, fields->confirm.edit->text() == password
                                           ? QString()
                                           : QStringLiteral("كلمتا المرور غير متطابقتين.")) &&
          valid;
  if (!valid) return;
  // The password goes first and the id second; both are QStrings here, so take care to keep the
  // order.
  const auto write = [accounts, password, id] { return accounts->changeUserPassword(password, id); };
  tx::detach(saveWithinTelling(dialog, write, QString(), ownFailureText), "save teacher password");
}

}  // namespace

// ---- add ------------------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> TeacherAccountDialogs::addTeacher(QWidget* over,
                                                                      TeacherAccountsRepository repository) {
  auto* dialog = new FormDialog(over, QStringLiteral("addTeacherDialog"), QStringLiteral("إضافة معلم جديد"),
                                QStringLiteral("إنشاء المعلم"), AppIcon::PersonAdd, false, 500);
  // Nine fields are taller than a small window: the form scrolls, its buttons stay in sight.
  const auto [scroll, form, content] = dialogScrollColumn(dialog, QStringLiteral("addTeacherForm"), {4, 0, 12, 0}, 6);
  // Keeps the form between 300 and 620 high: a window of 600 gives 380, one of 1000 gives 620, one
  // of 450 gives 300 and not 230.
  scroll->setMinimumHeight(std::min(620, std::max(300, over->window()->height() - 220)));
  dialog->column()->addWidget(scroll, 1);
  // Shared because the handlers below and the save task each keep a copy; a plain local could not
  // be captured that way.
  auto fields = std::make_shared<TeacherAddFields>();
  fields->name = accountField(dialog, form, QStringLiteral("اسم المعلم"), QStringLiteral("teacherNameField"),
                              AppIcon::Person, QStringLiteral("أدخل الاسم الكامل"));
  fields->email = accountField(dialog, form, QStringLiteral("البريد الإلكتروني"), QStringLiteral("teacherEmailField"),
                               AppIcon::Mail, QStringLiteral("teacher@example.com"));
  // An email address is written left to right, also among Arabic fields. The direction moves the
  // leading icon to the left side as well.
  fields->email.edit->setLayoutDirection(Qt::LeftToRight);
  fields->phone = accountField(dialog, form, QStringLiteral("رقم الهاتف"), QStringLiteral("teacherPhoneField"),
                               AppIcon::Phone, QStringLiteral("اختياري"));
  fields->address = accountField(dialog, form, QStringLiteral("العنوان"), QStringLiteral("teacherAddressField"),
                                 AppIcon::Place, QStringLiteral("اختياري"));
  fields->city = accountField(dialog, form, QStringLiteral("المدينة"), QStringLiteral("teacherCityField"),
                              AppIcon::Globe, QStringLiteral("اختياري"));
  fields->governorate =
      accountField(dialog, form, QStringLiteral("المحافظة"), QStringLiteral("teacherGovernorateField"),
                   AppIcon::Explore, QStringLiteral("اختياري"));
  fields->specialization =
      accountField(dialog, form, QStringLiteral("التخصص"), QStringLiteral("teacherSpecializationField"),
                   AppIcon::School, QStringLiteral("مثال: رياضيات، لغة عربية، علوم"));
  form->addWidget(
      P::label(dialog, QStringLiteral("السعة التخزينية للمعلم"), QStringLiteral("teacherQuotaLabel"), 13, true));
  fields->quota = new QComboBox(dialog);
  fields->quota->setObjectName(QStringLiteral("teacherQuotaField"));
  // Sizes in powers of 1024: 20 * 1024 * 1024 is 20971520, and the last entry is 1024 * 1024 *
  // 1024, or 1073741824.
  const QList<QPair<QString, qint64>> quotas = {{QStringLiteral("20 ميجابايت"), 20971520},
                                                {QStringLiteral("50 ميجابايت"), 52428800},
                                                {QStringLiteral("100 ميجابايت"), 104857600},
                                                {QStringLiteral("500 ميجابايت"), 524288000},
                                                {QStringLiteral("1 جيجابايت"), 1073741824}};
  for (const auto& [label, bytes] : quotas) fields->quota->addItem(appIcon(AppIcon::Folder, P::grey, 16), label, bytes);
  // Selects the second entry, 52428800 bytes. This is a position and not a value, so reordering
  // the list changes the quota a new teacher starts with.
  fields->quota->setCurrentIndex(1);
  form->addWidget(fields->quota);
  // The combo box is not made by accountField, so it has to be added to the dialog's inputs by
  // hand.
  dialog->addInput(fields->quota);
  fields->password = accountField(dialog, form, QStringLiteral("كلمة المرور"), QStringLiteral("teacherPasswordField"),
                                  AppIcon::Lock, QStringLiteral("8 أحرف على الأقل"));
  addRevealButton(fields->password.edit, true);
  fields->confirm = accountField(dialog, form, QStringLiteral("تأكيد كلمة المرور"),
                                 QStringLiteral("teacherConfirmField"), AppIcon::LockReset);
  addRevealButton(fields->confirm.edit, true);
  form->addWidget(P::notice(
      dialog, QStringLiteral("سيتم إنشاء حساب دخول للمعلم وتعيين دوره كـ \"معلم\" وحالته كـ \"فعال\" تلقائيًا."),
      P::blue, QStringLiteral("addTeacherNote"), AppIcon::Info));
  // Each field moves on to the next; the confirmation submits.
  const QList<QLineEdit*> order = {fields->name.edit,           fields->email.edit,   fields->phone.edit,
                                   fields->address.edit,        fields->city.edit,    fields->governorate.edit,
                                   fields->specialization.edit, fields->password.edit};
  // Links each field to the one after it; eight fields give seven links, and the last has no next
  // one here. The target is also the context object, so a link ends when its target is destroyed.
  for (qsizetype i = 0; i + 1 < order.size(); ++i)
    QObject::connect(order[i], &QLineEdit::returnPressed, order[i + 1], [next = order[i + 1]] { next->setFocus(); });
  // The loop has already linked this field to the password. Qt runs slots in the order they were
  // connected, so this later one has the last word and the focus ends on the quota box. Connected
  // before the loop, it would lose to the password.
  QObject::connect(fields->specialization.edit, &QLineEdit::returnPressed, fields->quota,
                   [fields] { fields->quota->setFocus(); });
  // The password is the last of the list above, so its step to the confirmation is added here.
  QObject::connect(fields->password.edit, &QLineEdit::returnPressed, fields->confirm.edit,
                   [fields] { fields->confirm.edit->setFocus(); });
  // A guarded pointer for the handlers and the detached save, which may still run when the dialog
  // is gone.
  QPointer<FormDialog> keep(dialog);
  QObject::connect(dialog, &FormDialog::saveRequested, dialog,
                   [keep, fields, repository] { submitAddedTeacher(keep, fields, repository); });
  // The last field submits by Enter, with the same checks as the save button.
  QObject::connect(fields->confirm.edit, &QLineEdit::returnPressed, dialog,
                   [keep, fields, repository] { submitAddedTeacher(keep, fields, repository); });
  fields->name.edit->setFocus();
  if (co_await tx::openDialog(dialog) != QDialog::Accepted) co_return std::nullopt;
  co_return fields->name.edit->text().trimmed();
}

// ---- edit -----------------------------------------------------------------------------------------

QCoro::Task<bool> TeacherAccountDialogs::editTeacher(QWidget* over, TeacherAccountsRepository repository,
                                                     Held<AdminProfileRow> row) {
  const QString id = row.id();
  // Without an id there is no account to write to, so the form is not opened at all.
  if (id.isEmpty()) {
    adminteachers::showTeacherError(over, QStringLiteral("تعذر تحديد حساب المعلم."));
    co_return false;
  }
  auto* dialog = new FormDialog(over, QStringLiteral("editTeacherDialog"), QStringLiteral("تعديل بيانات المعلم"),
                                QStringLiteral("حفظ التعديلات"), AppIcon::Save, false, 480);
  dialog->column()->setSpacing(6);
  auto fields = std::make_shared<TeacherEditFields>();
  // Makes a field and puts the stored value in it. It captures by reference, which holds only
  // because it is used before the coroutine first suspends; do not hand it to a signal.
  const auto filled = [&](const QString& label, const QString& name, AppIcon icon, const QString& value) {
    CheckedField field = accountField(dialog, dialog->column(), label, name, icon);
    field.edit->setText(value);
    return field;
  };
  fields->name = filled(QStringLiteral("الاسم الكامل"), QStringLiteral("editNameField"), AppIcon::Person, row.fullName());
  fields->phone = filled(QStringLiteral("رقم الهاتف"), QStringLiteral("editPhoneField"), AppIcon::Phone, row.phone());
  fields->address = filled(QStringLiteral("العنوان"), QStringLiteral("editAddressField"), AppIcon::Place, row.address());
  fields->city = filled(QStringLiteral("المدينة"), QStringLiteral("editCityField"), AppIcon::Globe, row.city());
  fields->governorate =
      filled(QStringLiteral("المحافظة"), QStringLiteral("editGovernorateField"), AppIcon::Explore, row.governorate());
  fields->specialization = filled(QStringLiteral("التخصص"), QStringLiteral("editSpecializationField"), AppIcon::School,
                                  row.specialization());
  const QList<QLineEdit*> order = {fields->name.edit, fields->phone.edit,       fields->address.edit,
                                   fields->city.edit, fields->governorate.edit, fields->specialization.edit};
  // Six fields give five links, so Enter in the specialization field has no handler from this
  // loop.
  for (qsizetype i = 0; i + 1 < order.size(); ++i)
    QObject::connect(order[i], &QLineEdit::returnPressed, order[i + 1], [next = order[i + 1]] { next->setFocus(); });
  // Saving the teacher as stored writes nothing and does not say it saved.
  dialog->saveOnlyChanges();
  QPointer<FormDialog> keep(dialog);
  // The id is captured as a copy, so the save goes to the teacher the form was opened for.
  QObject::connect(dialog, &FormDialog::saveRequested, dialog,
                   [keep, fields, id, repository] { submitEditedTeacher(keep, fields, id, repository); });
  // True only when the dialog was accepted; closing it otherwise gives false, and the caller
  // learns nothing of the edited values.
  co_return co_await tx::openDialog(dialog) == QDialog::Accepted;
}

// ---- password -------------------------------------------------------------------------------------

QCoro::Task<bool> TeacherAccountDialogs::changePassword(QWidget* over,
                                                        std::shared_ptr<AdminAccountsRepository> accounts,
                                                        Held<AdminProfileRow> row) {
  const QString id = row.id();
  // Tested before the dialog is built, so a row without an id ends in an error message and no
  // password can be typed for it.
  if (id.isEmpty()) {
    adminteachers::showTeacherError(over, QStringLiteral("تعذر تحديد حساب المعلم."));
    co_return false;
  }
  const QString shownName = row.fullNameOr(QStringLiteral("المعلم"));
  auto* dialog = new FormDialog(over, QStringLiteral("teacherPasswordDialog"), QStringLiteral("تغيير كلمة المرور"),
                                QStringLiteral("حفظ كلمة المرور"), AppIcon::Key, false, 440);
  dialog->column()->addWidget(
      P::label(dialog, QStringLiteral("المعلم: ") + shownName, QStringLiteral("passwordTeacherName")));
  dialog->column()->addSpacing(8);
  auto fields = std::make_shared<TeacherPasswordFields>();
  // The fields stay editable while the password is saved: only the buttons wait.
  fields->password = accountField(dialog, dialog->column(), QStringLiteral("كلمة المرور الجديدة"),
                                  QStringLiteral("newPasswordField"), AppIcon::Lock, {}, false);
  // Without tips the eye works the same and only its icon tells the state.
  addRevealButton(fields->password.edit, false);
  fields->confirm = accountField(dialog, dialog->column(), QStringLiteral("تأكيد كلمة المرور"),
                                 QStringLiteral("confirmPasswordField"), AppIcon::LockReset, {}, false);
  addRevealButton(fields->confirm.edit, false);
  QLabel* note =
      P::label(dialog, QStringLiteral("سيحتاج المعلم إلى استخدام كلمة المرور الجديدة في تسجيل الدخول التالي."),
               QStringLiteral("passwordNote"), 12, false, P::grey);
  note->setWordWrap(true);
  dialog->column()->addWidget(note);
  QPointer<FormDialog> keep(dialog);
  // The save request is the one way to submit here; unlike in the add form, Enter in the
  // confirmation field is not linked to it.
  QObject::connect(dialog, &FormDialog::saveRequested, dialog,
                   [keep, fields, id, accounts] { submitTeacherPassword(keep, fields, id, accounts); });
  fields->password.edit->setFocus();
  co_return co_await tx::openDialog(dialog) == QDialog::Accepted;
}
