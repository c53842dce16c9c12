#pragma once

#include "app/core/widgets/held_cards.h"
#include "app/core/widgets/keyed_items.h"
#include "app/core/widgets/kit_fwd.h"
#include "app/features/admin/data/admin_profile_rows.h"
#include "app/features/admin/data/subscription_request_rows.h"
#include "platform/async/async.h"

#include <QDateTime>
#include <QHash>
#include <QWidget>
#include <memory>
#include <optional>

class AdminSubscriptionRequestsRepository;
class AdminUsersRepository;

// The teachers' subscription requests: plan, amount, the teacher's contact data, the payment
// details and a short-lived link to the uploaded proof; a pending request is approved (the server
// creates or activates the subscription) or rejected, with an optional note.
//
// Proof links are signed for 300 seconds. A link is only handed out while it has at least 30 of
// them left; an older one is signed again when the proof is opened, so no expired link is opened.
class AdminSubscriptionsPage : public QWidget {
  Q_OBJECT
 public:
  explicit AdminSubscriptionsPage(AppServices& services, QWidget* parent = nullptr);

  // A link is signed again once this much of its life has passed.
  static constexpr int kLinkReuseSeconds = 270;

  bool isLoading() const;
  int loadCount() const;
  // Decisions finished on screen so far (tests wait on this).
  int settledCount() const { return settled_; }
  // Proof openings finished so far, opened or not.
  int proofOpenings() const { return proofOpenings_; }

  struct ProofLink {
    QString url;
    QDateTime signedAt;
  };
  // A request with the profile of its teacher, when the teacher list has one.
  struct Request {
    Held<SubscriptionRequestRow> row;
    std::optional<Held<AdminProfileRow>> teacher;
  };
  struct Loaded {
    QList<Request> rows;
    QHash<QString, ProofLink> links;
  };
  // A request as its card shows it: with whether its proof has a link to open.
  struct ShownRequest {
    Request request;
    bool linkReady = false;
  };

 private:
  void load();
  void render();
  static QString shownKey(const ShownRequest& shown);
  static QString shownSignature(const ShownRequest& shown);
  void fillCard(QWidget* card, const ShownRequest& shown);
  void updateBusy();
  std::optional<Request> requestOf(const QString& id) const;
  QCoro::Task<> openProof(QString id);
  void askReview(const QString& id, bool approve);
  QCoro::Task<> review(QString id, bool approve);

  AppServices* services_;
  std::shared_ptr<AdminSubscriptionRequestsRepository> repository_;
  std::shared_ptr<AdminUsersRepository> users_;
  QList<Request> rows_;
  std::optional<QString> error_;
  QHash<QString, ProofLink> links_;
  QHash<QString, QString> notes_;
  std::optional<QString> reviewingId_;
  int settled_ = 0;
  int proofOpenings_ = 0;

  PageLoad* loads_ = nullptr;
  PageBody* body_ = nullptr;
  SearchField* searchField_ = nullptr;
  QLabel* emptyLabel_ = nullptr;
  KeyedItemColumn<ShownRequest>* cards_ = nullptr;
  tx::AliveToken alive_;
};
