#pragma once

#include "app/core/widgets/kit_fwd.h"
#include "platform/async/async.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QColor;
class QFrame;
class QLabel;
enum class AppIcon;
class SubscriptionRepository;

// Shows the page it wraps only while the signed-in account may use the teacher tools (an active
// teacher with a current subscription, or an active administrator); otherwise a full screen that
// says why the tools are closed and offers support, renewal, a new check and sign-out. It checks
// when it is first shown and again every minute for as long as it exists, also while other pages
// lie over it, so a subscription that runs out during work closes the tools within a minute.
// Checks may overlap (the minute's timer, the buttons, the return from the renewal page): the
// newest check started decides, so that an older answer arriving late can neither close tools a
// newer check opened nor reopen tools after the subscription ended; a timer tick while a check
// runs starts none. The expired screen tells when it was last checked and whether a renewal
// request already waits for review.
class TeacherSubscriptionGate : public QWidget {
  Q_OBJECT
 public:
  enum class State { Loading, Active, Expired, Unauthorized, Unavailable };
  Q_ENUM(State)
  // Makes the page under the parent it is given, where it stays.
  using Builder = std::function<QWidget*(QWidget* parent)>;

  static constexpr std::chrono::seconds recheckPeriod{60};
  // The answer of a check asked for by the teacher that found no current subscription.
  static inline const QString stillExpiredText = QStringLiteral("تم التحقق: لا يوجد اشتراك ساري حتى الآن.");
  static inline const QString renewalPendingTitle = QStringLiteral("لديك طلب اشتراك قيد المراجعة");

  // The page is built each time the tools open, so it starts afresh after they were closed.
  TeacherSubscriptionGate(AppServices& services, Builder build, QWidget* parent = nullptr);
  // A screen a page made once for itself: hidden while the tools are closed, shown again as it
  // was when they open.
  TeacherSubscriptionGate(AppServices& services, QWidget* child, QWidget* parent = nullptr);
  // The same screen made by `make` under the gate, where it stays, as soon as the gate is made.
  struct KeptScreen {
    Builder make;
  };
  TeacherSubscriptionGate(AppServices& services, const KeptScreen& screen, QWidget* parent = nullptr);
  ~TeacherSubscriptionGate() override;

  State state() const { return state_; }
  const std::optional<QString>& errorText() const { return errorText_; }
  // The wrapped page while the tools are open; a built page is null while they are closed.
  QWidget* child() const;
  // Checks whose answer was applied so far (an overtaken check's answer is not); tests wait on this.
  int finishedChecks() const { return finishedChecks_; }
  // Whether a check is on its way.
  bool isChecking() const;

 signals:
  void stateChanged(TeacherSubscriptionGate::State state);
  void checkFinished();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TeacherSubscriptionGate(AppServices& services, Builder build, QWidget* child, QWidget* parent);
  void buildBlockedScreen();
  void addChildScreen();
  QWidget* centredBlock(const QString& name);
  // A view of the blocked screen named `stem` + "View" (put in `view`): a big icon and a heading
  // over the column it gives back, which the view's own texts and buttons go into.
  QVBoxLayout* headedBlock(const QString& stem, QWidget*& view, const QString& iconKey, AppIcon icon,
                           const QColor& color, const QString& title);
  // With `announce`, a check that finds the subscription still missing says so.
  void checkAccess(bool showLoading = true, bool announce = false);
  QCoro::Task<> openSupport();
  QCoro::Task<> openRenewal();
  QCoro::Task<> signOut();
  void setState(State state);
  // Brings the screen in line with the state: the page while active, else the blocked view.
  void render();

  AppServices& services_;
  std::shared_ptr<SubscriptionRepository> repository_;
  Builder build_;
  QPointer<QWidget> child_;
  State state_ = State::Loading;
  std::optional<QString> errorText_;
  QTimer* recheckTimer_ = nullptr;
  bool started_ = false;
  int finishedChecks_ = 0;
  PageLoad* checks_ = nullptr;

  QStackedWidget* screens_ = nullptr;
  QWidget* blocked_ = nullptr;
  QStackedWidget* views_ = nullptr;
  QWidget* loadingView_ = nullptr;
  QWidget* unavailableView_ = nullptr;
  QWidget* unauthorizedView_ = nullptr;
  QWidget* expiredView_ = nullptr;
  QLabel* errorLabel_ = nullptr;
  QFrame* pendingNote_ = nullptr;
  QLabel* checkedLabel_ = nullptr;
  bool renewalPending_ = false;
  // Local time of the last check that found no current subscription.
  QString checkedAt_;
};
