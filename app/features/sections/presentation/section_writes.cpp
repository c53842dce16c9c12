#include "app/features/sections/presentation/section_writes.h"

#include "app/features/sections/data/section_rows.h"
#include "app/features/sections/presentation/section_rules.h"

using tx::Json;
namespace R = SectionRules;

namespace {

// Tells the section's students; a refused notice leaves the change standing and only says so.
QCoro::Task<bool> notifySectionStudents(std::shared_ptr<SectionsRepository> repository, QStringList recipients,
                                        Json section, QString title, QString body) {
  if (recipients.isEmpty()) co_return true;
  try {
    co_await repository->insertNotifications(R::noticeRows(recipients, section, title, body));
  } catch (const std::exception&) {
    co_return false;
  }
  co_return true;
}

}  // namespace

QCoro::Task<> SectionWrites::writeSlot(std::shared_ptr<SectionsRepository> repository, SectionsSnapshot state,
                                       Json section, std::optional<Json> slot, Json row,
                                       std::shared_ptr<bool> notified) {
  Json saved;
  if (slot) {
    co_await repository->updateSlot(SlotRow(*slot).id(), SectionRow(section).id(), row);
    saved = *slot;
    for (auto it = row.begin(); it != row.end(); ++it) saved[it.key()] = it.value();
  } else {
    saved = co_await repository->insertSlot(row);
  }
  const QString title = slot ? QStringLiteral("تعديل موعد دراسي") : QStringLiteral("موعد دراسي جديد");
  *notified = co_await notifySectionStudents(repository, R::recipientsOf(state, SectionRow(section).id()), section,
                                             title, R::scheduleNoticeBody(state, section, saved));
}

QCoro::Task<> SectionWrites::writeSlotActive(std::shared_ptr<SectionsRepository> repository, SectionsSnapshot state,
                                             Json slot, bool on, QString now, std::shared_ptr<bool> notified) {
  Json changes = Json::object();
  changes["is_active"] = on;
  changes["updated_at"] = tx::toStd(now);
  co_await repository->updateSlot(SlotRow(slot).id(), SlotRow(slot).sectionId(), std::move(changes));
  const auto section = R::sectionById(state, SlotRow(slot).sectionId());
  if (!section) co_return;
  *notified =
      co_await notifySectionStudents(repository, R::recipientsOf(state, SectionRow(*section).id()), *section,
                                     on ? QStringLiteral("تفعيل موعد دراسي") : QStringLiteral("تعطيل موعد دراسي"),
                                     (on ? QStringLiteral("تم تفعيل") : QStringLiteral("تم تعطيل")) +
                                         QStringLiteral(" موعد ") + R::scheduleNoticeBody(state, *section, slot));
}

QCoro::Task<> SectionWrites::writeSlotDelete(std::shared_ptr<SectionsRepository> repository, SectionsSnapshot state,
                                             Json slot, std::shared_ptr<bool> notified) {
  co_await repository->deleteSlot(SlotRow(slot).id());
  const auto section = R::sectionById(state, SlotRow(slot).sectionId());
  if (!section) co_return;
  *notified = co_await notifySectionStudents(repository, R::recipientsOf(state, SectionRow(*section).id()), *section,
                                             QStringLiteral("حذف موعد دراسي"), R::deleteNoticeBody(state, *section));
}

QCoro::Task<> SectionWrites::writeAssignments(std::shared_ptr<SectionsRepository> repository, QString sectionId,
                                              QStringList enrollmentIds, QString teacherId,
                                              std::shared_ptr<int> written) {
  *written = co_await repository->assignEnrollments(sectionId, enrollmentIds, teacherId);
}
