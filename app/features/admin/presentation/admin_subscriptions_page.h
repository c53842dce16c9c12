#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "platform/async/async.h"
#include "platform/json/json.h"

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
  struct Loaded {
    tx::JsonList rows;
    QHash<QString, ProofLink> links;
  };

 private:
  void load();
  void render();
  void fillCard(QWidget* card, const tx::Json& row);
  void updateBusy();
  std::optional<tx::Json> requestOf(const QString& id) const;
  QCoro::Task<> openProof(QString id);
  void askReview(const QString& id, bool approve);
  QCoro::Task<> review(QString id, bool approve);

  AppServices* services_;
  std::shared_ptr<AdminSubscriptionRequestsRepository> repository_;
  std::shared_ptr<AdminUsersRepository> users_;
  tx::JsonList rows_;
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
  KeyedColumn* cards_ = nullptr;
  tx::AliveToken alive_;
};
