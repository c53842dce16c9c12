#pragma once

#include "app/features/sections/data/sections_repository.h"
#include "platform/async/async.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// The sections page's changes that reach past one row: a slot saved, switched or deleted tells
// the section's students, and a refused notice leaves the change standing (`notified` is set to
// false) instead of failing it. Each works on the snapshot the page held when it began.
class SectionWrites {
 public:
  SectionWrites() = delete;

  // A new slot when `slotId` is none; otherwise that slot changed.
  static QCoro::Task<> writeSlot(std::shared_ptr<SectionsRepository> repository, SectionsSnapshot state,
                                 Held<SectionRow> section, std::optional<QString> slotId, SlotPayload slot,
                                 std::shared_ptr<bool> notified);
  static QCoro::Task<> writeSlotActive(std::shared_ptr<SectionsRepository> repository, SectionsSnapshot state,
                                       Held<SlotRow> slot, bool on, QString now, std::shared_ptr<bool> notified);
  // The slot goes first: its students hear of it only once it has gone.
  static QCoro::Task<> writeSlotDelete(std::shared_ptr<SectionsRepository> repository, SectionsSnapshot state,
                                       Held<SlotRow> slot, std::shared_ptr<bool> notified);
  // `written` gets how many enrollments were assigned.
  static QCoro::Task<> writeAssignments(std::shared_ptr<SectionsRepository> repository, QString sectionId,
                                        QStringList enrollmentIds, QString teacherId, std::shared_ptr<int> written);
};
