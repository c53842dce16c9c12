// The changes the sections page makes: sections, assignments and slots, with the notices the
// slots' students get, and the timetable's export.
#include "app/features/sections/presentation/teacher_sections_page.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/confirm_dialog.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/write_action.h"
#include "app/features/sections/presentation/section_rules.h"
#include "app/features/sections/presentation/timetable_pdf.h"
#include "app/features/sections/presentation/week_calendar.h"
#include "platform/docs/document_output.h"
#include "platform/ui/dialogs.h"

#include <QPushButton>
#include <QToolButton>

using tx::Json;
using tx::JsonList;
using tx::textOf;
namespace R = SectionRules;

namespace {

// The failure colour the page's runWrite calls share; the two form saves go through saveWithin and
// do not use it.
const QColor kSectionsRed(0xFFD32F2F);
// Begins with a comma, so it is joined to a success sentence that has no full stop of its own.
const QString kNoticeFailedTail = QStringLiteral("، لكن تعذر إرسال الإشعار. راجع سياسة الإشعارات في قاعدة البيانات.");

// Tells the section's students; a refused notice leaves the change standing and only says so.
QCoro::Task<bool> notifySectionStudents(std::shared_ptr<SectionsRepository> repository, QStringList recipients, Json section,
                                        QString title, QString body) {
  // Nobody to tell counts as told, so a change to a section without students is not reported as a
  // failed notice.
  if (recipients.isEmpty()) co_return true;
  try {
    co_await repository->insertNotifications(R::noticeRows(recipients, section, title, body));
  } catch (const std::exception&) {
    // The failure is turned into false instead of being thrown on, because the slot is already
    // changed by now and an exception would make the caller report the whole write as failed.
    co_return false;
  }
  co_return true;
}

// Saves the slot and then tells the students, so a throw from the repository leaves before any
// notice goes out. The state is a copy, so recipients and wording come from the page as it stood
// when the save began. The outcome of the notice travels through `notified` because the task
// itself returns nothing; it is assigned only after the slot is stored.
QCoro::Task<> writeSlot(std::shared_ptr<SectionsRepository> repository, SectionsSnapshot state, Json section,
                        std::optional<Json> slot, Json row, std::shared_ptr<bool> notified) {
  Json saved;
  if (slot) {
    co_await repository->updateSlot(textOf(*slot, "id"), textOf(section, "id"), row);
    // The update's answer is not used, so the notice is worded from the old slot with the new
    // fields laid over it. Keys the row does not carry, such as the id, keep their old values,
    // while a weekday changed from 1 to 3 reads 3.
    saved = *slot;
    for (auto it = row.begin(); it != row.end(); ++it) saved[it.key()] = it.value();
  } else {
    // A new slot has no earlier row to merge with, so the notice is worded from what the insert
    // gives back.
    saved = co_await repository->insertSlot(row);
  }
  const QString title = slot ? QStringLiteral("تعديل موعد دراسي") : QStringLiteral("موعد دراسي جديد");
  *notified = co_await notifySectionStudents(repository, R::recipientsOf(state, textOf(section, "id")), section, title,
                                             R::scheduleNoticeBody(state, section, saved));
}

// Switches a slot on or off and then tells its students. The notice's wording is built from the
// slot as it was passed in, since only the flag and the time stamp change and the title and the
// opening words already say which way it went.
QCoro::Task<> writeSlotActive(std::shared_ptr<SectionsRepository> repository, SectionsSnapshot state, Json slot, bool on,
                              QString now, std::shared_ptr<bool> notified) {
  // Only these two fields are sent, so the slot's times, place and notes are not part of the
  // request.
  Json changes = Json::object();
  changes["is_active"] = on;
  changes["updated_at"] = tx::toStd(now);
  co_await repository->updateSlot(textOf(slot, "id"), textOf(slot, "section_id"), std::move(changes));
  const auto section = R::sectionById(state, textOf(slot, "section_id"));
  // With the section absent from the snapshot there is no one to look up. The change stands, no
  // notice is sent and `notified` keeps the value the caller gave it, which is true.
  if (!section) co_return;
  *notified = co_await notifySectionStudents(
      repository, R::recipientsOf(state, textOf(*section, "id")), *section,
      on ? QStringLiteral("تفعيل موعد دراسي") : QStringLiteral("تعطيل موعد دراسي"),
      (on ? QStringLiteral("تم تفعيل") : QStringLiteral("تم تعطيل")) + QStringLiteral(" موعد ") + R::scheduleNoticeBody(state, *section, slot));
}

// The slot goes first: its students hear of it only once it has gone.
QCoro::Task<> writeSlotDelete(std::shared_ptr<SectionsRepository> repository, SectionsSnapshot state, Json slot,
                              std::shared_ptr<bool> notified) {
  co_await repository->deleteSlot(textOf(slot, "id"));
  // The section and its students are looked up in the copied state, which the deletion does not
  // touch, so the notice can still be worded after the slot has gone.
  const auto section = R::sectionById(state, textOf(slot, "section_id"));
  if (!section) co_return;
  *notified = co_await notifySectionStudents(repository, R::recipientsOf(state, textOf(*section, "id")), *section,
                                             QStringLiteral("حذف موعد دراسي"), R::deleteNoticeBody(state, *section));
}

// Wraps the assignment in a task without a result, the kind runWrite is given, and hands the count
// back through `written`. If the repository throws, the count stays at the caller's 0.
QCoro::Task<> writeAssignments(std::shared_ptr<SectionsRepository> repository, QString sectionId, QStringList enrollmentIds,
                               QString teacherId, std::shared_ptr<int> written) {
  *written = co_await repository->assignEnrollments(sectionId, enrollmentIds, teacherId);
}

// Finds a button inside one section's card, so that the write can be tied to it. Without a
// property the first widget of that name is taken. With one, the widget or an ancestor below the
// card must carry the value: among buttons whose rows hold assignmentId "a1" and "a2", asking for
// "a2" passes over the first and returns the second. Null means that the card or the button is not
// there.
QWidget* controlIn(KeyedColumn* cards, const QString& sectionId, const QString& name, const QString& property = {},
                   const QString& value = {}) {
  QWidget* card = cards->cardOf(sectionId);
  if (!card) return nullptr;
  for (QWidget* widget : card->findChildren<QWidget*>(name)) {
    if (property.isEmpty()) return widget;
    // The walk starts at the widget itself and stops before the card, so a property set on the
    // card is not considered.
    for (QWidget* up = widget; up && up != card; up = up->parentWidget())
      if (up->property(property.toUtf8().constData()).toString() == value) return widget;
  }
  return nullptr;
}

}  // namespace

// ---- sections -----------------------------------------------------------------------------------

void TeacherSectionsPage::openSectionDialog(std::optional<Json> section) { tx::detach(runSectionDialog(std::move(section)), "section dialog"); }

// Opens the form for a new section, or for the given one, and stays suspended until the dialog is
// done. Saving runs beside it as a detached task for each save request, with the dialog still
// open.
QCoro::Task<> TeacherSectionsPage::runSectionDialog(std::optional<Json> section) {
  // A section is written with a course id, so a teacher without courses gets a message instead of
  // a form that could not be completed.
  if (snapshot.courses.isEmpty()) {
    showMessage(QStringLiteral("لا توجد مقررات مرتبطة بحسابك."), true);
    co_return;
  }
  auto* dialog = new SectionDialog(this, snapshot, section);
  // The connection's context is the page, which can outlive the dialog, so the handler holds a
  // guarded pointer and not the raw one.
  QPointer<SectionDialog> keep(dialog);
  connect(dialog, &FormDialog::saveRequested, this, [this, keep, section] {
    if (!keep) return;
    // check() yields a form only when there is something to save; otherwise no write starts. The
    // form is copied into the task, so later edits in the dialog do not reach a save under way.
    if (const auto form = keep->check()) tx::detach(saveSection(keep, section, *form), "save section");
  });
  co_await tx::openDialog(QPointer<QDialog>(dialog));
}

// Builds one row for both cases and then chooses between update and insert. After a successful
// save the page is loaded again and the message waits for that load.
QCoro::Task<> TeacherSectionsPage::saveSection(QPointer<SectionDialog> dialog, std::optional<Json> section, SectionForm form) {
  // The page may be destroyed while the write is awaited; members are touched after the wait only
  // if this pointer is still set.
  QPointer<TeacherSectionsPage> self(this);
  // Empty capacity and notes are sent as JSON null and not left out, so that clearing a field in
  // an edit also clears the stored value.
  Json row{{"course_id", tx::toStd(form.courseId)},
           {"name", tx::toStd(form.name)},
           {"section_type", tx::toStd(form.sectionType)},
           {"capacity", form.capacity ? Json(*form.capacity) : Json()},
           {"notes", form.notes.isEmpty() ? Json() : Json(tx::toStd(form.notes))},
           {"is_active", form.active},
           {"updated_at", tx::toStd(nowText())}};
  // The write holds the repository itself, so it does not have to reach through the page, which
  // may be gone by then.
  const auto repo = repository;
  // A function that makes the task, not the task itself: no request is built until saveWithin
  // calls it.
  std::function<QCoro::Task<>()> write;
  if (section) {
    // The edited section stays in its course.
    row["course_id"] = tx::toStd(textOf(*section, "course_id"));
    const QString id = textOf(*section, "id");
    const QString courseId = textOf(*section, "course_id");
    write = [repo, id, courseId, row] { return discardResult(repo->updateSection(id, courseId, row)); };
  } else {
    // Set for a new section only; an edit leaves the recorded creator alone.
    row["created_by"] = tx::toStd(repository->currentUserId());
    write = [repo, row] { return discardResult(repo->insertSection(row)); };
  }
  const QString done = section ? QStringLiteral("تم تحديث الشعبة.") : QStringLiteral("تم إنشاء الشعبة.");
  // Paired with the -1 after the wait. The decrement comes before the check of `saved`, so a
  // failed save lowers the count as well.
  changeSaving(1);
  const bool saved = co_await saveWithin(QPointer<FormDialog>(dialog.data()), std::move(write), QStringLiteral("جارٍ الحفظ..."),
                                         QStringLiteral("تعذر حفظ الشعبة: "));
  if (!self) co_return;
  changeSaving(-1);
  if (!saved) co_return;
  // Registered before load() is called, so the message belongs to the load that brings the saved
  // section in.
  loads->afterNext([self, done] {
    if (self) self->showMessage(done);
  });
  load();
}

void TeacherSectionsPage::toggleSection(Json section) { tx::detach(runToggleSection(std::move(section)), "toggle section"); }

// Flips the section's active flag straight from its card, without a dialog, and reloads through
// the spec.
QCoro::Task<> TeacherSectionsPage::runToggleSection(Json section) {
  // A missing flag counts as off, so the section is switched on.
  const bool on = !R::isSet(section, "is_active");
  Json changes = Json::object();
  // Just the flag and the time stamp are sent, so a toggle made from an older snapshot cannot
  // overwrite the name, capacity or notes.
  changes["is_active"] = on;
  changes["updated_at"] = tx::toStd(nowText());
  QCoro::Task<> change =
      discardResult(repository->updateSection(textOf(section, "id"), textOf(section, "course_id"), std::move(changes)));
  WriteSpec spec{.control = controlIn(cards, textOf(section, "id"), QStringLiteral("sectionMenuButton")),
                 .busyText = {},
                 .successText = {},
                 .failureLead = QStringLiteral("تعذر تغيير حالة الشعبة: "),
                 .reload = [this] { load(); },
                 .successColor = {},
                 .failureColor = kSectionsRed};
  // Nothing of the page is used after this wait, so no guarded pointer is needed here.
  co_await runWrite(this, std::move(change), std::move(spec));
}

// ---- assignments --------------------------------------------------------------------------------

void TeacherSectionsPage::assignStudents(Json section) { tx::detach(runAssign(std::move(section)), "assign students"); }

// Offers the enrolments that may join the section, then writes the chosen ones in a single call.
// The write starts only after the dialog has closed, unlike the section and slot forms, which save
// while open.
QCoro::Task<> TeacherSectionsPage::runAssign(Json section) {
  QPointer<TeacherSectionsPage> self(this);
  const JsonList candidates = R::candidatesFor(snapshot, section);
  if (candidates.isEmpty()) {
    showMessage(QStringLiteral("لا توجد تسجيلات فعّالة غير مسندة لشعبة أخرى في هذا المقرر."));
    co_return;
  }
  auto* dialog = new AssignDialog(this, snapshot, section, candidates);
  // Filled by the accepted handler, while the dialog still exists. After the wait below the dialog
  // may be destroyed, so the choice is read from here and not from it.
  auto chosen = std::make_shared<QStringList>();
  connect(dialog, &QDialog::accepted, dialog, [dialog, chosen] { *chosen = dialog->chosen(); });
  const int result = co_await tx::openDialog(QPointer<QDialog>(dialog));
  // Accepting with nobody chosen ends like a cancel: no request and no message.
  if (!self || result != QDialog::Accepted || chosen->isEmpty()) co_return;
  const QString sectionId = textOf(section, "id");
  auto written = std::make_shared<int>(0);
  QCoro::Task<> change = writeAssignments(repository, sectionId, *chosen, repository->currentUserId(), written);
  WriteSpec spec{.control = controlIn(cards, sectionId, QStringLiteral("addStudentButton")),
                 .busyText = {},
                 .successText = {},
                 .failureLead = {},
                 .reload = [this] { load(); },
                 .successColor = {},
                 .failureColor = kSectionsRed,
                 .failureText = [](const std::exception& e) {
                   // The whole failure sentence is built here, which is why failureLead is empty.
                   // A lost connection gets its own advice; any other refusal is answered with the
                   // likely causes, a full section or an enrolment that is inactive or already
                   // assigned.
                   return AppErrorMessage::isNetworkError(e)
                              ? QStringLiteral("الاتصال بالإنترنت غير متوفر أو انقطع. تحقق من اتصالك ثم حاول مجدداً.")
                              : QStringLiteral("تعذر إسناد الطلاب. تحقق من سعة الشعبة ومن أن التسجيلات فعّالة وغير مسندة مسبقاً.");
                 }};
  changeSaving(1);
  const bool ok = co_await runWrite(this, std::move(change), std::move(spec));
  if (!self) co_return;
  changeSaving(-1);
  // The number is the repository's count and not the size of the selection: if 5 are chosen and it
  // returns 4, the message says 4.
  if (ok) showMessage(QStringLiteral("تم إسناد ") + QString::number(*written) + QStringLiteral(" طالب إلى الشعبة."));
}

void TeacherSectionsPage::endAssignment(Json assignment) { tx::detach(runEndAssignment(std::move(assignment)), "end assignment"); }

// Asks first, then ends the assignment by a time stamp; the row is kept, as the dialog's text
// promises.
QCoro::Task<> TeacherSectionsPage::runEndAssignment(Json assignment) {
  QPointer<TeacherSectionsPage> self(this);
  ConfirmSpec question{.name = QStringLiteral("endAssignmentDialog"),
                       .title = QStringLiteral("إلغاء إسناد الطالب"),
                       .text = QStringLiteral("سيتم إنهاء الإسناد الحالي دون حذف سجل الإسناد."),
                       .confirmText = QStringLiteral("إنهاء الإسناد"),
                       .confirmIcon = std::nullopt,
                       .destructive = true,
                       .cancelText = QStringLiteral("تراجع")};
  const bool yes = co_await askConfirm(this, std::move(question));
  if (!self || !yes) co_return;
  const QString id = textOf(assignment, "id");
  // The time is read after the question is answered, so the recorded end is the moment of
  // confirming and not of opening the dialog.
  QCoro::Task<> change = discardResult(repository->endAssignment(id, nowText()));
  // A card can hold one such button for each assigned student, so the assignment's id picks out
  // the right one.
  WriteSpec spec{.control = controlIn(cards, textOf(assignment, "section_id"), QStringLiteral("endAssignmentButton"),
                                      QStringLiteral("assignmentId"), id),
                 .busyText = {},
                 .successText = QStringLiteral("تم إنهاء الإسناد مع الاحتفاظ بالسجل."),
                 .failureLead = QStringLiteral("تعذر إنهاء الإسناد: "),
                 .reload = [this] { load(); },
                 .successColor = {},
                 .failureColor = kSectionsRed};
  changeSaving(1);
  co_await runWrite(this, std::move(change), std::move(spec));
  // Runs whether the write succeeded or not, so the count raised above does not stay up after a
  // failure.
  if (self) changeSaving(-1);
}

// ---- slots --------------------------------------------------------------------------------------

void TeacherSectionsPage::openSlotDialog(Json section, std::optional<Json> slot) {
  tx::detach(runSlotDialog(std::move(section), std::move(slot)), "slot dialog");
}

// One dialog serves both cases: an empty `slot` means a new one. Section and slot are copied into
// the save handler, so a reload of the page does not change what is being edited.
QCoro::Task<> TeacherSectionsPage::runSlotDialog(Json section, std::optional<Json> slot) {
  auto* dialog = new SlotDialog(this, slot, today());
  QPointer<SlotDialog> keep(dialog);
  connect(dialog, &FormDialog::saveRequested, this, [this, keep, section, slot] {
    if (!keep) return;
    if (const auto form = keep->check()) tx::detach(saveSlot(keep, section, slot, *form), "save slot");
  });
  co_await tx::openDialog(QPointer<QDialog>(dialog));
}

// Turns the form into a row, stores it and tells the students as one write, then reloads. The
// final message depends on two things, whether the slot was new and whether the notice went out.
QCoro::Task<> TeacherSectionsPage::saveSlot(QPointer<SlotDialog> dialog, Json section, std::optional<Json> slot, SlotForm form) {
  QPointer<TeacherSectionsPage> self(this);
  // Blank optional text becomes JSON null, so an emptied place, note or end date is cleared in the
  // stored slot.
  const auto orNull = [](const QString& text) { return text.isEmpty() ? Json() : Json(tx::toStd(text)); };
  // The form's times carry no seconds, which are added here: 08:30 is sent as 08:30:00.
  Json row{{"section_id", tx::field(section, "id")},
           {"weekday", form.weekday},
           {"starts_at", tx::toStd(form.start + QStringLiteral(":00"))},
           {"ends_at", tx::toStd(form.end + QStringLiteral(":00"))},
           {"effective_from", tx::toStd(form.from)},
           {"effective_until", orNull(form.until)},
           {"location", orNull(form.location)},
           {"notes", orNull(form.notes)},
           {"is_active", form.active},
           {"updated_at", tx::toStd(nowText())}};
  if (!slot) row["created_by"] = tx::toStd(repository->currentUserId());
  // Starts as true, so only a notice that was tried and refused turns the message into a warning.
  auto notified = std::make_shared<bool>(true);
  const auto repo = repository;
  // Copied because the write runs across waits in which the page's own snapshot may be replaced by
  // a reload.
  const SectionsSnapshot state = snapshot;
  std::function<QCoro::Task<>()> write = [repo, state, section, slot, row, notified] {
    return writeSlot(repo, state, section, slot, row, notified);
  };
  changeSaving(1);
  const bool saved = co_await saveWithin(QPointer<FormDialog>(dialog.data()), std::move(write), QStringLiteral("جارٍ الحفظ..."),
                                         QStringLiteral("تعذر حفظ الموعد؛ قد يوجد تعارض في جدول المعلم. "));
  if (!self) co_return;
  changeSaving(-1);
  if (!saved) co_return;
  const bool told = *notified;
  // For an edit, a delivered notice gives the full sentence; a refused one gives the short
  // sentence with the tail joined on. A new slot is worded in the same two ways.
  const QString text = slot ? (told ? QStringLiteral("تم تحديث الموعد وإشعار الطلاب المسندين.") : QStringLiteral("تم تحديث الموعد") + kNoticeFailedTail)
                            : (told ? QStringLiteral("تمت إضافة الموعد وإشعار الطلاب المسندين.") : QStringLiteral("تمت إضافة الموعد") + kNoticeFailedTail);
  // The flag is the opposite of `told`: the slot is saved either way, but a refused notice is
  // shown as a problem.
  loads->afterNext([self, text, told] {
    if (self) self->showMessage(text, !told);
  });
  load();
}

void TeacherSectionsPage::toggleSlot(Json slot) { tx::detach(runToggleSlot(std::move(slot)), "toggle slot"); }

QCoro::Task<> TeacherSectionsPage::runToggleSlot(Json slot) {
  QPointer<TeacherSectionsPage> self(this);
  auto notified = std::make_shared<bool>(true);
  // A slot without the flag counts as off, so it is switched on. The snapshot is passed by value,
  // which fixes the recipients before the reload that follows the write.
  QCoro::Task<> change = writeSlotActive(repository, snapshot, slot, !R::isSet(slot, "is_active"), nowText(), notified);
  WriteSpec spec{.control = controlIn(cards, textOf(slot, "section_id"), QStringLiteral("slotMenuButton"), QStringLiteral("slotId"),
                                      textOf(slot, "id")),
                 .busyText = {},
                 .successText = {},
                 .failureLead = QStringLiteral("تعذر تغيير حالة الموعد: "),
                 .reload = [this] { load(); },
                 .successColor = {},
                 .failureColor = kSectionsRed};
  const bool ok = co_await runWrite(this, std::move(change), std::move(spec));
  // A plain success stays silent here, since the reloaded card shows the new state. The flag means
  // something only when the write succeeded, hence the check of `ok` first.
  if (self && ok && !*notified) showMessage(QStringLiteral("تم تغيير حالة الموعد") + kNoticeFailedTail, true);
}

void TeacherSectionsPage::deleteSlot(Json slot) { tx::detach(runDeleteSlot(std::move(slot)), "delete slot"); }

// Confirms, deletes and notifies. The confirmation must come first because the row is really
// removed, whereas ending an assignment keeps its record.
QCoro::Task<> TeacherSectionsPage::runDeleteSlot(Json slot) {
  QPointer<TeacherSectionsPage> self(this);
  ConfirmSpec question{.name = QStringLiteral("deleteSlotDialog"),
                       .title = QStringLiteral("حذف الموعد"),
                       .text = QStringLiteral("هل تريد حذف هذا الموعد نهائيًا؟"),
                       .confirmText = QStringLiteral("حذف"),
                       .confirmIcon = std::nullopt,
                       .destructive = true};
  const bool yes = co_await askConfirm(this, std::move(question));
  if (!self || !yes) co_return;
  auto notified = std::make_shared<bool>(true);
  QCoro::Task<> change = writeSlotDelete(repository, snapshot, slot, notified);
  WriteSpec spec{.control = controlIn(cards, textOf(slot, "section_id"), QStringLiteral("slotMenuButton"), QStringLiteral("slotId"),
                                      textOf(slot, "id")),
                 .busyText = {},
                 .successText = {},
                 .failureLead = QStringLiteral("تعذر حذف الموعد: "),
                 .reload = [this] { load(); },
                 .successColor = {},
                 .failureColor = kSectionsRed};
  const bool ok = co_await runWrite(this, std::move(change), std::move(spec));
  // After a failed delete nothing more is said here: the failure's wording was handed over in the
  // spec, and `notified` would still hold its initial true.
  if (!self || !ok) co_return;
  if (*notified)
    showMessage(QStringLiteral("تم حذف الموعد وإشعار الطلاب المسندين."));
  else
    showMessage(QStringLiteral("تم حذف الموعد") + kNoticeFailedTail, true);
}

// ---- timetable ----------------------------------------------------------------------------------

void TeacherSectionsPage::exportPdf() { tx::detach(runExport(), "timetable pdf"); }

// Makes the PDF and passes it to the print preview, with failures of both steps reported by the
// one message at the end.
QCoro::Task<> TeacherSectionsPage::runExport() {
  QPointer<TeacherSectionsPage> self(this);
  // The week the calendar shows and what the page holds now; the page itself is left as it is.
  const QDate sunday = calendarTab->weekSunday();
  std::exception_ptr failure;
  try {
    // The snapshot is passed by value, so a reload during the font download cannot change the
    // timetable half way.
    const QByteArray pdf = co_await TimetablePdf::make(snapshot, sunday);
    if (!self) co_return;
    co_await services.documentOutput().printPreviewPdf(pdf, TimetablePdf::documentName);
  } catch (...) {
    // Kept as an exception pointer because catch (...) gives no object to read; the message is
    // worded from it below.
    failure = std::current_exception();
  }
  if (self && failure) showMessage(QStringLiteral("تعذرت طباعة الجدول PDF: ") + AppErrorMessage::safeMessage(failure), true);
}
