/*
 * Carries out slot and assignment changes as coroutines: the repository's write comes first, and
 * for slots a notice to the section's students follows. A write that throws ends the coroutine, so
 * no notice goes out for a change that was not made. A notice that throws is caught and reported
 * through the shared flag. Parameters are taken by value because the coroutine still needs them
 * after it is suspended, when the caller's own may be gone.
 */
#include "app/features/sections/presentation/section_writes.h"

#include "app/features/sections/data/section_rows.h"
#include "app/features/sections/presentation/section_rules.h"

namespace R = SectionRules;

namespace {

// Tells the section's students; a refused notice leaves the change standing and only says so.
QCoro::Task<bool> notifySectionStudents(std::shared_ptr<SectionsRepository> repository, QStringList recipients,
                                        SectionNotice notice) {
  // With nobody to tell, nothing is sent and the notice counts as delivered.
  if (recipients.isEmpty()) co_return true;
  try {
    co_await repository->notifyStudents(recipients, notice);
  } catch (const std::exception&) {
    co_return false;
  }
  co_return true;
}

}  // namespace

QCoro::Task<> SectionWrites::writeSlot(std::shared_ptr<SectionsRepository> repository, SectionsSnapshot state,
                                       Held<SectionRow> section, std::optional<QString> slotId, SlotPayload slot,
                                       std::shared_ptr<bool> notified) {
  Held<SlotRow> saved;
  if (slotId) saved = co_await repository->updateSlot(*slotId, slot);
  else saved = co_await repository->insertSlot(slot);
  // The notice is built from the row the repository returned, so students read what was stored
  // rather than what was typed.
  const QString title = slotId ? QStringLiteral("تعديل موعد دراسي") : QStringLiteral("موعد دراسي جديد");
  *notified = co_await notifySectionStudents(repository, R::recipientsOf(state, section.id()),
                                             R::noticeOf(section, title, R::scheduleNoticeBody(state, section, saved)));
}

QCoro::Task<> SectionWrites::writeSlotActive(std::shared_ptr<SectionsRepository> repository, SectionsSnapshot state,
                                             Held<SlotRow> slot, bool on, QString now,
                                             std::shared_ptr<bool> notified) {
  co_await repository->setSlotActive(slot.id(), slot.sectionId(), on, now);
  // The slot passed in dates from before the switch, which does no harm: the notice body reads its
  // day, times and place but not its active flag.
  const auto section = R::sectionById(state, slot.sectionId());
  // Without the section there is nobody to address; `notified` keeps the value the caller gave it.
  if (!section) co_return;
  *notified = co_await notifySectionStudents(
      repository, R::recipientsOf(state, section->id()),
      R::noticeOf(*section, on ? QStringLiteral("تفعيل موعد دراسي") : QStringLiteral("تعطيل موعد دراسي"),
                  (on ? QStringLiteral("تم تفعيل") : QStringLiteral("تم تعطيل")) + QStringLiteral(" موعد ") +
                      R::scheduleNoticeBody(state, *section, slot)));
}

QCoro::Task<> SectionWrites::writeSlotDelete(std::shared_ptr<SectionsRepository> repository, SectionsSnapshot state,
                                             Held<SlotRow> slot, std::shared_ptr<bool> notified) {
  co_await repository->deleteSlot(slot.id());
  const auto section = R::sectionById(state, slot.sectionId());
  if (!section) co_return;
  *notified = co_await notifySectionStudents(
      repository, R::recipientsOf(state, section->id()),
      R::noticeOf(*section, QStringLiteral("حذف موعد دراسي"), R::deleteNoticeBody(state, *section)));
}

QCoro::Task<> SectionWrites::writeAssignments(std::shared_ptr<SectionsRepository> repository, QString sectionId,
                                              QStringList enrollmentIds, QString teacherId,
                                              std::shared_ptr<int> written) {
  *written = co_await repository->assignEnrollments(sectionId, enrollmentIds, teacherId);
}
