#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "app/features/subscriptions/data/subscription_repository.h"

#include <QWidget>
#include <memory>
#include <optional>

class QButtonGroup;
class QRadioButton;

// Lets a teacher whose subscription is not current ask the administration for a new one: one of
// the active plans, a payment method, an optional payment reference and note. The subscription
// itself is activated later by the administration; a request waiting for review blocks another.
class TeacherSubscriptionRenewalPage : public QWidget {
  Q_OBJECT
 public:
  explicit TeacherSubscriptionRenewalPage(AppServices& services, QWidget* parent = nullptr);
  ~TeacherSubscriptionRenewalPage() override;

  // The second line of a plan's card: price and currency, duration, and the description when
  // there is one, joined by " • "; a missing number shows as "—".
  static QString planLine(const SubscriptionPlanRow& plan);

  // Loads done (applied or failed) and sends done; tests wait on these.
  int finishedLoads() const;
  int finishedSends() const;

 private:
  void loadData();
  void submitRequest();
  void render();
  QWidget* makePlanCard(QWidget* parent);
  void fillPlanCard(QWidget* card, const SubscriptionPlanRow& plan);

  std::shared_ptr<SubscriptionRepository> repository_;
  QLineEdit* paymentReference_ = nullptr;
  QPlainTextEdit* note_ = nullptr;
  HeldRows<SubscriptionPlanRow> plans_;
  std::optional<QString> selectedPlanId_;
  QString paymentMethod_ = SubscriptionRepository::wallet;
  bool pendingRequest_ = false;
  std::optional<QString> errorText_;
  std::optional<QString> successText_;
  PageLoad* loads_ = nullptr;
  PageLoad* sends_ = nullptr;

  PageBody* body_ = nullptr;
  QLabel* errorLabel_ = nullptr;
  QLabel* successLabel_ = nullptr;
  QFrame* pendingCard_ = nullptr;
  QFrame* noPlansCard_ = nullptr;
  QWidget* form_ = nullptr;
  KeyedColumn* planCards_ = nullptr;
  QButtonGroup* planGroup_ = nullptr;
  QList<QRadioButton*> methodButtons_;
  IconButton* sendButton_ = nullptr;
};
