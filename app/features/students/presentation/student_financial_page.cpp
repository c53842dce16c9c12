/*
 * Builds the page where a student sees fee totals, one card per monthly fee under course headers,
 * and a dialog with the payments of a chosen fee. A load goes through PageLoad: its result handler
 * copies the summary into the page's fields, and render() then picks the loading, error or content
 * view from the busy flag and errorText. Cards and headers are kept between loads and refilled, so
 * updateFees() reconciles the widgets with the new rows instead of rebuilding them. The payments
 * dialog is a separate path: a card's button passes its fee id to openPayments(), which reads the
 * rows first and opens the dialog only when the read succeeds. Static helpers turn rows into
 * texts, colours and fractions, and the cards and the painted payment list both draw on them.
 */
#include "app/features/students/presentation/student_financial_page.h"
#include "platform/ui/plain_text.h"

#include "app/core/format/value_text.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/column_box.h"
#include "app/core/widgets/icon_chip.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/list_model.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/surface_style.h"
#include "app/core/widgets/viewed_card_delegate.h"
#include "app/core/widgets/viewed_rows.h"
#include "app/core/widgets/write_action.h"
#include "app/features/students/data/student_repository.h"
#include "app/core/widgets/text_line.h"
#include "app/features/students/data/student_rows.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/snack_bar.h"

#include <QDate>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QListView>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {
using P = PageKit;

// The strings are the icon names that statusLook() puts in its result, so a new name there needs a
// branch here or it is drawn as the warning glyph.
AppIcon statusIcon(const QString& kind) {
  if (kind == QLatin1String("check_circle")) return AppIcon::CheckCircle;
  if (kind == QLatin1String("timelapse")) return AppIcon::Hourglass;
  return AppIcon::Warning;
}

// An icon on a round tint of its colour.
QLabel* iconBadge(QWidget* parent, AppIcon glyph, const QColor& color, int size) {
  // The label is 16 wider than the glyph and its radius is half its side, which makes the square a
  // circle: a size of 20 gives a 36 by 36 label with radius 18.
  auto* badge = tx::plainLabel({}, parent);
  badge->setFixedSize(size + 16, size + 16);
  badge->setAlignment(Qt::AlignCenter);
  badge->setPixmap(appIconPixmap(glyph, size, color));
  SurfaceStyle::apply(badge, {.ground = PageKit::tint(color, 40), .radius = (size + 16) / 2});
  return badge;
}

// A payment of the payments dialog: a green check badge at the start side and its lines beside
// it, rows parted by a thin divider. Drawn, not built of widgets, so that a fee with thousands of
// payments opens at once.
class PaymentDelegate : public ViewedCardDelegate<StudentPaymentRow> {
 public:
  using ViewedCardDelegate::ViewedCardDelegate;

  // Draws the divider above a row and then hands over to the base class for the row itself. Each
  // half has its own save and restore, so the divider's pen does not carry over into the row.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (!qobject_cast<const RowListModel*>(index.model())) return;
    painter->save();
    // The first row gets no divider, so lines stand only between payments. The line is inset by
    // the same margin_ as the row content below.
    if (index.row() > 0) {
      painter->setPen(QColor(0xFFE0E0E0));
      painter->drawLine(option.rect.left() + margin_, option.rect.top(), option.rect.right() - margin_,
                        option.rect.top());
    }
    painter->restore();
    painter->save();
    paintViewAt(painter, option.rect.adjusted(margin_, 0, -margin_, 0), index, option);
    painter->restore();
  }

 protected:
  // Lays the badge and the text out from the start side, left or right by the option's direction.
  // The vertical steps here must add up to what viewHeight() reserves, so change the two together.
  void paintView(QPainter* painter, const QRect& card, const StudentPaymentRow& row,
                 const QStyleOptionViewItem& option) const override {
    const Qt::LayoutDirection direction = option.direction;
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect badge = fromStart(card, 4, kTop, kBadge, kBadge, direction);
    painter->setPen(Qt::NoPen);
    painter->setBrush(PageKit::tint(PageKit::green, 40));
    painter->drawEllipse(badge);
    // The tick is inset by 5 on each side of the 28 wide badge, leaving 18, which is the size the
    // pixmap is asked for (kBadge - 10).
    painter->drawPixmap(badge.adjusted(5, 5, -5, -5), appIconPixmap(AppIcon::Check, kBadge - 10, PageKit::green));
    const QStringList lines = StudentFinancialPage::paymentLines(row);
    // The badge covers 4 to 32 from the start edge, so text starting at 44 leaves a gap of 12. The
    // width also gives up 4 at the far edge and stops at zero on a very narrow card.
    const int x = kBadge + 16;
    const int width = std::max(0, card.width() - x - 4);
    // The side is already chosen from the direction here; AlignAbsolute keeps Qt from mirroring it
    // a second time in a right-to-left layout.
    const Qt::Alignment align =
        Qt::AlignAbsolute | Qt::AlignVCenter | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    int y = kTop - 2;
    for (int i = 0; i < lines.size(); ++i) {
      // Only the first line, the amount, is bold and in the palette's text colour. Metrics are
      // taken per line because the bold font may differ in height from the regular one.
      QFont font = option.font;
      font.setBold(i == 0);
      painter->setFont(font);
      painter->setPen(i == 0 ? option.palette.color(QPalette::Text) : PageKit::grey);
      const QFontMetrics metrics(font);
      const QRect line = fromStart(card, x, y, width, metrics.height(), direction);
      // Eliding keeps a long note or reference on its one row, which is all that viewHeight()
      // allows for.
      drawReadingText(painter, line, align, metrics.elidedText(lines[i], Qt::ElideRight, width));
      y += metrics.height() + kGap;
    }
  }

  // Adds one bold line, the regular lines and the gaps between them, then pads by kTop above and
  // below. With fonts 16 high, five lines give 16 + 64 + 8 = 88 and a row of 112. The badge height
  // is the lower bound for the text block.
  int viewHeight(const StudentPaymentRow& row, int, const QStyleOptionViewItem& option) const override {
    const int lines = int(StudentFinancialPage::paymentLines(row).size());
    QFont bold = option.font;
    bold.setBold(true);
    const int text = QFontMetrics(bold).height() + (lines - 1) * option.fontMetrics.height() + (lines - 1) * kGap;
    return std::max(kBadge, text) + 2 * kTop;
  }

 private:
  static constexpr int kTop = 12;
  static constexpr int kBadge = 28;
  static constexpr int kGap = 2;
};

}  // namespace

// Gives the Arabic label of a fee. A known status word decides, compared without regard to case or
// outer spaces; an unknown one is shown as it came, only trimmed.
QString StudentFinancialPage::statusLabel(const StudentFeeRow& fee) {
  const QString status = fee.status().trimmed();
  const double amount = fee.amount();
  const double paid = fee.paid();
  // Without a status the label follows from the money: 0 paid reads as unpaid, 300 of 300 as paid,
  // and 120 of 300 as partly paid.
  if (status.isEmpty()) {
    if (paid <= 0) return QStringLiteral("غير مدفوع");
    if (paid >= amount) return QStringLiteral("مدفوع");
    return QStringLiteral("مدفوع جزئيًا");
  }
  const QString key = status.toLower();
  if (key == QLatin1String("paid")) return QStringLiteral("مدفوع");
  if (key == QLatin1String("partial") || key == QLatin1String("partially_paid") ||
      key == QLatin1String("partially paid"))
    return QStringLiteral("مدفوع جزئيًا");
  if (key == QLatin1String("overdue")) return QStringLiteral("متأخر");
  if (key == QLatin1String("unpaid") || key == QLatin1String("pending") || key == QLatin1String("due"))
    return QStringLiteral("غير مدفوع");
  return status;
}

// Chooses the chip's colour and icon name. The order of the tests is the priority: settled, then
// overdue, then partly paid, then unpaid.
StudentFinancialPage::StatusLook StudentFinancialPage::statusLook(const StudentFeeRow& fee) {
  const double amount = fee.amount();
  const double paid = fee.paid();
  // A remaining value carried by the fee wins over the computed difference; FeeCard::fill()
  // applies the same rule to the amount it prints, so the chip and the figure agree.
  const double remaining = fee.hasRemaining() ? fee.remaining() : amount - paid;
  const QString status = fee.status().toLower();
  // Tested before overdue, so a fee with nothing left to pay turns green even if its status still
  // says overdue.
  if (remaining <= 0 || status == QLatin1String("paid")) return {P::green, QStringLiteral("check_circle")};
  if (status == QLatin1String("overdue")) return {P::red, QStringLiteral("warning")};
  if (paid > 0) return {P::orange, QStringLiteral("timelapse")};
  return {P::redAccent, QStringLiteral("warning")};
}

// Returns the paid share between 0 and 1. A zero or negative amount gives 0 and avoids the
// division, and an overpayment such as 450 of 300 is capped at 1.
double StudentFinancialPage::paidFraction(const StudentFeeRow& fee) {
  const double amount = fee.amount();
  if (amount <= 0) return 0.0;
  return std::clamp(fee.paid() / amount, 0.0, 1.0);
}

// Turns a stored date into a month title. Text that does not parse as a date is returned unchanged
// rather than hidden, and an empty one gets a fixed "not specified" text.
QString StudentFinancialPage::monthTitle(const QString& text) {
  if (text.isEmpty()) return QStringLiteral("الشهر غير محدد");
  const auto date = ValueText::dateOf(tx::toJson(text.trimmed()));
  if (!date) return text;
  return ValueText::monthText(*date);
}

// Formats a date as year/month/day padded with zeros, so 5 March 2024 becomes 2024/03/05. Empty
// text gives a dash, and text that is no date passes through unchanged.
QString StudentFinancialPage::dateText(const QString& text) {
  if (text.isEmpty()) return QStringLiteral("-");
  const auto date = ValueText::dateOf(tx::toJson(text.trimmed()));
  if (!date) return text;
  return QStringLiteral("%1/%2/%3")
      .arg(date->year(), 4, 10, QLatin1Char('0'))
      .arg(date->month(), 2, 10, QLatin1Char('0'))
      .arg(date->day(), 2, 10, QLatin1Char('0'));
}

QString StudentFinancialPage::courseTitleOf(const StudentFeeRow& fee) {
  const QString title = fee.courseTitle().trimmed();
  return title.isEmpty() ? QStringLiteral("مقرر غير محدد") : title;
}

// Hides the current message before showing the new one, so the latest error takes its place.
void StudentFinancialPage::showError(const QString& text) {
  tx::SnackBar::hideCurrent(this);
  tx::SnackBar::show(this, text, tx::SnackBar::defaultDuration, P::red);
}

// The id is taken by value because a coroutine keeps its own copy of such a parameter across each
// co_await, while a reference into a card could change or dangle when the page reloads.
QCoro::Task<> StudentFinancialPage::openPayments(QString id) {
  if (id.isEmpty()) {
    showError(QStringLiteral("تعذر تحديد الرسوم الشهرية."));
    co_return;
  }
  QCoro::Task<HeldRows<StudentPaymentRow>> read = keepAlive(repository, repository->getPaymentsForMonthlyFee(id));
  QCoro::Task<std::optional<HeldRows<StudentPaymentRow>>> reading =
      readBeforeDialog(this, std::move(read), QStringLiteral("paymentsBusyDialog"), [this](const std::exception& e) {
        showError(QStringLiteral("تعذر تحميل الدفعات.\n") + AppErrorMessage::safeMessage(e));
      });
  const std::optional<HeldRows<StudentPaymentRow>> payments = co_await std::move(reading);
  // An empty optional means there are no rows to show, so no dialog opens. An empty list is a
  // different case: it does open the dialog, with the "no payments" notice.
  if (!payments) co_return;
  co_await showPaymentsDialog(*payments);
}

// Gives the lines of one payment: amount and date in every case, then method, reference and notes
// when they are not blank, so two to five lines. The delegate's painting, its height calculation
// and the model's display text all use this list, which keeps them in step.
QStringList StudentFinancialPage::paymentLines(const StudentPaymentRow& p) {
  QStringList lines{ValueText::amountText(p.amount()) + QStringLiteral(" شيكل"), dateText(p.date())};
  const auto add = [&](const QString& v, const QString& lead) {
    if (!v.trimmed().isEmpty()) lines << lead + v;
  };
  add(p.method(), QStringLiteral("طريقة الدفع: "));
  add(p.referenceNumber(), QStringLiteral("رقم المرجع: "));
  add(p.notes(), QStringLiteral("ملاحظات: "));
  return lines;
}

QCoro::Task<> StudentFinancialPage::showPaymentsDialog(HeldRows<StudentPaymentRow> payments) {
  auto* dialog = new QDialog(this);
  dialog->setObjectName(QStringLiteral("paymentsDialog"));
  dialog->setMinimumWidth(500);
  auto* col = new QVBoxLayout(dialog);
  auto* title = new QHBoxLayout;
  title->addWidget(P::icon(dialog, QStringLiteral("payments"), AppIcon::Payments, {}, 22));
  title->addWidget(P::label(dialog, QStringLiteral("سجل الدفعات"), QStringLiteral("paymentsTitle"), 18, true), 1);
  col->addLayout(title);
  if (payments.isEmpty()) {
    col->addWidget(P::icon(dialog, QStringLiteral("receipt"), AppIcon::File, P::grey, 36), 0, Qt::AlignHCenter);
    auto* none = P::label(dialog, QStringLiteral("لا توجد دفعات مسجلة لهذا الشهر."), QStringLiteral("noPaymentsText"),
                          0, false, P::grey);
    none->setAlignment(Qt::AlignCenter);
    col->addWidget(none);
  } else {
    auto* model = new RowListModel;
    // The painted rows hold no labels, so the model also offers each payment as plain text, made
    // of the same lines joined by line breaks.
    model->setDisplayText(
        viewedBy<StudentPaymentRow>([](const StudentPaymentRow& row) { return paymentLines(row).join(QLatin1Char('\n')); }));
    setHeldRows(model, payments);
    QListView* view = makeCardList(dialog, QStringLiteral("paymentsList"), model, new PaymentDelegate);
    // As tall as the first few entries need, then the list scrolls.
    int height = 0;
    // Stops measuring once 420 is reached, so a long list costs only a few height lookups. With
    // rows of 112, the fourth brings the sum to 448 and the minimum becomes 420 + 4; two such rows
    // give 228.
    for (int i = 0; i < model->rowCount() && height < 420; ++i) height += view->sizeHintForRow(i);
    view->setMinimumHeight(std::min(height, 420) + 4);
    col->addWidget(view, 1);
  }
  P::addCloseButton(dialog, col, QStringLiteral("paymentsClose"));
  co_await tx::openDialog(dialog);
}

// One of the four totals: an icon badge, a grey title, the value and, for money, "شيكل" below it.
class StudentFinancialPage::SummaryCard : public QFrame {
 public:
  // Builds everything but the badge, which depends on a colour and so appears with the first
  // set().
  SummaryCard(QWidget* parent, const QString& name, const QString& title, const QString& iconKind, AppIcon glyph,
              bool shekel)
      : QFrame(parent), glyph(glyph) {
    setObjectName(name);
    setProperty("card", true);
    setProperty("iconKind", iconKind);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(2);
    // Short texts on one line each, so that the card is only as tall as they are; the badge
    // stands beside the title.
    const auto line = [this](const QString& text, const QString& name, int size, bool bold, const QColor& color) {
      QLabel* l = P::label(this, text, name, size, bold, color);
      l->setWordWrap(false);
      return l;
    };
    top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(line(title, QStringLiteral("summaryTitle"), 0, false, P::grey), 1);
    column->addLayout(top);
    value = line({}, QStringLiteral("summaryValue"), 22, true, {});
    column->addWidget(value);
    if (shekel) column->addWidget(line(QStringLiteral("شيكل"), QStringLiteral("summaryUnit"), 11, false, P::grey));
    column->addStretch();
  }

  // The text is refreshed on each call, but the badge is rebuilt only when the colour changes,
  // since the glyph of a card is fixed.
  void set(const QString& text, const QColor& color) {
    value->setText(text);
    if (color == shown) return;
    shown = color;
    setProperty("color", color.name());
    // Deleting a widget also takes it out of its layout, and on the first call the pointer is
    // null, which delete accepts. The new badge goes in at index 0 to stand before the title.
    delete badge;
    badge = iconBadge(this, glyph, color, 20);
    top->insertWidget(0, badge);
  }

 private:
  AppIcon glyph;
  QHBoxLayout* top;
  QLabel* value;
  QLabel* badge = nullptr;
  // Starts as an invalid colour, which differs from any valid one, so the first set() with a real
  // colour creates the badge.
  QColor shown;
};

// The card of one monthly fee, kept while the fee stays and filled again by every load.
class StudentFinancialPage::FeeCard : public QFrame {
 public:
  // Creates the labels empty; fill() must run before the card has anything to show. The callback
  // receives the fee id when the payments button is clicked.
  FeeCard(QWidget* parent, std::function<void(const QString& feeId)> openPayments) : QFrame(parent) {
    setObjectName(QStringLiteral("feeCard"));
    setProperty("card", true);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* col = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    month = P::label(this, {}, QStringLiteral("feeMonth"), 0, true);
    course = P::label(this, {}, QStringLiteral("feeCourse"), 0, false, P::grey);
    // A course title in Latin letters still starts at the page's start side.
    course->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
    titles->addWidget(month);
    titles->addWidget(course);
    top->addLayout(titles, 1);
    auto* statusChip = new IconChip(this, QStringLiteral("feeStatusChip"), QStringLiteral("feeStatus"), 16, 3);
    chip = statusChip;
    chipIcon = statusChip->icon();
    status = statusChip->text();
    top->addWidget(chip, 0, Qt::AlignTop);
    col->addLayout(top);

    amount = amountLine(col, QStringLiteral("قيمة الرسوم"), QStringLiteral("feeAmount"));
    paid = amountLine(col, QStringLiteral("المدفوع"), QStringLiteral("feePaid"));
    remaining = amountLine(col, QStringLiteral("المتبقي"), QStringLiteral("feeRemaining"));

    progress = P::progressBar(this, 0, QStringLiteral("feeProgress"));
    col->addWidget(progress);
    percent = P::label(this, {}, QStringLiteral("feePercent"), 0, false, P::grey);
    // Pinned to the physical left whatever the layout direction, opposite the course title, which
    // is pinned to the right.
    percent->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    col->addWidget(percent);

    // The icon and the date share this container so that fill() can hide both at once for a fee
    // without a due date.
    due = new QWidget(this);
    auto* dueRow = new QHBoxLayout(due);
    dueRow->setContentsMargins(0, 0, 0, 0);
    dueRow->addWidget(P::icon(due, QStringLiteral("calendar"), AppIcon::Calendar, P::grey, 16));
    dueDate = P::label(due, {}, QStringLiteral("feeDueDate"));
    dueRow->addWidget(dueDate, 1);
    col->addWidget(due);

    notesBox = new QFrame(this);
    notesBox->setObjectName(QStringLiteral("feeNotesBox"));
    SurfaceStyle::apply(notesBox, {.ground = QColor(0xFFF5F5F5), .radius = 8});
    auto* notesRow = new QHBoxLayout(notesBox);
    notes = P::label(notesBox, {}, QStringLiteral("feeNotes"));
    notesRow->addWidget(notes);
    col->addWidget(notesBox);

    auto* button =
        P::iconButton(this, QStringLiteral("عرض الدفعات"), AppIcon::Clock, QStringLiteral("showPaymentsButton"), false);
    // Reads feeId at the time of the click, not when the card is built, so a refilled card opens
    // the payments of the fee it shows now.
    QObject::connect(button, &QPushButton::clicked, this,
                     [this, openPayments = std::move(openPayments)] { openPayments(feeId); });
    col->addWidget(button);
  }

  // Overwrites whatever an earlier fee row left in the card. Since cards are reused, a part that
  // can be absent must have its visibility set on each call, not only when it is present.
  void fill(const StudentFeeRow& read) {
    feeId = read.id();
    setProperty("feeId", feeId);
    month->setText(monthTitle(read.month()));
    course->setText(courseTitleOf(read));
    const StatusLook look = statusLook(read);
    status->setText(statusLabel(read));
    // The icon name and colour are also stored as properties, which lets them be read back from
    // the label; the drawing itself uses the calls that follow.
    status->setProperty("icon", look.icon);
    status->setProperty("color", look.color.name());
    P::setColor(status, look.color);
    chipIcon->setPixmap(appIconPixmap(statusIcon(look.icon), 16, look.color));
    SurfaceStyle::apply(chip, {.ground = P::tint(look.color), .radius = 12});

    const double amountValue = read.amount();
    const double paidValue = read.paid();
    const double remainingValue = read.hasRemaining() ? read.remaining() : amountValue - paidValue;
    setAmount(amount, amountValue, {});
    setAmount(paid, paidValue, P::green);
    // What is still owed stands out in red; zero or a negative rest is green.
    setAmount(remaining, remainingValue, remainingValue > 0 ? P::redAccent : P::green);

    const double fraction = paidFraction(read);
    // The bar works in thousandths while the text uses whole percents: 120 of 300 sets 400 and
    // prints 40%, and 100 of 300 sets 333 and prints 33%.
    progress->setValue(int(std::lround(fraction * 1000)));
    percent->setText(QString::number(std::llround(fraction * 100)) + QStringLiteral("% مدفوع"));
    due->setVisible(read.hasDueDate());
    dueDate->setText(QStringLiteral("تاريخ الاستحقاق: ") + dateText(read.dueDate()));
    const QString notesText = read.notes();
    notesBox->setVisible(!notesText.trimmed().isEmpty());
    notes->setText(QStringLiteral("ملاحظات: ") + notesText);
  }

 private:
  QLabel* amountLine(QVBoxLayout* col, const QString& label, const QString& name) {
    auto* row = new QHBoxLayout;
    row->addWidget(P::label(this, label, {}, 0, false, P::grey));
    row->addStretch();
    auto* value = P::label(this, {}, name, 0, true);
    value->setWordWrap(false);
    row->addWidget(value);
    col->addLayout(row);
    return value;
  }
  void setAmount(QLabel* label, double value, const QColor& color) {
    label->setText(ValueText::amountText(value) + QStringLiteral(" شيكل"));
    // An invalid colour, passed as {} for the fee amount, leaves the label in its default colour.
    if (!color.isValid()) return;
    label->setProperty("color", color.name());
    P::setColor(label, color);
  }

  QString feeId;
  QLabel* month;
  QLabel* course;
  QFrame* chip;
  QLabel* chipIcon;
  QLabel* status;
  QLabel* amount;
  QLabel* paid;
  QLabel* remaining;
  QProgressBar* progress;
  QLabel* percent;
  QWidget* due;
  QLabel* dueDate;
  QFrame* notesBox;
  QLabel* notes;
};

// The order matters at the end: render() touches the refresh button, the body, the total cards and
// the fee column, so these exist before PageLoad is created, and PageLoad exists before the first
// load is started.
StudentFinancialPage::StudentFinancialPage(AppServices& services, QWidget* parent)
    : QWidget(parent), repository(services.get<StudentRepository>()) {
  const PageFrame frame = framePage(this, {.name = QStringLiteral("StudentFinancialPage"),
                                           .title = QStringLiteral("المالية"),
                                           .reload = [this] { loadFinancialData(); }});
  refreshButton = frame.refresh;

  body = new PageBody(frame.host);
  const ScrollColumn list = scrollColumn(body->contentParent(), QStringLiteral("financeList"));
  body->setContent(list.scroll);
  QVBoxLayout* col = list.column;
  QWidget* content = list.content;
  auto* grid = new QGridLayout;
  totalFeesCard = new SummaryCard(content, QStringLiteral("totalFeesCard"), QStringLiteral("إجمالي الرسوم"),
                                  QStringLiteral("wallet"), AppIcon::Payments, true);
  totalPaidCard = new SummaryCard(content, QStringLiteral("totalPaidCard"), QStringLiteral("إجمالي المدفوع"),
                                  QStringLiteral("check_circle"), AppIcon::CheckCircle, true);
  totalRemainingCard = new SummaryCard(content, QStringLiteral("totalRemainingCard"), QStringLiteral("المتبقي"),
                                       QStringLiteral("pending_actions"), AppIcon::Hourglass, true);
  feeCountCard = new SummaryCard(content, QStringLiteral("feeCountCard"), QStringLiteral("عدد الرسوم"),
                                 QStringLiteral("receipt"), AppIcon::File, false);
  grid->addWidget(totalFeesCard, 0, 0);
  grid->addWidget(totalPaidCard, 0, 1);
  grid->addWidget(totalRemainingCard, 1, 0);
  grid->addWidget(feeCountCard, 1, 1);
  col->addLayout(grid);

  auto* section = new QHBoxLayout;
  section->addWidget(P::icon(content, QStringLiteral("receipt"), AppIcon::File, {}, 20));
  section->addWidget(P::label(content, QStringLiteral("الرسوم الشهرية"), QStringLiteral("feesHeading"), 18, true), 1);
  col->addLayout(section);

  emptyFees = P::card(content, QStringLiteral("emptyFees"));
  auto* e = new QVBoxLayout(emptyFees);
  e->addWidget(P::icon(emptyFees, QStringLiteral("receipt"), AppIcon::File, P::grey, 36), 0, Qt::AlignHCenter);
  auto* emptyTitle = P::label(emptyFees, QStringLiteral("لا توجد رسوم شهرية"), {}, 0, true);
  emptyTitle->setAlignment(Qt::AlignCenter);
  e->addWidget(emptyTitle);
  auto* emptyText =
      P::label(emptyFees, QStringLiteral("لم يتم تسجيل رسوم مالية على مقرراتك حتى الآن."), {}, 0, false, P::grey);
  emptyText->setAlignment(Qt::AlignCenter);
  e->addWidget(emptyText);
  emptyFees->hide();
  col->addWidget(emptyFees);

  // feeColumn is the layout that receives the headers and cards; new ones are created under its
  // parent widget.
  auto* fees = columnBox(content, QStringLiteral("feeList"), feeColumn, 12);
  col->addWidget(fees);
  col->addStretch();

  loads = new PageLoad(this, [this] { render(); });
  loadFinancialData();
}

// Starts a load, both at construction and from the reload and retry actions. The old error is
// cleared first, since render() shows the error view as long as errorText holds a value.
void StudentFinancialPage::loadFinancialData() {
  errorText.reset();
  loads->start<FinancialSummary>(
      repository->getMyFinancialSummary(),
      [this](FinancialSummary summary) {
        totalFees = summary.totalFees();
        totalPaid = summary.totalPaid();
        totalRemaining = summary.totalRemaining();
        feeCount = summary.feesCount();
        feeRows = summary.fees();
      },
      // The values of the last good load stay.
      [this](const std::exception& e) {
        errorText = QStringLiteral("تعذر تحميل البيانات المالية.\n") + AppErrorMessage::safeMessage(e);
      });
}

// The busy state is checked before the error and the error before the content, and the refresh
// button is disabled during a load. The widgets are updated only in the last case, so a failed
// load leaves the cards as they were.
void StudentFinancialPage::render() {
  const bool busy = loads->isBusy();
  refreshButton->setEnabled(!busy);
  if (busy) return body->showLoading();
  if (errorText)
    return body->showError(QStringLiteral("حدث خطأ أثناء تحميل البيانات"), *errorText, [this] { loadFinancialData(); });
  updateContent();
  body->showContent();
}

void StudentFinancialPage::updateContent() {
  totalFeesCard->set(ValueText::amountText(totalFees), P::blue);
  totalPaidCard->set(ValueText::amountText(totalPaid), P::green);
  totalRemainingCard->set(ValueText::amountText(totalRemaining), totalRemaining > 0 ? P::orange : P::green);
  feeCountCard->set(QString::number(feeCount), P::deepPurple);
  // The notice depends on the rows, whereas the count card prints the figure given by the summary.
  emptyFees->setVisible(feeRows.isEmpty());
  updateFees();
}

// Returns the header at a position, creating it when the index is just past the end. Callers must
// therefore ask for 0, 1, 2 and so on without a gap, since a larger jump would index outside the
// list.
QWidget* StudentFinancialPage::courseHeader(int index, const QString& title) {
  if (index == headers.size()) {
    auto* band = new QFrame(feeColumn->parentWidget());
    band->setObjectName(QStringLiteral("courseHeaderBand"));
    const QColor primary = palette().color(QPalette::Highlight);
    SurfaceStyle::apply(band, {.ground = P::tint(primary, 24), .radius = 8});
    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(12, 6, 12, 6);
    row->addWidget(P::icon(band, QStringLiteral("school"), AppIcon::School, primary, 20));
    auto* label = P::label(band, {}, QStringLiteral("courseHeader"), 0, true, primary);
    label->setProperty("courseHeader", true);
    label->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(label, 1);
    headers << band;
  }
  QWidget* band = headers[index];
  // Headers are reused by position, not by course, so the title is written each time. The lookup
  // relies on the object name given to the label above and would return null if the two names
  // differed.
  band->findChild<QLabel*>(QStringLiteral("courseHeader"))->setText(title);
  return band;
}

// Works in three steps: build the wanted order while refilling or creating widgets, drop those no
// longer needed, then lay out again only if the order changed.
void StudentFinancialPage::updateFees() {
  QList<QWidget*> order;
  QSet<QString> kept;
  int headerCount = 0;
  QString previous;
  for (int i = 0; i < feeRows.size(); ++i) {
    const StudentFeeRow fee = feeRows.at(i);
    // A course header before every run of fees of one course, in the order of the rows.
    const QString course = courseTitleOf(fee);
    // Compares with the row before only, so rows of courses A, A, B, A get three headers: A, B and
    // A again.
    if (i == 0 || course != previous) order << courseHeader(headerCount++, course);
    previous = course;
    QString key = fee.id();
    // Cards are keyed by fee id. A missing or repeated id gets a key from its row position, so ids
    // 7, empty, 7 become "7", "#1" and "#2" and each row still has a card of its own.
    if (key.isEmpty() || kept.contains(key)) key = QStringLiteral("#") + QString::number(i);
    kept.insert(key);
    // A reference into the map: a missing key is inserted as null and the new card is stored
    // through it. Do not keep it beyond this pass of the loop, as a later insertion may move the
    // entries.
    FeeCard*& card = feeCards[key];
    if (!card)
      card = new FeeCard(feeColumn->parentWidget(),
                         [this](const QString& feeId) { tx::detach(openPayments(feeId), "fee payments"); });
    card->fill(fee);
    order << card;
  }
  const auto drop = [this](QWidget* widget) {
    // Out of the tree at once, so that lookups by name see only what is shown.
    feeColumn->removeWidget(widget);
    PageKit::discard(widget);
  };
  // Removes the cards whose key did not occur in this load. The iterator moves on either by hand
  // or through the result of erase(), never both, because an erased iterator is no longer valid.
  for (auto it = feeCards.begin(); it != feeCards.end();) {
    if (kept.contains(it.key())) {
      ++it;
      continue;
    }
    drop(*it);
    it = feeCards.erase(it);
  }
  while (headers.size() > headerCount) drop(headers.takeLast());
  // A reload that brings the same fees in the same order ends here: the cards are already
  // refilled, and the layout need not be touched.
  if (order == shownOrder) return;
  // Taking out the whole order and adding it back is what moves kept cards to a new place. Widgets
  // created in this pass are not in the layout yet, and removing those has no effect.
  for (QWidget* widget : order) feeColumn->removeWidget(widget);
  for (QWidget* widget : order) {
    feeColumn->addWidget(widget);
    // A child created under a parent that is already on screen stays hidden until it is shown
    // explicitly.
    widget->setVisible(true);
  }
  shownOrder = order;
}
