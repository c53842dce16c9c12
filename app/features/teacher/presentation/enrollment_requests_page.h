#pragma once

#include "app/core/data/course_rows.h"
#include "app/core/data/held_rows.h"
#include "app/core/widgets/kit_fwd.h"
#include "platform/async/async.h"

#include <QWidget>
#include <memory>
#include <optional>

class EnrollmentRepository;
class FeesRepository;

// What the enrollment requests page shows inside its subscription gate: the pending requests,
// newest first, each accepted or rejected after a confirmation. A decision removes its card
// without reading the list again; decisions in flight complete after the page has gone.
//
// Accepting stores the decision, then the first monthly fee. When the decision is stored but the
// fee is not, the student is listed as accepted under the pending requests, with a button that
// creates the fee again (it never creates a second one), until that succeeds or the page closes.
class EnrollmentRequestsScreen : public QWidget {
  Q_OBJECT
 public:
  EnrollmentRequestsScreen(AppServices& services, std::shared_ptr<EnrollmentRepository> repository,
                           std::optional<QString> courseId, std::optional<QString> courseTitle,
                           QWidget* parent = nullptr);

  // The request date: local time as yyyy/MM/dd - HH:mm; a text that does not read as a date and
  // time is given back unchanged.
  static QString formatDate(const QString& text);

  bool isLoading() const;
  // Decisions and fee retries finished on screen so far (tests wait on this).
  int settledCount() const { return settled; }

  void loadRequests();

 private:
  // Asks before accepting or rejecting the request, then decides it; each request's decision
  // holds only its own card busy.
  QCoro::Task<> decide(bool approve, QString id);
  QCoro::Task<> retryInitialFee(QString id);

  void render();
  static InfoCardLook requestLook(const EnrollmentRow& row, bool feeMissing);
  std::optional<Held<EnrollmentRow>> requestOf(const QString& id) const;
  using RequestsLoad = HeldRowsLoad<EnrollmentRow>;

  std::shared_ptr<EnrollmentRepository> repository;
  std::shared_ptr<FeesRepository> fees;
  std::optional<QString> courseId;
  std::optional<QString> courseTitle;

  // Accepted requests whose first monthly fee could not be written, in the order accepted.
  HeldRows<EnrollmentRow> acceptedWithoutFee;

  int settled = 0;

  RequestsLoad* loads = nullptr;
  PageBody* body = nullptr;
  InfoCardList* acceptedCards = nullptr;
  InfoCardList* requestCards = nullptr;
  QLabel* countLabel = nullptr;
  tx::AliveToken alive;
};
