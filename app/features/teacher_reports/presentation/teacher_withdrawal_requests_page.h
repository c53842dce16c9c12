#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "app/core/widgets/held_views.h"
#include "platform/async/async.h"
#include "app/features/teacher_reports/data/withdrawal_requests_repository.h"

#include <QWidget>
#include <memory>


// The teacher's list of students' requests to leave a course, shown by status (pending at first,
// approved, rejected or all of them), with the decision on each pending one: approve or reject,
// with an optional note to the student. Decisions on different requests may run at once; a
// request whose decision is being sent cannot be decided again until it has answered. The cards
// are painted, only those in sight, so that a term's worth of requests opens at once.
class TeacherWithdrawalRequestsPage : public HeldRowsPage<TeacherWithdrawalRow> {
  Q_OBJECT
 public:
  explicit TeacherWithdrawalRequestsPage(AppServices& services, QWidget* parent = nullptr);
  ~TeacherWithdrawalRequestsPage() override;

  const QString& segment() const { return segment_; }
  const HeldRows<TeacherWithdrawalRow>& requests() const;
  // Ids of the cards shown, in their order.
  QStringList shownIds() const;
  bool isBusy(const QString& requestId) const;

  // "2026/03/05 09:07" in local time; "—" when the value cannot be read.
  static QString formatDate(const std::optional<QDateTime>& instant);

 private:
  void loadRequests();
  void render();
  void refreshCards();
  HeldRows<TeacherWithdrawalRow> filteredRequests() const;
  static InfoCardLook requestLook(const TeacherWithdrawalRow& request);
  QCoro::Task<> reviewRequest(QString id, QString decision);

  std::shared_ptr<WithdrawalRequestsRepository> repository_;
  QString segment_ = QStringLiteral("pending");

  FilterChips* segments_ = nullptr;
  InfoCardList* cards_ = nullptr;
  QToolButton* refresh_ = nullptr;
};
