/*
 * Builds the page on which a teacher picks a plan and a payment method and sends a renewal
 * request. Every change goes one way: a load or a send runs as a coroutine through its own
 * PageLoad, its result handlers write the page's fields, and render() copies those fields to the
 * widgets. Clicks on the radio buttons write the chosen plan id and payment method straight into
 * the same fields, which submitRequest() reads later. The pending flag links the two paths, since
 * a load can set it and a successful send sets it too, and either way the form gives way to a
 * notice.
 */
#include "app/features/subscriptions/presentation/teacher_subscription_renewal_page.h"
#include "platform/ui/plain_text.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/centred_column.h"
#include "app/core/widgets/choice_card.h"
#include "app/core/widgets/held_views.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/text_line.h"
#include "app/features/subscriptions/data/subscription_rows.h"

#include <QButtonGroup>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
using P = PageKit;

// A card with an icon beside a title and a line under the title.
QFrame* renewalNoticeCard(QWidget* parent, AppIcon icon, const QString& kind, const QColor& color, const QString& title,
                          const QString& line, const QString& name) {
  // The texts get object names derived from the card's own, so "renewalPendingCard" holds
  // "renewalPendingCardTitle" and "renewalPendingCardText".
  const auto [card, row] = P::cardRow(parent, name, {16, 14, 16, 14}, 14);
  row->addWidget(P::icon(card, kind, icon, color, 32), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  texts->addWidget(wrappedLine(card, title, name + QStringLiteral("Title"), 16, true));
  texts->addWidget(wrappedLine(card, line, name + QStringLiteral("Text"), 0, false, P::grey));
  row->addLayout(texts, 1);
  return card;
}

// Plans and the pending flag, with the repository kept while they are read.
QCoro::Task<SubscriptionRepository::RenewalData> readRenewal(std::shared_ptr<SubscriptionRepository> repository) {
  co_return co_await repository->loadRenewal();
}

// Everything is taken by value, so the coroutine holds its own repository reference and its own
// strings across the suspension. With references, the temporaries made from the input fields would
// be gone before the request finished.
QCoro::Task<> sendRenewal(std::shared_ptr<SubscriptionRepository> repository, QString planId, QString method,
                          QString reference, QString note) {
  co_await repository->submitRenewal(planId, method, reference, note);
}
}  // namespace

// Builds the widgets once, the notices and the form together, and leaves it to render() to fill
// them and choose which are visible. The first load starts at the very end, when everything
// render() touches exists.
TeacherSubscriptionRenewalPage::TeacherSubscriptionRenewalPage(AppServices& services, QWidget* parent)
    : QWidget(parent), repository_(services.get<SubscriptionRepository>()) {
  // The reload handler goes through loads_, which is made at the end of this constructor, so it
  // must not run before then.
  QVBoxLayout* host = framePage(this, {.name = QStringLiteral("TeacherSubscriptionRenewalPage"),
                                       .title = QStringLiteral("تجديد اشتراك المعلم"),
                                       .reload = [this] { loadData(); }})
                          .host;

  // One column of a readable width, centred in the page.
  body_ = new PageBody(host);
  body_->setObjectName(QStringLiteral("renewalBody"));
  host->setStretchFactor(body_, 1);
  const auto [scroll, across, content] =
      centredScrollColumn(body_->contentParent(), QStringLiteral("renewalList"), 760);
  body_->setContent(scroll);
  scroll->widget()->setProperty("scrollBody", true);
  across->setContentsMargins(20, 16, 20, 24);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);

  QFrame* lead = P::card(content, QStringLiteral("renewalInfoCard"));
  auto* leadRow = new QHBoxLayout(lead);
  leadRow->setContentsMargins(16, 14, 16, 14);
  leadRow->addWidget(wrappedLine(
      lead, QStringLiteral("اختر الباقة وطريقة الدفع، ثم أرسل الطلب. لا يُفعّل الاشتراك إلا بعد مراجعة الإدارة."),
      QStringLiteral("renewalInfoText")));
  column->addWidget(lead);

  const QColor primary = palette().color(QPalette::Highlight);
  // Both message lines start empty; render() gives them their text and hides whichever has none.
  errorLabel_ = wrappedLine(content, {}, QStringLiteral("renewalErrorText"), 0, true, P::red);
  column->addWidget(errorLabel_);
  successLabel_ = wrappedLine(content, {}, QStringLiteral("renewalSuccessText"), 0, true, primary);
  column->addWidget(successLabel_);

  pendingCard_ = renewalNoticeCard(content, AppIcon::Hourglass, QStringLiteral("hourglass"), P::orange,
                                   QStringLiteral("لديك طلب اشتراك قيد المراجعة"),
                                   QStringLiteral("لا حاجة لإرسال طلب جديد. يمكنك متابعة الطلب عبر الدعم الفني."),
                                   QStringLiteral("renewalPendingCard"));
  column->addWidget(pendingCard_);
  noPlansCard_ = renewalNoticeCard(content, AppIcon::Info, QStringLiteral("info"), P::blue,
                                   QStringLiteral("لا توجد باقات متاحة حاليًا"),
                                   QStringLiteral("يرجى التواصل مع الدعم الفني حتى تفعّل الإدارة باقات الاشتراك."),
                                   QStringLiteral("renewalNoPlansCard"));
  column->addWidget(noPlansCard_);

  // The request form.
  form_ = new QWidget(content);
  form_->setObjectName(QStringLiteral("renewalForm"));
  auto* form = new QVBoxLayout(form_);
  form->setContentsMargins(0, 0, 0, 0);
  form->setSpacing(12);
  form->addWidget(wrappedLine(form_, QStringLiteral("اختر الباقة"), QStringLiteral("renewalPlansHeading"), 17, true));
  // Each radio button sits in its own card, and Qt's automatic exclusivity works only among
  // buttons with the same parent. The group is what makes one choice clear another. It must exist
  // before a card is made, since makePlanCard() adds to it.
  planGroup_ = new QButtonGroup(this);
  // Three callbacks drive the column: make a card, fill it from a plan, and give the plan's id as
  // its key. The making step ignores the plan, so whatever depends on the plan belongs in
  // fillPlanCard().
  planCards_ = new KeyedColumn(
      overViews<SubscriptionPlanRow>([this](const SubscriptionPlanRow&, QWidget* parent) { return makePlanCard(parent); }),
      overViews<SubscriptionPlanRow>([this](QWidget* card, const SubscriptionPlanRow& plan) { fillPlanCard(card, plan); }),
      form_, overViews<SubscriptionPlanRow>([](const SubscriptionPlanRow& plan) { return plan.id(); }));
  planCards_->setObjectName(QStringLiteral("renewalPlans"));
  planCards_->setSpacing(10);
  form->addWidget(planCards_);

  form->addWidget(wrappedLine(form_, QStringLiteral("طريقة الدفع"), QStringLiteral("renewalMethodsHeading"), 17, true));
  auto* methodGroup = new QButtonGroup(this);
  // The first of each pair is the label the teacher reads; the second is the value that is sent
  // with the request and also forms the object names.
  const QList<std::pair<QString, QString>> methods{
      {QStringLiteral("محفظة إلكترونية"), SubscriptionRepository::wallet},
      {QStringLiteral("حوالة بنكية"), SubscriptionRepository::bankTransfer},
      {QStringLiteral("دفع إلكتروني مباشر"), SubscriptionRepository::electronic}};
  for (const auto& [text, value] : methods) {
    QFrame* card = P::card(form_, QStringLiteral("method_") + value + QStringLiteral("Card"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 8, 12, 8);
    auto* radio = new QRadioButton(text, card);
    radio->setObjectName(QStringLiteral("method_") + value);
    radio->setProperty("value", value);
    radio->setCursor(Qt::PointingHandCursor);
    row->addWidget(radio, 1);
    makeChoiceCard(card, radio);
    methodGroup->addButton(radio);
    methodButtons_ << radio;
    // The value is copied into the handler because the list it comes from ends with the
    // constructor. A switch toggles two buttons, one off and one on; acting only on the one turned
    // on keeps the result independent of the order of the two signals.
    connect(radio, &QRadioButton::toggled, this, [this, value = value](bool on) {
      if (on) paymentMethod_ = value;
    });
    form->addWidget(card);
  }

  LabeledField reference = makeLabeledField(form_, QStringLiteral("رقم العملية أو مرجع الدفع (اختياري)"),
                                            QStringLiteral("renewalReference"));
  paymentReference_ = reference.edit;
  form->addWidget(reference.box);
  auto* noteLabel = tx::plainLabel(QStringLiteral("ملاحظات للإدارة (اختياري)"), form_);
  noteLabel->setObjectName(QStringLiteral("renewalNoteLabel"));
  noteLabel->setProperty("role", "fieldLabel");
  form->addWidget(noteLabel);
  note_ = new QPlainTextEdit(form_);
  note_->setObjectName(QStringLiteral("renewalNote"));
  note_->setAccessibleName(noteLabel->text());
  // Without this, Tab would put a tab character into the note and keyboard users could not move on
  // to the send button.
  note_->setTabChangesFocus(true);
  // Three lines of text, as the field is meant to hold.
  note_->setFixedHeight(QFontMetrics(note_->font()).lineSpacing() * 3 + 2 * int(note_->document()->documentMargin()) +
                        2 * note_->frameWidth() + 8);
  form->addWidget(note_);

  sendButton_ =
      new IconButton(QStringLiteral("إرسال طلب التجديد"), AppIcon::Send, QStringLiteral("renewalSendButton"), form_);
  sendButton_->setMinimumHeight(48);
  connect(sendButton_, &QPushButton::clicked, this, &TeacherSubscriptionRenewalPage::submitRequest);
  form->addWidget(sendButton_);
  form->addWidget(
      wrappedLine(form_,
                  QStringLiteral("ملاحظة: رفع صورة إثبات الدفع غير مفعّل في هذه الصفحة بعد؛ أرسل مرجع العملية "
                                 "أو تواصل مع الدعم لترتيب الإثبات."),
                  QStringLiteral("renewalProofNote"), 12, false, P::grey));
  column->addWidget(form_);
  // Takes up the spare height, so the column stays at the top when notices or the form are hidden.
  column->addStretch(1);

  // Both trackers share render() as their callback, and render() asks each whether it is busy, so
  // both must exist before the first load starts.
  loads_ = new PageLoad(this, [this] { render(); });
  sends_ = new PageLoad(this, [this] { render(); });
  loadData();
}

TeacherSubscriptionRenewalPage::~TeacherSubscriptionRenewalPage() = default;

int TeacherSubscriptionRenewalPage::finishedLoads() const { return loads_->finishedCount(); }
int TeacherSubscriptionRenewalPage::finishedSends() const { return sends_->finishedCount(); }

// Joins price with currency, duration and description by bullets. A price of 100, currency USD and
// 30 days without a description give "100 USD • 30 يومًا"; a missing price gives "— USD" at the
// start. A description of blanks alone is left out, while any other is added untrimmed.
QString TeacherSubscriptionRenewalPage::planLine(const SubscriptionPlanRow& plan) {
  const QString none = QStringLiteral("—");
  QStringList parts;
  parts << plan.price().value_or(none) + QLatin1Char(' ') + plan.currency();
  parts << plan.durationDays().value_or(none) + QStringLiteral(" يومًا");
  const QString description = plan.description();
  if (!description.trimmed().isEmpty()) parts << description;
  return parts.join(QStringLiteral(" • "));
}

// ---- loading and sending ----------------------------------------------------------------------

void TeacherSubscriptionRenewalPage::loadData() {
  // Clears the old error but leaves successText_ alone, so the confirmation of a sent request
  // outlives a reload. If the load fails, only the error is set: the plans, the choice and the
  // pending flag keep their earlier values.
  errorText_.reset();
  loads_->start<SubscriptionRepository::RenewalData>(
      readRenewal(repository_),
      [this](SubscriptionRepository::RenewalData data) {
        plans_ = std::move(data.plans);
        // Each successful load moves the choice to the first plan, so the selected id cannot name
        // a plan that has left the list. With no plans it stays empty, which submitRequest()
        // checks before it dereferences it.
        selectedPlanId_.reset();
        if (!plans_.isEmpty()) selectedPlanId_ = plans_.at(0).id();
        pendingRequest_ = data.pendingRequest;
      },
      [this](const std::exception& e) { errorText_ = AppErrorMessage::safeMessage(e); });
}

void TeacherSubscriptionRenewalPage::submitRequest() {
  // Stops a request without a plan, a second one while another waits for review, and a repeated
  // click during a send. The check stands on its own and does not rely on the form being hidden or
  // the button being busy.
  if (!selectedPlanId_ || pendingRequest_ || sends_->isBusy()) return;
  errorText_.reset();
  successText_.reset();
  // The field texts are read here, at the click, so the request carries what was entered at that
  // moment.
  sends_->start(
      sendRenewal(repository_, *selectedPlanId_, paymentMethod_, paymentReference_->text(), note_->toPlainText()),
      [this] {
        // Set here without a new load; the next render() hides the form and shows the pending
        // notice beside the success text. After a failure the flag stays false, so the form
        // remains with its entries for another try.
        pendingRequest_ = true;
        successText_ = QStringLiteral("تم إرسال طلب التجديد للمراجعة. سيُفعّل الاشتراك بعد موافقة الإدارة.");
      },
      [this](const std::exception& e) {
        errorText_ = QStringLiteral("تعذر إرسال الطلب: ") + AppErrorMessage::safeMessage(e);
      });
}

// ---- screen -----------------------------------------------------------------------------------

QWidget* TeacherSubscriptionRenewalPage::makePlanCard(QWidget* parent) {
  const auto [card, column] = P::cardColumn(parent, QStringLiteral("renewalPlanCard"), {12, 10, 12, 10}, 4);
  auto* radio = new QRadioButton(card);
  radio->setObjectName(QStringLiteral("renewalPlanChoice"));
  radio->setCursor(Qt::PointingHandCursor);
  column->addWidget(radio);
  QLabel* line = wrappedLine(card, {}, QStringLiteral("renewalPlanLine"), 0, false, P::grey);
  line->setContentsMargins(28, 0, 0, 0);
  column->addWidget(line);
  makeChoiceCard(card, radio);
  planGroup_->addButton(radio);
  // The id is read when the button is toggled, not when the card is made, because fillPlanCard()
  // sets it later.
  connect(radio, &QRadioButton::toggled, this, [this, radio](bool on) {
    if (on) selectedPlanId_ = radio->property("value").toString();
  });
  return card;
}

void TeacherSubscriptionRenewalPage::fillPlanCard(QWidget* card, const SubscriptionPlanRow& plan) {
  // The lookups here go by the object names given in makePlanCard() and their results are used
  // unchecked, so the names must change in both places together.
  auto* radio = card->findChild<QRadioButton*>(QStringLiteral("renewalPlanChoice"));
  radio->setText(plan.nameOr(QStringLiteral("باقة")));
  // Ties the button to its plan: the toggle handler reads this id into selectedPlanId_, and
  // render() compares it to find the button to check.
  radio->setProperty("value", plan.id());
  // The line may open with a price and a Latin currency code: right-to-left marks at its start and
  // around each bullet keep it read right to left, each part where it belongs.
  const QChar mark(0x200F);
  // The marks go into the displayed copy only; planLine() returns the text without them. The
  // replacement looks for exactly the separator planLine() joins with, so the two must stay the
  // same.
  QString shown = planLine(plan);
  shown.replace(QStringLiteral(" • "), QStringLiteral(" ") + mark + QStringLiteral("•") + mark + QStringLiteral(" "));
  card->findChild<QLabel*>(QStringLiteral("renewalPlanLine"))->setText(mark + shown);
}

// Brings every widget in line with the fields and can run any number of times. While a load runs
// it shows just the loading view and leaves the rest untouched until the load ends.
void TeacherSubscriptionRenewalPage::render() {
  if (loads_->isBusy()) {
    body_->showLoading();
    return;
  }
  body_->showContent();
  errorLabel_->setText(errorText_.value_or(QString()));
  errorLabel_->setVisible(errorText_.has_value());
  successLabel_->setText(successText_.value_or(QString()));
  successLabel_->setVisible(successText_.has_value());
  // Exactly one of the three is visible. A pending request wins even with no plans; without one,
  // an empty list shows the notice and, say, three plans show the form.
  pendingCard_->setVisible(pendingRequest_);
  noPlansCard_->setVisible(!pendingRequest_ && plans_.isEmpty());
  form_->setVisible(!pendingRequest_ && !plans_.isEmpty());

  // The rows come first, because cards made for new plans join planGroup_ and the loop below has
  // to find them there.
  planCards_->setRows(plans_);
  // Checking a button fires its toggle handler, which writes back the same id, so nothing changes.
  // A teacher's own click has already updated selectedPlanId_, so a later render() does not undo
  // it.
  for (QAbstractButton* button : planGroup_->buttons())
    if (selectedPlanId_ && button->property("value").toString() == *selectedPlanId_ && !button->isChecked())
      button->setChecked(true);
  // Also puts the starting payment method on screen, since the buttons are made without one being
  // checked.
  for (QRadioButton* radio : methodButtons_)
    if (radio->property("value").toString() == paymentMethod_ && !radio->isChecked()) radio->setChecked(true);

  // The inputs are locked during a send, so the form keeps showing what was sent, and are released
  // by the render() that follows its end.
  const bool sending = sends_->isBusy();
  sendButton_->setBusy(sending, QStringLiteral("جارٍ إرسال الطلب..."));
  for (QAbstractButton* button : planGroup_->buttons()) button->setEnabled(!sending);
  for (QRadioButton* radio : methodButtons_) radio->setEnabled(!sending);
  paymentReference_->setEnabled(!sending);
  note_->setEnabled(!sending);
}
