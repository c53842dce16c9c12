#include "app/features/students/presentation/student_financial_page.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/page_kit.h"
#include "platform/backend/backend_client.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/snack_bar.h"

#include <QAction>
#include <QDate>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {
using P = PageKit;
using tx::Json;
using tx::JsonList;
using tx::textOf;

double number(const Json& row, std::string_view key) { return tx::doubleOr(tx::field(row, key), 0.0); }

// The spinner over the page while the payments of a fee are read; a tap outside does not close it.
class BusyDialog : public QDialog {
 public:
  explicit BusyDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("paymentsBusyDialog"));
    setModal(true);
    auto* row = new QHBoxLayout(this);
    row->addWidget(new BusyIndicator(32, 3, this));
  }
  void reject() override {}
  void closeNow() { QDialog::done(QDialog::Accepted); }
};

std::optional<QDate> parseDate(const QString& text) {
  QDate d = QDate::fromString(text.left(10), Qt::ISODate);
  if (text.size() > 10 && text[10] != QLatin1Char('T') && text[10] != QLatin1Char(' ')) return std::nullopt;
  if (!d.isValid()) return std::nullopt;
  return d;
}
}  // namespace

StudentFinancialPage::StudentFinancialPage(QWidget* parent) : QWidget(parent), repository(std::make_shared<StudentRepository>(tx::BackendClient::instance())) {
  setLayoutDirection(Qt::RightToLeft);
  const auto reload = [this] { tx::detach(loadFinancialData(), "finance reload"); };
  refreshButton = PageKit::refreshButton(this, reload);
  PageKit::addPullToRefresh(this, reload);

  bodyLayout = P::setUpPage(this, QStringLiteral("StudentFinancialPage"),
                            makeAppBar(this, QStringLiteral("المالية"), true, {refreshButton}));
  tx::detach(loadFinancialData(), "finance load");
}

QString StudentFinancialPage::moneyText(double value) {
  if (std::isfinite(value) && value == std::floor(value)) return QString::number(qint64(value));
  return QString::number(value, 'f', 2);
}

QString StudentFinancialPage::statusLabel(const Json& fee) {
  const QString status = textOf(fee, "status").trimmed();
  const double amount = number(fee, "amount");
  const double paid = number(fee, "paid");
  if (status.isEmpty()) {
    if (paid <= 0) return QStringLiteral("غير مدفوع");
    if (paid >= amount) return QStringLiteral("مدفوع");
    return QStringLiteral("مدفوع جزئيًا");
  }
  const QString key = status.toLower();
  if (key == QLatin1String("paid")) return QStringLiteral("مدفوع");
  if (key == QLatin1String("partial") || key == QLatin1String("partially_paid") || key == QLatin1String("partially paid"))
    return QStringLiteral("مدفوع جزئيًا");
  if (key == QLatin1String("overdue")) return QStringLiteral("متأخر");
  if (key == QLatin1String("unpaid") || key == QLatin1String("pending") || key == QLatin1String("due"))
    return QStringLiteral("غير مدفوع");
  return status;
}

StudentFinancialPage::StatusLook StudentFinancialPage::statusLook(const Json& fee) {
  const double amount = number(fee, "amount");
  const double paid = number(fee, "paid");
  const double remaining = tx::has(fee, "remaining") ? number(fee, "remaining") : amount - paid;
  const QString status = textOf(fee, "status").toLower();
  if (remaining <= 0 || status == QLatin1String("paid")) return {P::green, QStringLiteral("check_circle")};
  if (status == QLatin1String("overdue")) return {P::red, QStringLiteral("warning")};
  if (paid > 0) return {P::orange, QStringLiteral("timelapse")};
  return {P::redAccent, QStringLiteral("warning")};
}

double StudentFinancialPage::paidFraction(const Json& fee) {
  const double amount = number(fee, "amount");
  if (amount <= 0) return 0.0;
  return std::clamp(number(fee, "paid") / amount, 0.0, 1.0);
}

QString StudentFinancialPage::monthTitle(const Json& value) {
  const QString text = textOf(value);
  if (text.isEmpty()) return QStringLiteral("الشهر غير محدد");
  const auto date = parseDate(text.trimmed());
  if (!date) return text;
  static const QStringList months = {QStringLiteral("يناير"), QStringLiteral("فبراير"), QStringLiteral("مارس"),
                                     QStringLiteral("أبريل"), QStringLiteral("مايو"),   QStringLiteral("يونيو"),
                                     QStringLiteral("يوليو"), QStringLiteral("أغسطس"), QStringLiteral("سبتمبر"),
                                     QStringLiteral("أكتوبر"), QStringLiteral("نوفمبر"), QStringLiteral("ديسمبر")};
  return months[date->month() - 1] + QLatin1Char(' ') + QString::number(date->year());
}

QString StudentFinancialPage::dateText(const Json& value) {
  const QString text = textOf(value);
  if (text.isEmpty()) return QStringLiteral("-");
  const auto date = parseDate(text.trimmed());
  if (!date) return text;
  return QStringLiteral("%1/%2/%3")
      .arg(date->year(), 4, 10, QLatin1Char('0'))
      .arg(date->month(), 2, 10, QLatin1Char('0'))
      .arg(date->day(), 2, 10, QLatin1Char('0'));
}

QString StudentFinancialPage::courseTitleOf(const Json& fee) {
  const QString candidates[] = {textOf(fee, "course_title"), textOf(tx::field(fee, "course"), "title"),
                                textOf(tx::field(tx::field(fee, "enrollment"), "course"), "title")};
  for (const QString& c : candidates)
    if (!c.trimmed().isEmpty()) return c.trimmed();
  return QStringLiteral("مقرر غير محدد");
}

QCoro::Task<> StudentFinancialPage::loadFinancialData() {
  auto guard = alive.guard();
  const quint64 generation = loads.next();
  loading = true;
  errorText.reset();
  render();
  try {
    const auto repositoryHandle = repository;
    const Json summary = co_await repositoryHandle->getMyFinancialSummary();
    if (!guard || !loads.isCurrent(generation)) co_return;
    totalFees = number(summary, "total_fees");
    totalPaid = number(summary, "total_paid");
    totalRemaining = number(summary, "total_remaining");
    const Json& count = tx::field(summary, "fees_count");
    feeCount = count.is_number_integer() ? count.get<qint64>() : tx::parseInteger(textOf(count)).value_or(0);
    feeRows = tx::objectsOf(tx::field(summary, "fees"));
    loading = false;
  } catch (const std::exception& e) {
    if (!guard || !loads.isCurrent(generation)) co_return;
    loading = false;
    errorText = QStringLiteral("تعذر تحميل البيانات المالية.\n") + AppErrorMessage::safeMessage(e);
  }
  render();
}

void StudentFinancialPage::showError(const QString& text) {
  tx::SnackBar::hideCurrent(this);
  tx::SnackBar::show(this, text, tx::SnackBar::defaultDuration, P::red);
}

QCoro::Task<> StudentFinancialPage::openPayments(Json fee) {
  const QString id = textOf(fee, "id");
  if (id.isEmpty()) {
    showError(QStringLiteral("تعذر تحديد الرسوم الشهرية."));
    co_return;
  }
  auto guard = alive.guard();
  QPointer<BusyDialog> busy = new BusyDialog(this);
  busy->setAttribute(Qt::WA_DeleteOnClose);
  busy->open();
  JsonList payments;
  try {
    const auto repositoryHandle = repository;
    payments = co_await repositoryHandle->getPaymentsForMonthlyFee(id);
  } catch (const std::exception& e) {
    if (!guard) co_return;
    if (busy) busy->closeNow();
    showError(QStringLiteral("تعذر تحميل الدفعات.\n") + AppErrorMessage::safeMessage(e));
    co_return;
  }
  if (!guard) co_return;
  if (busy) busy->closeNow();
  co_await showPaymentsDialog(payments);
}

QCoro::Task<> StudentFinancialPage::showPaymentsDialog(JsonList payments) {
  auto* dialog = new QDialog(this);
  dialog->setObjectName(QStringLiteral("paymentsDialog"));
  dialog->setLayoutDirection(Qt::RightToLeft);
  dialog->setMinimumWidth(500);
  auto* col = new QVBoxLayout(dialog);
  auto* title = new QHBoxLayout;
  title->addWidget(P::icon(dialog, QStringLiteral("payments"), AppIcon::Payments, {}, 22));
  title->addWidget(P::label(dialog, QStringLiteral("سجل الدفعات"), QStringLiteral("paymentsTitle"), 18, true), 1);
  col->addLayout(title);
  if (payments.isEmpty()) {
    col->addWidget(P::icon(dialog, QStringLiteral("receipt"), AppIcon::File, P::grey, 36));
    col->addWidget(P::label(dialog, QStringLiteral("لا توجد دفعات مسجلة لهذا الشهر."), QStringLiteral("noPaymentsText"), 0,
                            false, P::grey));
  } else {
    auto* scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    auto* list = new QWidget;
    auto* listCol = new QVBoxLayout(list);
    for (int i = 0; i < payments.size(); ++i) {
      const Json& p = payments[i];
      if (i > 0) {
        auto* line = new QFrame(list);
        line->setFrameShape(QFrame::HLine);
        listCol->addWidget(line);
      }
      auto* entry = new QWidget(list);
      entry->setObjectName(QStringLiteral("payment"));
      auto* row = new QHBoxLayout(entry);
      row->addWidget(P::icon(entry, QStringLiteral("check"), AppIcon::Check, P::green, 16));
      auto* texts = new QVBoxLayout;
      texts->addWidget(P::label(entry, moneyText(number(p, "amount")) + QStringLiteral(" شيكل"),
                                QStringLiteral("paymentAmount"), 0, true));
      texts->addWidget(P::label(entry, dateText(tx::field(p, "payment_date")), QStringLiteral("paymentDate"), 0, false, P::grey));
      const auto add = [&](std::string_view key, const QString& lead, const QString& name) {
        const QString v = textOf(p, key);
        if (!v.trimmed().isEmpty()) texts->addWidget(P::label(entry, lead + v, name, 0, false, P::grey));
      };
      add("payment_method", QStringLiteral("طريقة الدفع: "), QStringLiteral("paymentMethod"));
      add("reference_number", QStringLiteral("رقم المرجع: "), QStringLiteral("paymentReference"));
      add("notes", QStringLiteral("ملاحظات: "), QStringLiteral("paymentNotes"));
      row->addLayout(texts, 1);
      listCol->addWidget(entry);
    }
    listCol->addStretch();
    scroll->setWidget(list);
    col->addWidget(scroll, 1);
  }
  P::addCloseButton(dialog, col, QStringLiteral("paymentsClose"));
  co_await tx::openDialog(dialog);
}

void StudentFinancialPage::render() {
  refreshButton->setEnabled(!loading);
  P::showBody(bodyLayout, buildBody());
}

QWidget* StudentFinancialPage::buildBody() {
  if (loading) return P::spinner(this);
  if (errorText)
    return P::errorView(this, QStringLiteral("حدث خطأ أثناء تحميل البيانات"), *errorText,
                        [this] { tx::detach(loadFinancialData(), "finance retry"); });
  QVBoxLayout* col = nullptr;
  QScrollArea* scroll = P::scrollList(this, QStringLiteral("financeList"), col);
  QWidget* content = scroll->widget();

  auto* grid = new QGridLayout;
  const auto summaryCard = [&](const QString& name, const QString& title, const QString& icon, AppIcon glyph,
                               const QColor& color, const QString& value, bool shekel) {
    auto* card = P::card(content, name);
    card->setProperty("color", color.name());
    card->setProperty("iconKind", icon);
    auto* c = new QVBoxLayout(card);
    c->addWidget(P::icon(card, icon, glyph, color, 22));
    c->addWidget(P::label(card, title, QStringLiteral("summaryTitle"), 0, false, P::grey));
    c->addWidget(P::label(card, value, QStringLiteral("summaryValue"), 22, true));
    if (shekel) c->addWidget(P::label(card, QStringLiteral("شيكل"), QStringLiteral("summaryUnit"), 11, false, P::grey));
    return card;
  };
  grid->addWidget(summaryCard(QStringLiteral("totalFeesCard"), QStringLiteral("إجمالي الرسوم"), QStringLiteral("wallet"),
                              AppIcon::Payments, P::blue, moneyText(totalFees), true),
                  0, 0);
  grid->addWidget(summaryCard(QStringLiteral("totalPaidCard"), QStringLiteral("إجمالي المدفوع"),
                              QStringLiteral("check_circle"), AppIcon::Check, P::green, moneyText(totalPaid), true),
                  0, 1);
  grid->addWidget(summaryCard(QStringLiteral("totalRemainingCard"), QStringLiteral("المتبقي"),
                              QStringLiteral("pending_actions"), AppIcon::Hourglass,
                              totalRemaining > 0 ? P::orange : P::green, moneyText(totalRemaining), true),
                  1, 0);
  grid->addWidget(summaryCard(QStringLiteral("feeCountCard"), QStringLiteral("عدد الرسوم"), QStringLiteral("receipt"),
                              AppIcon::File, P::deepPurple, QString::number(feeCount), false),
                  1, 1);
  col->addLayout(grid);

  auto* section = new QHBoxLayout;
  section->addWidget(P::icon(content, QStringLiteral("receipt"), AppIcon::File, {}, 20));
  section->addWidget(P::label(content, QStringLiteral("الرسوم الشهرية"), QStringLiteral("feesHeading"), 18, true), 1);
  col->addLayout(section);

  if (feeRows.isEmpty()) {
    auto* empty = P::card(content, QStringLiteral("emptyFees"));
    auto* e = new QVBoxLayout(empty);
    e->addWidget(P::icon(empty, QStringLiteral("receipt"), AppIcon::File, P::grey, 36));
    e->addWidget(P::label(empty, QStringLiteral("لا توجد رسوم شهرية"), {}, 0, true));
    e->addWidget(P::label(empty, QStringLiteral("لم يتم تسجيل رسوم مالية على مقرراتك حتى الآن."), {}, 0, false, P::grey));
    col->addWidget(empty);
  }
  // A course header before every run of fees of one course, in the order of the rows.
  QString previous;
  for (int i = 0; i < feeRows.size(); ++i) {
    const QString course = courseTitleOf(feeRows[i]);
    if (i == 0 || course != previous) {
      auto* header = P::label(content, course, QStringLiteral("courseHeader"), 0, true, palette().color(QPalette::Highlight));
      header->setProperty("courseHeader", true);
      col->addWidget(header);
    }
    previous = course;
    col->addWidget(buildFeeCard(content, feeRows[i]));
  }
  col->addStretch();
  return scroll;
}

QWidget* StudentFinancialPage::buildFeeCard(QWidget* parent, const Json& fee) {
  auto* card = P::card(parent, QStringLiteral("feeCard"));
  card->setProperty("feeId", textOf(fee, "id"));
  auto* col = new QVBoxLayout(card);
  auto* top = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  titles->addWidget(P::label(card, monthTitle(tx::field(fee, "fee_month")), QStringLiteral("feeMonth"), 0, true));
  titles->addWidget(P::label(card, courseTitleOf(fee), QStringLiteral("feeCourse"), 0, false, P::grey));
  top->addLayout(titles, 1);
  const StatusLook look = statusLook(fee);
  auto* chip = P::label(card, statusLabel(fee), QStringLiteral("feeStatus"), 0, true, look.color);
  chip->setProperty("icon", look.icon);
  chip->setProperty("color", look.color.name());
  chip->setWordWrap(false);
  top->addWidget(chip);
  col->addLayout(top);

  const double amount = number(fee, "amount");
  const double paid = number(fee, "paid");
  const double remaining = tx::has(fee, "remaining") ? number(fee, "remaining") : amount - paid;
  const auto line = [&](const QString& label, double value, const QString& name, const QColor& color) {
    auto* row = new QHBoxLayout;
    row->addWidget(P::label(card, label, {}, 0, false, P::grey));
    row->addStretch();
    auto* v = P::label(card, moneyText(value) + QStringLiteral(" شيكل"), name, 0, true, color);
    if (color.isValid()) v->setProperty("color", color.name());
    row->addWidget(v);
    col->addLayout(row);
  };
  line(QStringLiteral("قيمة الرسوم"), amount, QStringLiteral("feeAmount"), {});
  line(QStringLiteral("المدفوع"), paid, QStringLiteral("feePaid"), P::green);
  line(QStringLiteral("المتبقي"), remaining, QStringLiteral("feeRemaining"), remaining > 0 ? P::redAccent : P::green);

  const double fraction = paidFraction(fee);
  col->addWidget(P::progressBar(card, fraction, QStringLiteral("feeProgress")));
  auto* percent = P::label(card, QString::number(std::llround(fraction * 100)) + QStringLiteral("% مدفوع"),
                           QStringLiteral("feePercent"), 0, false, P::grey);
  percent->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
  col->addWidget(percent);
  if (tx::has(fee, "due_date"))
    col->addWidget(P::label(card, QStringLiteral("تاريخ الاستحقاق: ") + dateText(tx::field(fee, "due_date")),
                            QStringLiteral("feeDueDate")));
  const QString notes = textOf(fee, "notes");
  if (!notes.trimmed().isEmpty())
    col->addWidget(P::label(card, QStringLiteral("ملاحظات: ") + notes, QStringLiteral("feeNotes")));
  auto* button = P::button(card, QStringLiteral("عرض الدفعات"), QStringLiteral("showPaymentsButton"), false);
  connect(button, &QPushButton::clicked, this, [this, fee] { tx::detach(openPayments(fee), "fee payments"); });
  col->addWidget(button);
  return card;
}
