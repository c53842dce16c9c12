/*
 * Carries out the chat's moderation: deleting messages, saving the switches, freezing students,
 * and appointing or removing moderators. An action checks the session's rights, asks through a
 * dialog or a question, then writes through the session's repository in a detached coroutine.
 * After a write the shared session state is brought in line, by reloading it or by editing the
 * moderator set in place, and its signals are emitted. Dialogs are deleted on close and this
 * object can go during a wait, so the coroutines hold QPointers and test them afterwards.
 */
#include "app/features/course_chat/presentation/course_chat_moderation.h"

#include "app/core/errors/settled.h"
#include "app/core/widgets/action_rows.h"
#include "app/core/widgets/confirm_dialog.h"
#include "app/core/widgets/write_action.h"
#include "app/features/course_chat/presentation/course_chat_dialogs.h"
#include "app/features/course_chat/presentation/course_chat_files.h"
#include "app/features/course_chat/presentation/course_chat_look.h"
#include "app/features/course_chat/presentation/course_chat_session.h"
#include "platform/async/async.h"
#include "platform/failures/failures.h"
#include "platform/ui/dialogs.h"

#include <QTimer>

namespace {
using CourseChatLook::navy;

QString safe(const std::exception& e) { return AppErrorMessage::safeMessage(e); }

// A moderator change of the owner's list: its row stays busy while it runs, and its outcome shows
// in the page's own snack bar look.
WriteSpec moderatorWrite(const QPointer<ChatModeratorsDialog>& dialog, const QString& id, QString failureLead,
                         QString successText) {
  WriteSpec spec;
  // With the dialog gone there is no row to mark, and the write goes ahead without one.
  if (dialog) spec.row = {dialog->list()->rows()->busyKeys(), id};
  spec.failureLead = std::move(failureLead);
  spec.successText = std::move(successText);
  spec.successText.color = navy;
  spec.failureLead.color = navy;
  return spec;
}
}  // namespace

CourseChatModeration::CourseChatModeration(QWidget* page, CourseChatSession& session, CourseChatFiles& files)
    : QObject(page), page_(page), session_(session), files_(files) {}

// ---- a message -------------------------------------------------------------------------------

void CourseChatModeration::deleteMessage(const MessageRow& message) { tx::detach(remove(message.id()), "chat delete"); }

QCoro::Task<> CourseChatModeration::remove(QString id) {
  // Unlike the dialog entry points, which return in silence without the right, this one tells the
  // user why nothing happens. Both checks come before the question is asked.
  if (!session_.rights().isOwner)
    co_return CourseChatLook::tell(page_, QStringLiteral("حذف الرسائل متاح لمالك المقرر فقط."));
  if (id.isEmpty()) co_return CourseChatLook::tell(page_, QStringLiteral("تعذر تحديد الرسالة المطلوب حذفها."));
  ConfirmSpec question;
  question.name = QStringLiteral("deleteMessageDialog");
  question.title = QStringLiteral("حذف الرسالة؟");
  question.text = QStringLiteral("سيتم حذف الرسالة ومرفقاتها. لا يمكن التراجع عن هذه العملية.");
  question.confirmText = QStringLiteral("حذف");
  question.destructive = true;
  // The deletion's own steps word a refusal and a file left behind; anything else is the plain lead.
  auto worded = std::make_shared<QString>();
  WriteSpec spec;
  spec.confirm = std::move(question);
  spec.successText = {QStringLiteral("تم حذف الرسالة ومرفقاتها بنجاح."), navy};
  spec.failureLead.color = navy;
  // This runs after the change has thrown, so it reads what deleteAndForget left in the shared
  // string. An empty string means the failure has no wording of its own, and the plain lead is
  // joined to the exception's message.
  spec.failureText = [worded](const std::exception& e) {
    return worded->isEmpty() ? QStringLiteral("تعذر إتمام الحذف: ") + safe(e) : *worded;
  };
  std::function<QCoro::Task<>()> change = [this, id, worded] { return deleteAndForget(id, worded); };
  co_await runWrite(page_, std::move(change), std::move(spec));
}

// The files go after the procedure: a storage failure leaves a message that is already deleted,
// which leaves the list before the failure is told. Then the list is read again. Only these two
// failures are worded apart, since each says what became of the message.
QCoro::Task<> CourseChatModeration::deleteAndForget(QString id, std::shared_ptr<QString> worded) {
  QPointer<CourseChatModeration> self(this);
  // Taken before the deletion, because the session's entry is removed further down while files_
  // still needs the paths to drop their links.
  const HeldRows<ChatAttachmentRow> attachments = session_.context().attachments.value(id);
  auto repo = session_.repository();
  std::exception_ptr storageFailure;
  try {
    co_await repo->deleteMessage(session_.courseId(), id, attachments);
  } catch (const tx::StorageException& e) {
    *worded =
        QStringLiteral("حُذفت الرسالة، لكن تعذر حذف أحد ملفات التخزين. تحقق من سياسة DELETE في Storage.\n") + safe(e);
    // Kept instead of rethrown here, so that the forgetting below still runs for a message that no
    // longer exists.
    storageFailure = std::current_exception();
  } catch (const tx::PostgrestException& e) {
    *worded =
        QStringLiteral("رفضت قاعدة البيانات العملية.\nالتفاصيل: ") + safe(e) + QStringLiteral("\nالرمز: ") + e.code();
    // The rethrow skips the forgetting below, so a refused message keeps its place in the list,
    // its attachments entry and its cached links.
    if (self) emit session_.changed();
    throw;
  } catch (const std::exception&) {
    // The wording stays empty on this path, which makes the caller fall back on its plain lead. As
    // with a refusal, nothing local is forgotten.
    if (self) emit session_.changed();
    throw;
  }
  if (!self) co_return;
  session_.conversation()->forget(id);
  session_.context().attachments.remove(id);
  files_.forget(attachments);
  // By now the message has left the local state. Throwing makes the write end as a failure with
  // the storage wording, and the reload is skipped.
  if (storageFailure) {
    emit session_.changed();
    std::rethrow_exception(storageFailure);
  }
  // The reload is awaited as part of the change, so the write is not finished until the list has
  // been read again.
  co_await session_.conversation()->reload();
}

// ---- settings --------------------------------------------------------------------------------

void CourseChatModeration::showChatSettings() {
  const CourseChatRights& rights = session_.rights();
  if (!rights.canManageSettings) return;
  QPointer<ChatSettingsDialog> dialog =
      new ChatSettingsDialog(page_, rights.chatEnabled, rights.postingEnabled, rights.attachmentsEnabled);
  // The dialog frees itself once closed, which is why the save handler captures a QPointer and not
  // the bare pointer.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &FormDialog::saveRequested, this,
          [this, dialog] { tx::detach(saveSettings(dialog), "chat settings"); });
  dialog->open();
}

QCoro::Task<> CourseChatModeration::saveSettings(QPointer<ChatSettingsDialog> dialog) {
  QPointer<CourseChatModeration> self(this);
  // A second press of save while the first is running ends here, so one dialog does not send two
  // writes at once.
  if (!dialog || dialog->isSaving()) co_return;
  auto repo = session_.repository();
  const QString course = session_.courseId();
  // The switches are read before the first wait and captured by value, so the write sends what was
  // set when save was pressed and does not depend on the dialog staying open.
  const bool enabled = dialog->enabled(), posting = dialog->posting(), attachments = dialog->attachments();
  // The update takes the size limit along with the switches. The dialog has no field for it, so
  // the current limit is passed back unchanged.
  const qint64 limit = session_.rights().maxAttachmentSizeBytes;
  std::function<QCoro::Task<>()> write = [repo, course, enabled, posting, attachments, limit] {
    return repo->updateSettings(course, enabled, posting, attachments, limit);
  };
  const bool saved = co_await saveWithin(QPointer<FormDialog>(dialog.data()), std::move(write),
                                         QStringLiteral("جارٍ الحفظ..."), QStringLiteral("تعذر تحديث الإعدادات: "));
  if (!saved || !self) co_return;
  // An empty result means the rights were read again; a value is the text of the failure, which is
  // appended to the message below.
  const std::optional<QString> failure = co_await session_.reloadRightsAfterSave();
  if (!self) co_return;
  // The settings are saved either way: a failed reload must not read as a failed save.
  CourseChatLook::tell(page_, failure ? QStringLiteral("تم تحديث إعدادات الدردشة، لكن تعذر تحديث الصفحة: ") + *failure
                                      : QStringLiteral("تم تحديث إعدادات الدردشة."));
}

// ---- members ---------------------------------------------------------------------------------

void CourseChatModeration::showManageMembers() {
  if (!session_.rights().canManageMembers) return;
  tx::detach(manageMembers(), "chat members");
}

QCoro::Task<> CourseChatModeration::manageMembers() {
  QPointer<CourseChatModeration> self(this);
  auto repo = session_.repository();
  // The members are read before any dialog is made, so a failed read shows only a snack bar.
  const Settled<CourseChatMembers> members =
      co_await settle(repo->members(session_.courseId(), session_.rights().teacherId));
  if (!self || !page_) co_return;
  if (!members.ok())
    co_return CourseChatLook::tell(page_, QStringLiteral("تعذرت قراءة أعضاء المقرر: ") + members.failure);
  // Keeps a single members dialog: if two reads overlap, the one that ends second closes the
  // dialog the first one opened. The same step serves the reopening after a freeze.
  if (membersDialog_) membersDialog_->close();
  auto* dialog = new ChatMembersDialog(page_, *members.value);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &ChatMembersDialog::freezeRequested, this,
          [this](const QString& id, const QString& name, bool frozen) {
            tx::detach(freeze(id, name, frozen), "chat freeze");
          });
  membersDialog_ = dialog;
  dialog->open();
}

QCoro::Task<> CourseChatModeration::freeze(QString studentId, QString name, bool frozen) {
  QPointer<CourseChatModeration> self(this);
  auto repo = session_.repository();
  // Used twice: as the success text, and as the first half of the message when the change was
  // saved but the rights could not be read again.
  const QString done = frozen ? QStringLiteral("تم تقييد ") + name + QStringLiteral(" من الإرسال.")
                              : QStringLiteral("تم رفع التقييد عن ") + name + QStringLiteral(".");
  WriteSpec spec;
  spec.successText = {done, navy};
  spec.failureLead = {QStringLiteral("تعذر تحديث حالة العضو: "), navy};
  // The open dialog still shows the switch in its old state, so it is closed here, and a new one
  // is built from fresh data at the end.
  spec.reload = [this] {
    if (membersDialog_) membersDialog_->close();
  };
  std::function<QCoro::Task<>()> change = [repo, course = session_.courseId(), studentId, frozen] {
    return keepAlive(repo, repo->setMemberFrozen(course, studentId, frozen));
  };
  const bool saved = co_await runWrite(page_, std::move(change), std::move(spec));
  if (!saved || !self) co_return;
  // The rights are read before the members, since manageMembers takes the teacher's id from them.
  // A failure here is told but does not stop the dialog from being reopened.
  const std::optional<QString> failure = co_await session_.reloadRightsAfterSave();
  if (!self) co_return;
  // Saved either way: the reload's failure says so rather than reading as a refused change.
  if (failure) CourseChatLook::tell(page_, done + QStringLiteral(" تعذر تحديث الصفحة: ") + *failure);
  co_await manageMembers();
}

// ---- moderators ------------------------------------------------------------------------------

void CourseChatModeration::showManageAdmins() {
  if (!session_.rights().isOwner) return;
  QPointer<ChatModeratorsDialog> dialog = new ChatModeratorsDialog(page_);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The set the session already holds goes in first, so the dialog knows the moderators before any
  // read has finished.
  dialog->setModeratorIds(session_.context().moderatorIds);
  connect(dialog, &ChatModeratorsDialog::reloadRequested, this,
          [this, dialog] { tx::detach(loadAllStudents(dialog), "chat students"); });
  connect(dialog, &ChatModeratorsDialog::assignRequested, this, [this, dialog](const QString& id, const QString& name) {
    tx::detach(assign(dialog, id, name), "chat assign");
  });
  connect(dialog, &ChatModeratorsDialog::removeRequested, this, [this, dialog](const QString& id, const QString& name) {
    tx::detach(unassign(dialog, id, name), "chat unassign");
  });
  dialog->open();
  // The first load starts from the event loop, after this function has returned. With the dialog
  // as the timer's context, the call is dropped if the dialog is destroyed first.
  QTimer::singleShot(0, dialog, [this, dialog] {
    // The dialog is loading from its construction on, so loading with no students means that no
    // load has filled it yet. One already closed is not visible and starts no read.
    if (dialog && dialog->isVisible() && dialog->isLoading() && dialog->studentCount() == 0)
      tx::detach(loadAllStudents(dialog), "chat students");
  });
}

QCoro::Task<> CourseChatModeration::loadAllStudents(QPointer<ChatModeratorsDialog> dialog) {
  QPointer<CourseChatModeration> self(this);
  if (!dialog) co_return;
  // Loading is switched on and the old error cleared before the wait, so a retry does not keep
  // showing the previous failure.
  dialog->setLoading(true);
  dialog->setError(std::nullopt);
  auto repo = session_.repository();
  const QString course = session_.courseId();
  Settled<HeldRows<ChatMemberRow>> students = co_await settle(repo->allStudents(course, session_.rights().teacherId));
  // The moderators are read only with the students; without them the set shown stays.
  std::optional<QSet<QString>> moderators;
  // A failed read of the moderators leaves this empty and is not reported. For example, when 30
  // students arrive but the ids do not, the 30 are shown against the set held in the session.
  if (students.ok()) moderators = (co_await settle(repo->moderatorIds(course))).value;
  if (!self) co_return;
  // This comes before the dialog is tested: the session takes the new set even if the dialog was
  // closed during the reads.
  if (moderators) {
    session_.context().moderatorIds = *moderators;
    emit session_.bubblesChanged();
  }
  if (!dialog) co_return;
  // After a failed read the dialog is given no new rows, only the error text. Loading is switched
  // off last, when rows, moderators and error are all in place.
  if (students.ok()) dialog->setStudents(std::move(*students.value));
  dialog->setModeratorIds(session_.context().moderatorIds);
  dialog->setError(students.ok() ? std::nullopt : std::optional<QString>(students.failure));
  dialog->setLoading(false);
}

QCoro::Task<> CourseChatModeration::assign(QPointer<ChatModeratorsDialog> dialog, QString id, QString name) {
  QPointer<CourseChatModeration> self(this);
  // Shared with the accept handler, which copies the rights while the rights dialog still exists;
  // after the wait only this copy is read.
  auto chosen = std::make_shared<std::optional<ModeratorRightsDialog::Rights>>();
  auto* rightsDialog = new ModeratorRightsDialog(page_, name);
  connect(rightsDialog, &QDialog::accepted, rightsDialog, [rightsDialog, chosen] { *chosen = rightsDialog->rights(); });
  co_await tx::openDialog(QPointer<QDialog>(rightsDialog));
  // Cancelling leaves the choice empty, so nothing is written. The test must come before the
  // double dereference below, which needs a value in the optional.
  if (!self || !*chosen) co_return;
  const ModeratorRightsDialog::Rights r = **chosen;
  auto repo = session_.repository();
  const QString course = session_.courseId();
  std::function<QCoro::Task<>()> change = [repo, course, id, r] {
    return repo->assignModerator(course, id, r.send, r.upload, r.members, r.settings);
  };
  // The moderators dialog may have closed while the rights were being chosen. The appointment
  // still goes through, just without a busy row or a dialog to update.
  QCoro::Task<> writing = writeModerator(dialog, id, true, std::move(change), QStringLiteral("تعذر تعيين المشرف: "),
                                         QStringLiteral("تم تعيين ") + name + QStringLiteral(" مشرفًا."));
  co_await std::move(writing);
}

// No question comes first: the removal is written as soon as the dialog asks for it, while an
// appointment waits for its rights to be accepted.
QCoro::Task<> CourseChatModeration::unassign(QPointer<ChatModeratorsDialog> dialog, QString id, QString name) {
  auto repo = session_.repository();
  const QString course = session_.courseId();
  std::function<QCoro::Task<>()> change = [repo, course, id] { return repo->removeModerator(course, id); };
  QCoro::Task<> writing = writeModerator(dialog, id, false, std::move(change), QStringLiteral("تعذرت إزالة المشرف: "),
                                         QStringLiteral("تمت إزالة ") + name + QStringLiteral(" من مشرفي الدردشة."));
  co_await std::move(writing);
}

// The row of `id` shows busy while the change runs; once saved, the moderator set holds `id` (or
// no longer does) and the dialog shows it.
QCoro::Task<> CourseChatModeration::writeModerator(QPointer<ChatModeratorsDialog> dialog, QString id, bool moderator,
                                                   std::function<QCoro::Task<>()> change, QString failureLead,
                                                   QString successText) {
  WriteSpec spec = moderatorWrite(dialog, id, std::move(failureLead), std::move(successText));
  // The set is edited in place instead of being read again. From {a, b}, appointing c gives {a, b,
  // c}, and removing b gives {a}; inserting an id already present changes nothing.
  spec.reload = [this, dialog, id, moderator] {
    if (moderator) session_.context().moderatorIds.insert(id);
    else session_.context().moderatorIds.remove(id);
    // The session is changed before the signal goes out, so its listeners already find the new
    // set. The dialog is then given the whole set, not the single change.
    emit session_.bubblesChanged();
    if (dialog) dialog->setModeratorIds(session_.context().moderatorIds);
  };
  // Made apart from the co_await: a temporary inside the awaited expression is not kept safely.
  QCoro::Task<bool> writing = runWrite(page_, std::move(change), std::move(spec));
  co_await std::move(writing);
}
