/*
 * Shows what teacher subscriptions are worth and lets an administrator record a payment or move
 * the dates of one. A load brings a ledger of subscriptions, requests and teacher names; render()
 * turns it into totals, a filterable card list and the pending requests. A card button leads by
 * subscription id to a dialog, whose save signal starts a coroutine that reads the fields and
 * hands the write to runWrite. The page never edits its rows itself: changed figures arrive
 * through another load(). The ledger held by loads_ is the shared state behind the cards, the
 * filter and the dialogs.
 */
#include "app/features/admin/presentation/admin_subscription_finance_page.h"

#include "app/core/format/value_text.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/date_time_fields.h"
#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/write_action.h"
#include "app/core/widgets/held_cards.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/info_cards.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/rows_load.h"
#include "app/core/widgets/search_field.h"
#include "app/features/admin/data/finance_rows.h"
#include "platform/ui/snack_bar.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
using P = PageKit;
using Ledger = SubscriptionFinanceRepository::Ledger;

// Stands in for a missing date, a missing status and a blank card line, so an absent value looks
// the same throughout the page.
const QString kFinanceDash = QStringLiteral("—");
// Both date pickers stay between these two days, and a stored start outside them is pulled to the
// nearer one before it is shown.
const QDate kFirstPickableDay(2000, 1, 1);
const QDate kLastPickableDay(2100, 1, 1);

// A row without a status code gives the dash, while a code missing from the table is shown as it
// came, so a status added by the backend still reads as something.
QString financeStatusLabel(const FinanceRow& row) {
  const std::optional<QString> value = row.statusCode();
  if (!value) return kFinanceDash;
  static const QHash<QString, QString> labels{{QStringLiteral("active"), QStringLiteral("نشط")},
                                              {QStringLiteral("expired"), QStringLiteral("منتهي")},
                                              {QStringLiteral("cancelled"), QStringLiteral("ملغى")},
                                              {QStringLiteral("pending_review"), QStringLiteral("قيد المراجعة")},
                                              {QStringLiteral("approved"), QStringLiteral("مقبول")},
                                              {QStringLiteral("rejected"), QStringLiteral("مرفوض")}};
  return labels.value(*value, *value);
}

// Codes not named here, "approved" and "rejected" among them, fall through to grey.
QColor financeStatusColor(const QString& status) {
  if (status == QLatin1String("active")) return P::green;
  if (status == QLatin1String("expired") || status == QLatin1String("cancelled")) return P::red;
  if (status == QLatin1String("pending_review")) return P::orange;
  return P::grey;
}

// A value of spaces alone counts as blank and becomes the dash; other values are passed on
// untrimmed.
std::pair<QString, QString> financeLine(const QString& label, const QString& value) {
  return {label, value.trimmed().isEmpty() ? kFinanceDash : value};
}

// Adds one caption-and-figure column to the row and returns the figure's label, which the page
// keeps so that render() can replace the starting "0". The figure wraps because a total may list
// several currencies. Equal stretch shares the width between the metrics.
QLabel* financeMetric(QWidget* parent, QHBoxLayout* row, const QString& label, const QString& name) {
  auto* box = new QWidget(parent);
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->addWidget(P::label(box, label, {}, 0, false, P::grey));
  QLabel* value = P::label(box, QStringLiteral("0"), name, 16, true);
  value->setWordWrap(true);
  col->addWidget(value);
  row->addWidget(box, 1);
  return value;
}

// Reads "12", "12.5" or "-5"; anything else is none.
std::optional<double> typedAmount(const QString& text) {
  static const QRegularExpression number(QStringLiteral("^[-+]?[0-9]+(\\.[0-9]+)?$"));
  const QString trimmed = text.trimmed();
  if (!number.match(trimmed).hasMatch()) return std::nullopt;
  return trimmed.toDouble();
}

// A free coroutine taking the shared pointer by value: its frame owns a reference, so the
// repository outlives a suspended load even if the page is destroyed meanwhile.
QCoro::Task<Ledger> loadLedger(std::shared_ptr<SubscriptionFinanceRepository> repository) {
  co_return co_await repository->load();
}

// The payment and the repository are held in the coroutine's own frame, so the write needs neither
// the dialog nor the page while it is suspended.
QCoro::Task<> recordFinancePayment(std::shared_ptr<SubscriptionFinanceRepository> repository,
                                   SubscriptionFinanceRepository::Payment payment) {
  co_await repository->recordPayment(std::move(payment));
}

// Like recordFinancePayment(), it takes its arguments by value so that they last until the update
// finishes.
QCoro::Task<> moveFinanceDates(std::shared_ptr<SubscriptionFinanceRepository> repository, QString id,
                               QDateTime startsAt, QDateTime endsAt) {
  co_await repository->updateDates(std::move(id), std::move(startsAt), std::move(endsAt));
}

QDate clampedDay(QDate day, QDate first, QDate last) { return qBound(first, day, last); }

}  // namespace

// Builds the widgets from top to bottom, then the loader, then starts the first load. The loader
// comes after the widgets because its callback is render(), which writes to the labels, the search
// and both card lists.
AdminSubscriptionFinancePage::AdminSubscriptionFinancePage(AppServices& services, QWidget* parent)
    : QWidget(parent), services_(&services), repository_(services.get<SubscriptionFinanceRepository>()) {
  QVBoxLayout* host = framePage(this, {.name = QStringLiteral("AdminSubscriptionFinancePage"),
                                       .title = QStringLiteral("الإدارة المالية لاشتراكات المعلمين"),
                                       .reload = [this] { load(); }})
                          .host;
  body_ = new PageBody(host);
  const auto [list, column, content] = scrollColumn(body_->contentParent(), QStringLiteral("financeList"));
  body_->setContent(list);

  QFrame* summary = P::card(content, QStringLiteral("financeSummary"));
  auto* summaryColumn = new QVBoxLayout(summary);
  summaryColumn->addWidget(P::label(summary, QStringLiteral("ملخص القيم المسجلة"), {}, 16, true));
  auto* metrics = new QHBoxLayout;
  activeTotal_ =
      financeMetric(summary, metrics, QStringLiteral("قيمة الاشتراكات النشطة"), QStringLiteral("activeTotal"));
  expiredTotal_ =
      financeMetric(summary, metrics, QStringLiteral("قيمة الاشتراكات المنتهية"), QStringLiteral("expiredTotal"));
  pendingTotal_ = financeMetric(summary, metrics, QStringLiteral("طلبات قيد المراجعة"), QStringLiteral("pendingTotal"));
  summaryColumn->addLayout(metrics);
  column->addWidget(summary);

  searchField_ =
      new SearchField(QStringLiteral("financeSearch"), QStringLiteral("ابحث باسم المعلم أو الباقة أو المعرف"), content);
  connect(searchField_, &SearchField::searchChanged, this, [this] { applyFilter(); });
  column->addWidget(searchField_);
  auto* filterRow = new QHBoxLayout;
  filterRow->addWidget(P::label(content, QStringLiteral("حالة الاشتراك"), {}, 0, false, P::grey));
  statusFilter_ = new QComboBox(content);
  statusFilter_->setObjectName(QStringLiteral("statusFilter"));
  statusFilter_->addItem(QStringLiteral("كل الحالات"), QStringLiteral("all"));
  statusFilter_->addItem(QStringLiteral("نشط"), QStringLiteral("active"));
  statusFilter_->addItem(QStringLiteral("منتهي"), QStringLiteral("expired"));
  statusFilter_->addItem(QStringLiteral("ملغى"), QStringLiteral("cancelled"));
  // Connected after the items are added: the first addItem() moves the current index from -1 to 0,
  // and the signal would otherwise run applyFilter() before subscriptionCards_ exists.
  connect(statusFilter_, &QComboBox::currentIndexChanged, this, [this] { applyFilter(); });
  filterRow->addWidget(statusFilter_, 1);
  column->addLayout(filterRow);

  subscriptionsHeading_ = P::label(content, {}, QStringLiteral("subscriptionsHeading"), 16, true);
  column->addWidget(subscriptionsHeading_);
  subscriptionsEmpty_ = P::label(content, QStringLiteral("لا توجد اشتراكات مطابقة."),
                                 QStringLiteral("subscriptionsEmpty"), 0, false, P::grey);
  column->addWidget(subscriptionsEmpty_);
  // The last function gives each card its subscription id as key. The button handler turns the row
  // number back into that id through keyAt(), because a filtered list's row numbers do not match
  // positions in the ledger.
  subscriptionCards_ =
      new InfoCardList(content, QStringLiteral("subscriptionCards"),
                       new InfoCardModel(viewedBy<FinanceRow>([this](const FinanceRow& row) { return subscriptionLook(row); }),
                                         nullptr,
                                         viewedBy<FinanceRow>([](const FinanceRow& row) { return row.subscriptionId(); })));
  subscriptionCards_->growWithRows();
  connect(subscriptionCards_, &InfoCardList::buttonActivated, this, [this](int row, const QString& name) {
    const QString id = subscriptionCards_->cards()->keyAt(row);
    // These names must stay equal to the button names set in subscriptionLook(); a name that
    // matches neither does nothing.
    if (name == QLatin1String("editDatesButton")) openDates(id);
    if (name == QLatin1String("recordPaymentButton")) openPayment(id);
  });
  // A long list is matched on a worker, so the number of rows can change after applyFilter() has
  // returned; the heading is recounted when the model reports its rows.
  connect(subscriptionCards_->cards(), &SharedRowsModel::rowsShown, this, [this] { showFilteredCount(); });
  column->addWidget(subscriptionCards_);
  column->addWidget(P::divider(content));
  requestsHeading_ = P::label(content, {}, QStringLiteral("requestsHeading"), 16, true);
  column->addWidget(requestsHeading_);
  requestCards_ = new InfoCardList(content, QStringLiteral("financeRequestCards"),
                                   new InfoCardModel(viewedBy<FinanceRow>([this](const FinanceRow& row) { return requestLook(row); })));
  requestCards_->growWithRows();
  column->addWidget(requestCards_);
  column->addStretch();

  loads_ = new KeptLoad<Ledger>(
      this, [this] { render(); }, ownFailureText);
  P::addPullToRefresh(this, [this] { load(); });
  load();
}

bool AdminSubscriptionFinancePage::isLoading() const { return loads_->isBusy(); }
int AdminSubscriptionFinancePage::loadCount() const { return loads_->finishedCount(); }

// Adds up amounts per currency, since different currencies cannot share one sum. Rows of 1000 EGP,
// 500 USD and 250 EGP, in minor units, give 1250 for EGP, then 500 for USD, joined by a dot. Rows
// without a currency code form a group of their own, and no rows at all gives "0".
QString AdminSubscriptionFinancePage::totalsText(const HeldRows<FinanceRow>& rows) {
  QStringList order;
  QHash<QString, qint64> sums;
  for (const FinanceRow& entry : rows) {
    const QString key = entry.currencyCode().value_or(QStringLiteral("غير محدد"));
    // The hash has no dependable order, so the list remembers the order in which currencies first
    // appear. The test must precede the addition, which inserts the key.
    if (!sums.contains(key)) order << key;
    sums[key] += entry.amountMinor();
  }
  if (order.isEmpty()) return QStringLiteral("0");
  QStringList parts;
  for (const QString& key : order) parts << ValueText::minorUnitsText(sums.value(key)) + QLatin1Char(' ') + key;
  return parts.join(QStringLiteral(" · "));
}

// Trimming drops the space left at the end when the currency is empty.
QString AdminSubscriptionFinancePage::moneyText(qint64 minorUnits, const QString& currency) {
  return (ValueText::minorUnitsText(minorUnits) + QLatin1Char(' ') + currency).trimmed();
}

// The day is the reader's local one: 22:30 UTC on 4 May shows as 5 May on a machine at UTC+3.
// saveDates() builds its moments in local time too, so a saved day reads back as the same day.
QString AdminSubscriptionFinancePage::dateText(const std::optional<QDateTime>& at) {
  if (!at) return kFinanceDash;
  return at->toLocalTime().toString(QStringLiteral("yyyy/MM/dd"));
}

void AdminSubscriptionFinancePage::load() { loads_->fetch(loadLedger(repository_)); }

// A teacher missing from the ledger's names is shown by id, so a card's title does not go blank
// for want of a name.
QString AdminSubscriptionFinancePage::teacherName(const FinanceRow& row) const {
  const QString id = row.teacherId();
  return loads_->value().names.value(id, id);
}

// Combines the search box and the status list into one match for the subscription cards; the
// totals and the requests are not filtered by it. It runs when either control changes and again on
// every successful render.
void AdminSubscriptionFinancePage::applyFilter() {
  const QString term = searchField_->text().trimmed().toLower();
  const QString filter = statusFilter_->currentData().toString();
  // Named, so that setting the same search again (a reload) keeps the reader's place.
  const QString key = term + QLatin1Char('\n') + filter;
  // With nothing to narrow by, an empty match keeps every row. The key is still passed, so going
  // back to the full list counts as a different search from the one before.
  if (term.isEmpty() && filter == QLatin1String("all")) return subscriptionCards_->cards()->setMatch({}, key);
  // Runs on a worker thread for a long list: it reads only the row and its own copies.
  const QHash<QString, QString> names = loads_->value().names;
  subscriptionCards_->cards()->setMatch(
      viewedBy<FinanceRow>([names, term, filter](const FinanceRow& entry) {
        // The status is tested first and must be equal; the term may then appear in the teacher's
        // name, the teacher's id or the plan name. For a teacher without a name the id still
        // matches, which is also what the card shows.
        if (filter != QLatin1String("all") && filter != entry.status()) return false;
        const QString teacher = entry.teacherId();
        return term.isEmpty() || names.value(teacher).toLower().contains(term) || teacher.toLower().contains(term) ||
               entry.planName().toLower().contains(term);
      }),
      key);
}

// Counts the rows that pass the filter, not the whole ledger, and swaps the card list for the "no
// matches" line when none do.
void AdminSubscriptionFinancePage::showFilteredCount() {
  const int shown = subscriptionCards_->cards()->rowCount();
  subscriptionsHeading_->setText(QStringLiteral("الاشتراكات المسجلة (") + QString::number(shown) + QLatin1Char(')'));
  subscriptionsEmpty_->setVisible(shown == 0);
  subscriptionCards_->setVisible(shown > 0);
}

// Runs when the loader's state changes. While a load or an error takes the page's place it stops
// early, so the figures and cards are filled from a finished ledger only.
void AdminSubscriptionFinancePage::render() {
  if (loads_->showLoadOrError(body_, QStringLiteral("تعذر تحميل البيانات المالية"), [this] { load(); })) {
    // The button exists only in some of these states, hence the null test before its text is
    // changed.
    if (auto* retry = body_->findChild<QPushButton*>(QStringLiteral("retryButton")))
      retry->setText(QStringLiteral("إعادة المحاولة"));
    return;
  }
  const auto withStatus = [](const HeldRows<FinanceRow>& rows, const char* status) {
    return rows.filtered([status](const FinanceRow& row) { return row.status() == QLatin1String(status); });
  };
  // Totals are taken from the whole ledger, so searching does not change them. A cancelled
  // subscription has a card but enters neither sum.
  activeTotal_->setText(totalsText(withStatus(loads_->value().subscriptions, "active")));
  expiredTotal_->setText(totalsText(withStatus(loads_->value().subscriptions, "expired")));
  // Filtered once and used for the total, the heading's count and the request cards, so the three
  // agree. Requests in any other status are not shown.
  const HeldRows<FinanceRow> pending = withStatus(loads_->value().requests, "pending_review");
  pendingTotal_->setText(totalsText(pending));

  // The names came with the rows: a search by name reads them from this load.
  applyFilter();
  showHeldRows(subscriptionCards_->cards(), loads_->value().subscriptions);
  showFilteredCount();
  requestsHeading_->setText(QStringLiteral("طلبات الاشتراك قيد المراجعة (") + QString::number(pending.size()) +
                            QLatin1Char(')'));
  showHeldRows(requestCards_->cards(), pending);
  body_->showContent();
}

// Builds one subscription's card from its row and the ledger's names. Blank values become dashes
// through financeLine(), and the payment button is disabled once nothing remains to be paid.
InfoCardLook AdminSubscriptionFinancePage::subscriptionLook(const FinanceRow& entry) const {
  InfoCardLook look;
  look.title = teacherName(entry);
  look.chip = financeStatusLabel(entry);
  look.chipColor = financeStatusColor(entry.status());
  const QString currency = entry.currency();
  look.lines = {financeLine(QStringLiteral("الباقة"), entry.planName()),
                financeLine(QStringLiteral("القيمة المسجلة"), moneyText(entry.amountMinor(), currency)),
                financeLine(QStringLiteral("بداية الاشتراك"), dateText(entry.startsAt())),
                financeLine(QStringLiteral("نهاية الاشتراك"), dateText(entry.endsAt())),
                financeLine(QStringLiteral("المبلغ المحصل"), moneyText(entry.paidMinor(), currency)),
                financeLine(QStringLiteral("المبلغ المتبقي"), moneyText(entry.remainingMinor(), currency)),
                financeLine(QStringLiteral("تاريخ التسجيل"), dateText(entry.createdAt()))};
  look.buttons = {{.name = QStringLiteral("editDatesButton"),
                   .text = QStringLiteral("تعديل المدة / تمديد"),
                   .icon = AppIcon::Edit,
                   .color = P::blue},
                  {.name = QStringLiteral("recordPaymentButton"),
                   .text = QStringLiteral("تسجيل تحصيل"),
                   .icon = AppIcon::Payments,
                   .color = P::blue,
                   .filled = true,
                   .enabled = entry.remainingMinor() > 0}};
  look.note = QStringLiteral("معرف الاشتراك: ") + entry.subscriptionId();
  return look;
}

InfoCardLook AdminSubscriptionFinancePage::requestLook(const FinanceRow& entry) const {
  InfoCardLook look;
  look.title = teacherName(entry);
  look.accent = P::orange;
  look.framed = true;
  look.lines = {financeLine(QStringLiteral("الباقة"), entry.planName()),
                financeLine(QStringLiteral("المبلغ المطلوب"), moneyText(entry.amountMinor(), entry.currency())),
                financeLine(QStringLiteral("الحالة"), financeStatusLabel(entry)),
                financeLine(QStringLiteral("تاريخ الطلب"), dateText(entry.createdAt()))};
  return look;
}

// Looks the id up in the current ledger and gives none if no row has it, for instance after a
// reload dropped the subscription; both dialogs then stay closed.
std::optional<Held<FinanceRow>> AdminSubscriptionFinancePage::subscriptionOf(const QString& id) const {
  return firstHeld(loads_->value().subscriptions, [&id](const FinanceRow& row) { return row.subscriptionId() == id; });
}

// Shows the form and returns at once; the rest happens in savePayment() when the dialog asks to
// save. Only the id is carried over, and the fields are found again by object name, so the names
// given here must match those read there.
void AdminSubscriptionFinancePage::openPayment(const QString& subscriptionId) {
  const std::optional<Held<FinanceRow>> row = subscriptionOf(subscriptionId);
  if (!row) return;
  auto* dialog = new FormDialog(this, QStringLiteral("paymentDialog"), QStringLiteral("تسجيل تحصيل اشتراك"),
                                QStringLiteral("تسجيل"), AppIcon::Payments);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->column()->addWidget(P::label(
      // Isolated, so the amount keeps its place before the currency inside the Arabic sentence.
      dialog,
      QStringLiteral("المتبقي: ") + QChar(0x2066) +
          moneyText(row->remainingMinor(), row->currency()) + QChar(0x2069),
      QStringLiteral("remainingText"), 0, true));
  QLineEdit* amount = dialog->addLine(QStringLiteral("مبلغ التحصيل"), QStringLiteral("paymentAmount"));
  PageKit::numberField(amount);
  dialog->column()->addWidget(P::label(dialog, QStringLiteral("طريقة الدفع"), {}, 0, false, P::grey));
  auto* method = new QComboBox(dialog);
  method->setObjectName(QStringLiteral("paymentMethod"));
  // The second argument is the code sent with the payment, and the first is only what the reader
  // sees, so a label can be reworded without changing the recorded method.
  method->addItem(QStringLiteral("نقدًا"), QStringLiteral("cash"));
  method->addItem(QStringLiteral("تحويل بنكي"), QStringLiteral("bank_transfer"));
  method->addItem(QStringLiteral("محفظة إلكترونية"), QStringLiteral("wallet"));
  method->addItem(QStringLiteral("دفع إلكتروني"), QStringLiteral("electronic"));
  method->addItem(QStringLiteral("أخرى"), QStringLiteral("other"));
  dialog->column()->addWidget(method);
  dialog->addInput(method);
  dialog->addLine(QStringLiteral("رقم المرجع (اختياري)"), QStringLiteral("paymentReference"));
  dialog->addArea(QStringLiteral("ملاحظات (اختياري)"), QStringLiteral("paymentNotes"), 2);
  // The dialog deletes itself on close, so the handler holds a guarded pointer that turns null
  // instead of dangling.
  QPointer<FormDialog> guard(dialog);
  connect(dialog, &FormDialog::saveRequested, this, [this, guard, subscriptionId] {
    tx::detach(savePayment(guard, subscriptionId), "record subscription payment");
  });
  dialog->open();
}

QCoro::Task<> AdminSubscriptionFinancePage::savePayment(QPointer<FormDialog> dialog, QString subscriptionId) {
  // A closed dialog or a save already under way ends here, so a second press does not record the
  // payment twice. Nothing suspends between this test and the reading of the fields, so the dialog
  // stays valid for those reads.
  if (!dialog || dialog->isSaving()) co_return;
  const std::optional<double> amount =
      typedAmount(dialog->findChild<QLineEdit*>(QStringLiteral("paymentAmount"))->text());
  if (!amount || *amount <= 0) {
    // Nothing is sent; what was typed stays for correcting.
    tx::SnackBar::show(this, QStringLiteral("أدخل مبلغًا صحيحًا أكبر من صفر."), std::chrono::seconds(4));
    co_return;
  }
  // Everything is copied out of the dialog before the write starts. The amount goes as typed, 12.5
  // for "12.5", and not in the minor units the rows use; the payment time is the moment of saving,
  // in UTC.
  SubscriptionFinanceRepository::Payment payment{
      .subscriptionId = subscriptionId,
      .amount = *amount,
      .paidAt = services_->clock().nowUtc(),
      .method = dialog->findChild<QComboBox*>(QStringLiteral("paymentMethod"))->currentData().toString(),
      .reference = dialog->findChild<QLineEdit*>(QStringLiteral("paymentReference"))->text(),
      .notes = dialog->findChild<QPlainTextEdit*>(QStringLiteral("paymentNotes"))->toPlainText()};
  // Copied to a local so that the write captures the repository itself and does not depend on the
  // page.
  std::shared_ptr<SubscriptionFinanceRepository> repository = repository_;
  std::function<QCoro::Task<>()> write = [repository, payment] { return recordFinancePayment(repository, payment); };
  WriteSpec spec = formWrite(dialog, QStringLiteral("جاري التسجيل..."), QStringLiteral("تعذر تسجيل التحصيل: "),
                             QStringLiteral("تم تسجيل التحصيل بنجاح."));
  co_await runWrite(this, std::move(write), std::move(spec));
}

// Gathers what both forms tell runWrite(): the dialog, the three texts, and a reload that calls
// load(), the way new dates or paid amounts reach the cards.
WriteSpec AdminSubscriptionFinancePage::formWrite(QPointer<FormDialog> dialog, QString busyText, QString failureLead,
                                                  QString successText) {
  WriteSpec spec;
  spec.dialog = dialog;
  spec.busyText = std::move(busyText);
  spec.failureLead = std::move(failureLead);
  spec.successText = std::move(successText);
  spec.reload = [this] { load(); };
  return spec;
}

// Fills the pickers from the stored dates in local time. A missing start becomes now, and a
// missing end becomes 2592000 seconds, or 30 days of 86400, after the start: 10 January proposes 9
// February.
void AdminSubscriptionFinancePage::openDates(const QString& subscriptionId) {
  const std::optional<Held<FinanceRow>> row = subscriptionOf(subscriptionId);
  if (!row) return;
  const QDateTime now = services_->clock().nowUtc().toLocalTime();
  const std::optional<QDateTime> storedStart = row->startsAt();
  const QDateTime start = storedStart ? storedStart->toLocalTime() : now;
  const std::optional<QDateTime> storedEnd = row->endsAt();
  const QDateTime end = storedEnd ? storedEnd->toLocalTime() : start.addSecs(2592000);

  auto* dialog = new FormDialog(this, QStringLiteral("datesDialog"), QStringLiteral("تعديل المدة / تمديد"),
                                QStringLiteral("حفظ"), AppIcon::Edit);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->column()->addWidget(P::label(dialog, QStringLiteral("تاريخ بداية الاشتراك"), {}, 0, false, P::grey));
  auto* startField = new DateField(dialog, QStringLiteral("startDate"));
  startField->setRange(kFirstPickableDay, kLastPickableDay);
  startField->setDate(clampedDay(start.date(), kFirstPickableDay, kLastPickableDay));
  dialog->column()->addWidget(startField);
  dialog->addInput(startField);
  dialog->column()->addWidget(P::label(dialog, QStringLiteral("تاريخ نهاية الاشتراك"), {}, 0, false, P::grey));
  auto* endField = new DateField(dialog, QStringLiteral("endDate"));
  dialog->column()->addWidget(endField);
  dialog->addInput(endField);
  QDate proposedEnd = end.date();
  // The end never lies on or before the start: a start past the end proposes thirty days from it.
  const auto followStart = [startField, endField](QDate proposed) {
    const QDate chosen = startField->date();
    endField->setRange(chosen.addDays(1), kLastPickableDay);
    if (proposed <= chosen) proposed = chosen.addDays(30);
    endField->setDate(qBound(chosen.addDays(1), proposed, kLastPickableDay));
  };
  followStart(proposedEnd);
  // The end's date is read before followStart() narrows the range, so the proposal is what the
  // reader had chosen. The dialog is the context object, which ends the connection along with the
  // fields the lambda points to.
  connect(startField, &DateField::dateChanged, dialog, [followStart, endField] { followStart(endField->date()); });
  QPointer<FormDialog> guard(dialog);
  connect(dialog, &FormDialog::saveRequested, this,
          [this, guard, subscriptionId] { tx::detach(saveDates(guard, subscriptionId), "update subscription dates"); });
  dialog->open();
}

// Follows the same path as savePayment(), with the same guard against a closed or busy dialog. The
// order of the two days is not tested here; it rests on the range followStart() keeps on the end
// field.
QCoro::Task<> AdminSubscriptionFinancePage::saveDates(QPointer<FormDialog> dialog, QString subscriptionId) {
  if (!dialog || dialog->isSaving()) co_return;
  const QDate start = dialog->findChild<DateField*>(QStringLiteral("startDate"))->date();
  const QDate end = dialog->findChild<DateField*>(QStringLiteral("endDate"))->date();
  // The whole of both days: from the first moment of the start day to the last second of the end day.
  const QDateTime startsAt(start, QTime(0, 0, 0), Qt::LocalTime);
  const QDateTime endsAt(end, QTime(23, 59, 59), Qt::LocalTime);
  std::shared_ptr<SubscriptionFinanceRepository> repository = repository_;
  // Captures copies, so each call of the function starts a fresh update with the same id and
  // dates, whatever has become of the dialog.
  std::function<QCoro::Task<>()> write = [repository, subscriptionId, startsAt, endsAt] {
    return moveFinanceDates(repository, subscriptionId, startsAt, endsAt);
  };
  WriteSpec spec = formWrite(dialog, QStringLiteral("جاري الحفظ..."), QStringLiteral("تعذر تعديل مدة الاشتراك: "),
                             QStringLiteral("تم تحديث مدة الاشتراك وتسجيل العملية في سجل التدقيق."));
  co_await runWrite(this, std::move(write), std::move(spec));
}
