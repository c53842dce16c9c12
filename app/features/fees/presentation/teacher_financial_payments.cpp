// The payment dialogs of the fees page: recording a payment, the payment history of a fee, and
// editing and deleting its payments.

#include "app/core/errors/app_error_message.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/confirm_dialog.h"
#include "app/core/widgets/date_picker_dialog.h"
#include "app/core/widgets/date_time_fields.h"
#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/features/fees/presentation/teacher_financial_page.h"
#include "app/features/fees/data/fees_repository.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/snack_bar.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {
using P = PageKit;
using tx::Json;
using tx::JsonList;

// Shared by both payment forms, so recording and editing show the same words while a save runs.
const QString kPaymentBusyText = QStringLiteral("جارٍ الحفظ...");

// A typed payment amount: a decimal above 0, else none.
std::optional<double> typedPaymentAmount(const QString& text) {
  // The finite test has to stand beside the sign test: NaN compares false with everything, so
  // `*amount <= 0` alone would let it through, and infinity is above 0. A typed "0" or "-5" gives
  // none, as does text that is no number.
  const std::optional<double> amount = tx::parseDecimal(text.trimmed());
  if (!amount || !std::isfinite(*amount) || *amount <= 0) return std::nullopt;
  return amount;
}

// A value inside an Arabic line, kept in its own direction: a date or a receipt number would
// otherwise be laid out backwards ("03-04-2024" for 2024-04-03).
QString isolatedValue(const QString& value) { return QChar(0x2068) + value + QChar(0x2069); }

// Turns an optional input into what the repository takes: "  " becomes none, " 12 " becomes "12".
// Both forms pass the reference and the notes through here, so a blank field is not sent as an
// empty string.
std::optional<QString> blankAsNone(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

// The input hints only steer on-screen keyboards and check nothing, so the text still has to go
// through typedPaymentAmount when the form is saved. The field runs left to right because it holds
// digits inside a right-to-left form.
QLineEdit* paymentAmountField(FormDialog* dialog, const QString& text) {
  dialog->column()->addWidget(P::label(dialog, QStringLiteral("مبلغ الدفعة"), {}, 13, true));
  auto* row = new QHBoxLayout;
  auto* edit = new QLineEdit(text, dialog);
  edit->setObjectName(QStringLiteral("paymentAmountField"));
  edit->setLayoutDirection(Qt::LeftToRight);
  edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  row->addWidget(edit, 1);
  row->addWidget(P::label(dialog, QStringLiteral("₪"), QStringLiteral("amountSuffix"), 0, true));
  dialog->column()->addLayout(row);
  dialog->addInput(edit);
  return edit;
}

// Each choice carries its code as item data and shows only the Arabic text; the save handlers read
// the code back with currentData(). A code changed here must also change in the list
// openEditPayment checks against.
QComboBox* paymentMethodField(FormDialog* dialog, const QString& method) {
  dialog->column()->addWidget(P::label(dialog, QStringLiteral("طريقة الدفع"), {}, 13, true));
  auto* combo = new QComboBox(dialog);
  combo->setObjectName(QStringLiteral("paymentMethodField"));
  combo->addItem(QStringLiteral("نقدًا"), QStringLiteral("cash"));
  combo->addItem(QStringLiteral("تحويل بنكي"), QStringLiteral("bank_transfer"));
  combo->addItem(QStringLiteral("دفع إلكتروني"), QStringLiteral("electronic"));
  combo->addItem(QStringLiteral("أخرى"), QStringLiteral("other"));
  // findData gives -1 for a code that is not in the list, which would leave the box with nothing
  // chosen; the lower bound of 0 makes it the first item, cash.
  combo->setCurrentIndex(std::max(0, combo->findData(method)));
  dialog->column()->addWidget(combo);
  dialog->addInput(combo);
  return combo;
}

// The form's inputs the save reads.
struct PaymentFields {
  // The dialog owns these widgets. The struct is shared with the handlers and with a running date
  // pick, which may outlast the dialog, so the pointers turn null with the widgets instead of
  // dangling.
  QPointer<QLineEdit> amount;
  QPointer<QComboBox> method;
  QPointer<QLineEdit> reference;
  QPointer<QPlainTextEdit> notes;
  QPointer<QPushButton> dateButton;
  // Only the edit form sets and reads this; while a payment is being recorded it stays a null
  // date.
  QDate date;
};

// Used for the button's first text and again after a pick, so both keep one format, such as
// 2024-04-03.
QString paymentDateText(const QDate& date) {
  return QStringLiteral("تاريخ الدفعة: ") + date.toString(QStringLiteral("yyyy-MM-dd"));
}

// The edit dialog's date button: the calendar from 1 January 2000 to today, starting at the chosen
// date (today when that lies ahead); a picked day becomes the payment's date, a cancelled pick
// changes nothing.
QCoro::Task<> choosePaymentDate(QPointer<FormDialog> dialog, std::shared_ptr<PaymentFields> fields, QDate today) {
  // The pick does not start while a save runs, as that save has already taken its copy of the date
  // and the button would then show another day than the one written. The arguments are held by
  // value because they must last through the wait for the calendar.
  if (!dialog || dialog->isSaving()) co_return;
  DatePickSpec spec;
  spec.name = QStringLiteral("paymentDatePicker");
  spec.title = QStringLiteral("اختر تاريخ الدفعة");
  // Keeps the starting day within the maximum: a payment dated 10 May opened on 3 May starts the
  // calendar at 3 May. The payment's own date is untouched until a day is picked.
  spec.initial = fields->date > today ? today : fields->date;
  spec.minimum = QDate(2000, 1, 1);
  spec.maximum = today;
  spec.cancelText = QStringLiteral("إلغاء");
  spec.confirmText = QStringLiteral("اختيار");
  const std::optional<QDate> picked = co_await pickDate(dialog, std::move(spec));
  // The form may have closed while the calendar was open, so the dialog and the button are looked
  // at again before either is used.
  if (!dialog || !picked || !fields->dateButton) co_return;
  fields->date = *picked;
  fields->dateButton->setText(paymentDateText(*picked));
}

// Fills both inputs from the payment. The recording form has no payment yet and passes an empty
// object.
void paymentOptionalFields(FormDialog* dialog, PaymentFields& fields, const Json& payment) {
  fields.reference = dialog->addLine(QStringLiteral("رقم المرجع - اختياري"), QStringLiteral("referenceField"));
  fields.reference->setText(tx::textOf(payment, "reference_number"));
  fields.notes = dialog->addArea(QStringLiteral("ملاحظات - اختياري"), QStringLiteral("notesField"), 3);
  fields.notes->setPlainText(tx::textOf(payment, "notes"));
}

// Records the payment; a failed recalculation of the fee's totals afterwards is kept in `totals`
// rather than thrown, since the payment is stored by then.
QCoro::Task<> recordFeePayment(std::shared_ptr<FeesRepository> repository, std::shared_ptr<std::exception_ptr> totals,
                               QString feeId, double amount, QString method, std::optional<QString> reference,
                               std::optional<QString> notes) {
  // When the add itself throws, the next step is not reached: `totals` stays as it was and the
  // exception goes on to whoever awaits the save. Only a payment that was stored can leave a
  // totals failure behind.
  const FeesRepository::RecordedPayment recorded =
      co_await repository->addPaymentReportingTotals(feeId, amount, method, reference, notes);
  *totals = recorded.totalsFailure;
}

// The form chooses a day without a time, so the payment is written at midnight local time of that
// day: 2024-04-03 becomes 2024-04-03 00:00.
QCoro::Task<> changeFeePayment(std::shared_ptr<FeesRepository> repository, QString paymentId, double amount,
                               QDate date, QString method, std::optional<QString> reference,
                               std::optional<QString> notes) {
  co_await repository->updatePayment(paymentId, amount, QDateTime(date, QTime(0, 0)), method, reference, notes);
}

// Takes the repository by shared pointer and by value, so the repository outlives the fetch even
// when the page is destroyed meanwhile. Both the first opening of the history and its refresh
// after a change read through here.
QCoro::Task<JsonList> fetchFeePayments(std::shared_ptr<FeesRepository> repository, QString feeId) {
  co_return co_await repository->getPaymentsForMonthlyFee(feeId);
}

// Holds its own share of the repository for the length of the delete, as fetchFeePayments does for
// a read.
QCoro::Task<> removeFeePayment(std::shared_ptr<FeesRepository> repository, QString paymentId) {
  co_await repository->deletePayment(paymentId);
}

}  // namespace

// The open history of one fee: its dialog (gone once closed) and the list in it.
struct TeacherFinancialPage::HistoryState {
  // Kept so that afterHistoryChange can fetch the same fee's payments again.
  QString feeId;
  // Tested after each wait before the history is touched, since the user can close it at any of
  // them. The state itself lives on through the shared pointers held by the button handlers and
  // running changes.
  QPointer<QDialog> dialog;
  QPointer<KeyedColumn> entries;
  QPointer<LabelSlot> none;
  // The last list fetched with success. It is replaced whole, and fillHistory draws from it.
  JsonList payments;
};

// ---- recording a payment -------------------------------------------------------------------------

void TeacherFinancialPage::showAddPayment(Json row) { tx::detach(openAddPayment(std::move(row)), "add payment"); }

// Builds the form, waits for it to close and then reloads the page. The payment is written by the
// save handler while the dialog is still open, so an accepted answer means it is already stored.
QCoro::Task<> TeacherFinancialPage::openAddPayment(Json row) {
  const QString feeId = tx::textOf(row, "id");
  if (feeId.isEmpty()) co_return;
  // Taken before the first wait: the page can be destroyed while the dialog is open, and the guard
  // is what tells this coroutine not to touch members afterwards.
  auto guard = alive.guard();
  // Read once at opening. The label, the limit check and the refusal text all use this one value,
  // so they agree with each other.
  const double remaining = feerows::remainingOf(row);

  auto* dialog = new FormDialog(this, QStringLiteral("addPaymentDialog"), QStringLiteral("تسجيل دفعة جديدة"),
                                QStringLiteral("حفظ الدفعة"), AppIcon::Save, false, 500);
  dialog->column()->addWidget(
      P::label(dialog, QStringLiteral("الطالب: ") + feerows::studentName(row), QStringLiteral("paymentStudent")));
  const QString course = row.contains("course_title") ? tx::textOf(row, "course_title") : QStringLiteral("غير محدد");
  dialog->column()->addWidget(P::label(dialog, QStringLiteral("المقرر: ") + course, QStringLiteral("paymentCourse")));
  dialog->column()->addWidget(P::label(
      dialog, QStringLiteral("الشهر: ") + feerows::formatMonth(tx::field(row, "fee_month")), QStringLiteral("paymentMonth")));
  dialog->column()->addWidget(P::label(dialog,
                                       QStringLiteral("المتبقي: ") + feerows::formatAmount(remaining) + QStringLiteral(" ₪"),
                                       QStringLiteral("paymentRemaining"), 0, true));
  auto fields = std::make_shared<PaymentFields>();
  fields->amount = paymentAmountField(dialog, {});
  fields->method = paymentMethodField(dialog, QStringLiteral("cash"));
  paymentOptionalFields(dialog, *fields, Json::object());
  fields->amount->setFocus();

  // A slot on the heap, since it outlives this coroutine: recordFeePayment writes it during the
  // save, and the callback reads it after the page's reload, when this function has already
  // returned.
  auto totals = std::make_shared<std::exception_ptr>();
  const auto repo = repository;
  QPointer<FormDialog> keep(dialog);
  connect(dialog, &FormDialog::saveRequested, dialog, [keep, fields, totals, repo, feeId, remaining] {
    // A second press while a save is running is dropped; otherwise one form could record the same
    // payment twice.
    if (!keep || keep->isSaving()) return;
    // Both refusals below leave the form open with its text. With 150 remaining, 150.01 is
    // compared as 15001 against 15000 and refused. A remaining amount that arithmetic left at
    // 0.29999999999 and a typed 0.3 both round to 30, so that payment passes, though as plain
    // doubles the typed one is larger.
    const std::optional<double> amount = typedPaymentAmount(fields->amount->text());
    if (!amount) return keep->tell(QStringLiteral("أدخل مبلغ دفعة صحيحًا."));
    // Compared in whole agorot, so that an amount equal to the remaining one always passes.
    if (std::llround(*amount * 100) > std::llround(remaining * 100))
      return keep->tell(QStringLiteral("المبلغ أكبر من المتبقي (") + feerows::formatAmount(remaining) +
                        QStringLiteral(" ₪)."));
    // From here the inputs are copied into plain values, so the write does not depend on widgets
    // that could go away while it runs.
    const QString method = fields->method->currentData().toString();
    const std::optional<QString> reference = blankAsNone(fields->reference->text());
    const std::optional<QString> notes = blankAsNone(fields->notes->toPlainText());
    const double value = *amount;
    // A callable rather than a running task, so that saveWithin chooses when the write begins. The
    // lambda is not a coroutine itself: it copies its captures into the parameters of
    // recordFeePayment, and the running write does not need the lambda to stay alive.
    const auto write = [repo, totals, feeId, value, method, reference, notes] {
      return recordFeePayment(repo, totals, feeId, value, method, reference, notes);
    };
    tx::detach(saveWithin(keep, write, kPaymentBusyText, QStringLiteral("تعذر تسجيل الدفعة: ")), "save payment");
  });
  const int answer = co_await tx::openDialog(dialog);
  // The guard comes first, as `loads` below belongs to the page. A cancelled form reloads nothing.
  if (!guard || answer != QDialog::Accepted) co_return;
  // The word comes once the page shows the payment.
  loads->afterNext([this, totals] {
    // The payment is stored in either case. A null pointer here means the totals were updated too;
    // otherwise the user hears that only the totals failed, and so has no cause to enter the
    // payment again.
    if (*totals)
      snack(QStringLiteral("تم تسجيل الدفعة، لكن تعذر تحديث مجاميع الرسوم: ") + AppErrorMessage::safeMessage(*totals));
    else
      snack(QStringLiteral("تم تسجيل الدفعة بنجاح."));
  });
  // Comes after the callback is registered, so that the message belongs to this load.
  loadFees();
}

// ---- the history -----------------------------------------------------------------------------------

void TeacherFinancialPage::showPayments(Json row) { tx::detach(openPayments(std::move(row)), "payment history"); }

// Fetches first and builds the history only once the payments are there, with a small modal
// spinner in between. A failed fetch ends in a message on the page and opens no history.
QCoro::Task<> TeacherFinancialPage::openPayments(Json row) {
  const QString feeId = tx::textOf(row, "id");
  if (feeId.isEmpty()) co_return;
  auto guard = alive.guard();

  // A child of the page, so it goes away with the page if that is destroyed during the fetch; the
  // pointer then reads null.
  QPointer<QDialog> waiting = new QDialog(this);
  waiting->setObjectName(QStringLiteral("paymentsWaitDialog"));
  waiting->setModal(true);
  waiting->setWindowFlag(Qt::FramelessWindowHint);
  auto* waitColumn = new QVBoxLayout(waiting);
  waitColumn->addWidget(P::spinner(waiting));
  waiting->resize(120, 120);
  // open() returns at once, unlike exec(), so the fetch below starts while the spinner shows.
  waiting->open();

  std::exception_ptr failure;
  JsonList payments;
  try {
    payments = co_await fetchFeePayments(repository, feeId);
  } catch (...) {
    // Kept rather than handled here, so that the spinner is removed by the same lines after
    // success and failure.
    failure = std::current_exception();
  }
  // Must precede the use of snack and of `this` as a parent below, since both need a living page.
  if (!guard) co_return;
  if (waiting) waiting->deleteLater();
  if (failure) {
    snack(QStringLiteral("تعذر تحميل سجل الدفعات: ") + AppErrorMessage::safeMessage(failure));
    co_return;
  }

  // Shared because button handlers and the callbacks of a reload go on using it after this
  // function has moved on.
  auto history = std::make_shared<HistoryState>();
  history->feeId = feeId;
  history->payments = std::move(payments);
  auto* dialog = new QDialog(this);
  dialog->setObjectName(QStringLiteral("paymentsHistoryDialog"));
  dialog->setWindowTitle(QStringLiteral("سجل دفعات الطالب"));
  dialog->setLayoutDirection(Qt::RightToLeft);
  dialog->setModal(true);
  dialog->setFixedWidth(680);
  auto* column = new QVBoxLayout(dialog);
  column->addWidget(P::label(dialog, QStringLiteral("سجل دفعات الطالب"), QStringLiteral("dialogTitle"), 18, true));
  auto* scroll = new QScrollArea(dialog);
  scroll->setObjectName(QStringLiteral("paymentsScroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setMaximumHeight(520);
  P::makeTransparent(scroll);
  // Created without a parent; the scroll area takes ownership in setWidget below.
  auto* list = new QWidget;
  list->setObjectName(QStringLiteral("paymentsList"));
  auto* listColumn = new QVBoxLayout(list);
  listColumn->setContentsMargins(0, 0, 0, 0);
  // The builder makes the label without text. fillHistory sets the words when there are no
  // payments and an empty string otherwise.
  history->none = new LabelSlot(list, [](QWidget* parent) {
    QLabel* none = P::label(parent, {}, QStringLiteral("noPayments"), 14, false, P::grey);
    none->setAlignment(Qt::AlignCenter);
    return none;
  });
  listColumn->addWidget(history->none);
  // The entries are known by the payment's id: a change made from the history refills the entries
  // in place, so the list stays where it was scrolled and a focused button keeps the focus.
  std::weak_ptr<HistoryState> weak = history;
  // The first function builds an entry with blank labels, the second writes a payment into it,
  // both for a new entry and for a refill. The state is captured weakly so that the column does
  // not keep it alive; while the dialog is open this coroutine holds it, so the lock succeeds.
  history->entries = new KeyedColumn(
      [this, weak](const Json& payment, QWidget* parent) { return makePaymentEntry(weak.lock(), payment, parent); },
      [](QWidget* entry, const Json& payment) { fillPaymentEntry(entry, payment); }, list);
  history->entries->setSpacing(6);
  listColumn->addWidget(history->entries);
  listColumn->addStretch();
  scroll->setWidget(list);
  column->addWidget(scroll, 1);
  P::addCloseButton(dialog, column, QStringLiteral("closeHistoryButton"))->setText(QStringLiteral("إغلاق"));
  history->dialog = dialog;
  // Filled before the dialog opens, so it appears with its entries already in place.
  fillHistory(history);
  // Suspends here until the dialog closes, which keeps `history` alive in the meantime.
  co_await tx::openDialog(dialog);
}

// Redraws the history from history->payments. Callers replace that list first.
void TeacherFinancialPage::fillHistory(std::shared_ptr<HistoryState> history) {
  // The column lives inside the dialog, so a null pointer means the history has been closed. The
  // label for an empty list sits in the same widget, so this one test covers both.
  if (!history->entries) return;
  history->none->setText(history->payments.isEmpty() ? QStringLiteral("لا توجد دفعات مسجلة لهذا الشهر.") : QString());
  history->entries->setRows(history->payments);
  // A line stands between two entries, none above the first.
  const QStringList& keys = history->entries->keys();
  // Worked out again for the whole list at each fill, because a delete can change which entry is
  // first: with a, b and c the lines stand above b and c, and once a is gone b must lose its line.
  // The lookup relies on makePaymentEntry naming the divider "paymentDivider"; a renamed one would
  // be found as null and crash here.
  for (int i = 0; i < keys.size(); ++i)
    if (QWidget* entry = history->entries->cardOf(keys[i]))
      entry->findChild<QWidget*>(QStringLiteral("paymentDivider"))->setVisible(i > 0);
}

// Builds the frame, the blank labels and the buttons of one entry; fillPaymentEntry finds the
// labels later by their object names, so the names here and there must match. With no payment id
// or no living history the entry gets no buttons.
QWidget* TeacherFinancialPage::makePaymentEntry(std::shared_ptr<HistoryState> history, const Json& payment,
                                                QWidget* parent) {
  auto* entry = new RowCard(parent, QStringLiteral("paymentEntry"));
  auto* column = new QVBoxLayout(entry);
  column->setContentsMargins(0, 0, 0, 0);
  QFrame* line = P::divider(entry);
  line->setObjectName(QStringLiteral("paymentDivider"));
  column->addWidget(line);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(4, 6, 4, 6);
  row->addWidget(appIconLabel(AppIcon::Payments, 24, P::green, entry), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(P::label(entry, {}, QStringLiteral("paymentAmount"), 15, true));
  QLabel* details = P::label(entry, {}, QStringLiteral("paymentLines"), 13, false, P::grey);
  details->setWordWrap(true);
  texts->addWidget(details);
  row->addLayout(texts, 1);
  // An entry is known by its payment's id, so one without an id never gains one.
  if (!tx::textOf(payment, "id").isEmpty() && history) {
    // The handlers capture the entry as a plain pointer. That holds because the button is the
    // entry's child and cannot be clicked after the entry is gone.
    auto* edit = new QToolButton(entry);
    edit->setObjectName(QStringLiteral("editPaymentButton"));
    edit->setToolTip(QStringLiteral("تعديل الدفعة"));
    edit->setIcon(appIcon(AppIcon::Edit, P::blue));
    // The buttons act on the payment the entry shows now.
    connect(edit, &QToolButton::clicked, this, [this, history, entry] {
      // The row is copied into the coroutine's parameter at the click, so a refill of the entry
      // while the edit form is open does not change the payment being edited.
      tx::detach(editPayment(history, entry->row), "edit payment");
    });
    auto* remove = new QToolButton(entry);
    remove->setObjectName(QStringLiteral("deletePaymentButton"));
    remove->setToolTip(QStringLiteral("حذف الدفعة"));
    remove->setIcon(appIcon(AppIcon::Delete, P::red));
    connect(remove, &QToolButton::clicked, this, [this, history, entry] {
      tx::detach(deletePayment(history, entry->row), "delete payment");
    });
    row->addWidget(edit, 0, Qt::AlignTop);
    row->addWidget(remove, 0, Qt::AlignTop);
  }
  column->addLayout(row);
  return entry;
}

// The cast is unchecked and holds only because the column's entries all come from
// makePaymentEntry, which returns a RowCard.
void TeacherFinancialPage::fillPaymentEntry(QWidget* shown, const Json& payment) {
  auto* entry = static_cast<RowCard*>(shown);
  // The edit and delete buttons read this row when clicked, so it must be replaced along with the
  // visible texts.
  entry->row = payment;
  entry->findChild<QLabel*>(QStringLiteral("paymentAmount"))
      ->setText(feerows::formatAmount(feerows::numberOf(tx::field(payment, "amount"))) + QStringLiteral(" ₪"));
  // The date and the method are shown for every payment, the receipt, reference and notes only
  // when they have text. A payment with a receipt but neither of the other two gives three lines
  // in the one label.
  QStringList lines{QStringLiteral("التاريخ: ") + isolatedValue(feerows::formatDate(tx::field(payment, "payment_date"))),
                    QStringLiteral("طريقة الدفع: ") + feerows::paymentMethodText(tx::field(payment, "payment_method"))};
  const QString receipt = tx::textOf(payment, "receipt_number");
  if (!receipt.trimmed().isEmpty()) lines << QStringLiteral("رقم الإيصال: ") + isolatedValue(receipt);
  const QString reference = tx::textOf(payment, "reference_number");
  if (!reference.isEmpty()) lines << QStringLiteral("المرجع: ") + isolatedValue(reference);
  const QString notes = tx::textOf(payment, "notes");
  if (!notes.isEmpty()) lines << QStringLiteral("ملاحظات: ") + isolatedValue(notes);
  entry->findChild<QLabel*>(QStringLiteral("paymentLines"))->setText(lines.join(QLatin1Char('\n')));
}

// Runs after an edit or a delete has been stored. It starts the page's reload and, beside it, a
// separate fetch of the history's payments; neither waits for the other. The texts and the state
// are held by value because the reload's callback uses them later.
QCoro::Task<> TeacherFinancialPage::afterHistoryChange(std::shared_ptr<HistoryState> history, QString failureLead,
                                                       QString successText) {
  auto guard = alive.guard();
  // The change is stored: the page shows it whether or not the history is still open. An open
  // history hears how the reload went once it is done.
  loads->afterNext([this, history, failureLead, successText] {
    // Runs when the reload is done, by which time the history may be closed; then nobody is told.
    // A load error is shown after the caller's lead, and an empty success text means that success
    // stays silent.
    if (!history->dialog) return;
    if (error) tx::SnackBar::show(history->dialog, failureLead + *error);
    else if (!successText.isEmpty()) tx::SnackBar::show(history->dialog, successText);
  });
  // Follows the registration above, so that the callback hears about this reload. The page needs
  // it even when the history is closed, hence its place before the next test.
  loadFees();
  if (!history->dialog) co_return;
  std::exception_ptr failure;
  try {
    // The old list is replaced only if the fetch succeeds. When it throws, the assignment does not
    // happen and the history keeps showing its former entries below the message.
    history->payments = co_await fetchFeePayments(repository, history->feeId);
  } catch (...) {
    failure = std::current_exception();
  }
  // The fetch was another wait, so both the page and the dialog are tested again before the
  // history is redrawn.
  if (!guard || !history->dialog) co_return;
  if (failure) tx::SnackBar::show(history->dialog, failureLead + AppErrorMessage::safeMessage(failure));
  else fillHistory(history);
}

// ---- editing ---------------------------------------------------------------------------------------

QCoro::Task<> TeacherFinancialPage::editPayment(std::shared_ptr<HistoryState> history, Json payment) {
  auto guard = alive.guard();
  // True only when the form was accepted and the page still exists, so a cancelled edit causes no
  // reload.
  const bool saved = co_await openEditPayment(std::move(payment));
  if (!guard || !saved) co_return;
  // The empty text keeps a successful edit silent; only a failed reload or refetch is told.
  co_await afterHistoryChange(history, QStringLiteral("تعذر تحديث الدفعات: "), {});
}

QCoro::Task<bool> TeacherFinancialPage::openEditPayment(Json payment) {
  const QString paymentId = tx::textOf(payment, "id");
  auto guard = alive.guard();
  // The local day, not the UTC one: at 22:30 UTC in a zone three hours ahead it is already
  // tomorrow. It bounds the calendar and stands in for a payment date that cannot be read.
  const QDate today = services.clock().nowUtc().toLocalTime().date();

  auto* dialog = new FormDialog(this, QStringLiteral("editPaymentDialog"), QStringLiteral("تعديل الدفعة"),
                                QStringLiteral("حفظ التعديل"), AppIcon::Save, false, 500);
  if (tx::has(payment, "receipt_number"))
    dialog->column()->addWidget(P::label(dialog, QStringLiteral("رقم الإيصال: ") + isolatedValue(tx::textOf(payment, "receipt_number")),
                                         QStringLiteral("paymentReceipt")));
  auto fields = std::make_shared<PaymentFields>();
  fields->amount = paymentAmountField(dialog, feerows::formatAmount(feerows::numberOf(tx::field(payment, "amount"))));
  // Two fallbacks with different results: a payment without a method starts as cash, while one
  // with a code outside the list becomes "other". Without the second step paymentMethodField would
  // fall back to its first item and show an unknown method as cash.
  QString method = tx::has(payment, "payment_method") ? tx::textOf(payment, "payment_method") : QStringLiteral("cash");
  if (!QStringList{"cash", "bank_transfer", "electronic", "other"}.contains(method)) method = QStringLiteral("other");
  fields->method = paymentMethodField(dialog, method);
  // The form always holds a date, so saving without opening the calendar writes the one the button
  // shows.
  fields->date = feerows::parsePaymentDate(tx::field(payment, "payment_date")).value_or(today);
  fields->dateButton = P::iconButton(dialog, paymentDateText(fields->date), AppIcon::Calendar,
                                     QStringLiteral("paymentDateButton"), false);
  dialog->column()->addWidget(fields->dateButton);
  dialog->addInput(fields->dateButton);
  paymentOptionalFields(dialog, *fields, payment);

  const auto repo = repository;
  QPointer<FormDialog> keep(dialog);
  // The slot cannot wait itself, so the pick runs detached. It shares `fields` with the save
  // handler, which is how a picked day reaches the write.
  connect(fields->dateButton, &QPushButton::clicked, dialog, [keep, fields, today] {
    tx::detach(choosePaymentDate(keep, fields, today), "choose payment date");
  });
  connect(dialog, &FormDialog::saveRequested, dialog, [keep, fields, repo, paymentId] {
    if (!keep || keep->isSaving()) return;
    // A payment without an id is refused here, before any input is read, since the update finds
    // its payment by that id.
    if (paymentId.isEmpty()) return keep->tell(QStringLiteral("تعذر تحديد الدفعة المراد تعديلها."));
    const std::optional<double> amount = typedPaymentAmount(fields->amount->text());
    if (!amount) return keep->tell(QStringLiteral("أدخل مبلغ دفعة صحيحًا."));
    const QString method = fields->method->currentData().toString();
    // Copied at the moment of saving, so the write has the day that was chosen then.
    const QDate date = fields->date;
    const std::optional<QString> reference = blankAsNone(fields->reference->text());
    const std::optional<QString> notes = blankAsNone(fields->notes->toPlainText());
    const double value = *amount;
    const auto write = [repo, paymentId, value, date, method, reference, notes] {
      return changeFeePayment(repo, paymentId, value, date, method, reference, notes);
    };
    tx::detach(saveWithin(keep, write, kPaymentBusyText, QStringLiteral("تعذر تعديل الدفعة: ")), "save payment edit");
  });
  const int answer = co_await tx::openDialog(dialog);
  // The guard is part of the answer, so the caller gets false when the page was destroyed while
  // the form was open.
  co_return guard && answer == QDialog::Accepted;
}

// ---- deleting --------------------------------------------------------------------------------------

QCoro::Task<> TeacherFinancialPage::deletePayment(std::shared_ptr<HistoryState> history, Json payment) {
  const QString paymentId = tx::textOf(payment, "id");
  if (paymentId.isEmpty()) co_return;
  auto guard = alive.guard();
  // The question belongs over the history, which is modal, and falls back to the page when that is
  // closed. The cast gives both branches one pointer type, which the conditional needs.
  QWidget* over = history->dialog ? static_cast<QWidget*>(history->dialog.data()) : this;
  ConfirmSpec question{
      .name = QStringLiteral("deletePaymentDialog"),
      .title = QStringLiteral("تأكيد حذف الدفعة"),
      .text = QStringLiteral("هل تريد حذف دفعة بقيمة ") +
              feerows::formatAmount(feerows::numberOf(tx::field(payment, "amount"))) +
              QStringLiteral(" ₪؟\n\nستُحدّث المجاميع وحالة الرسوم بواسطة قاعدة البيانات."),
      .confirmText = QStringLiteral("حذف"),
      .confirmIcon = AppIcon::Delete,
      .destructive = true};
  const bool confirmed = co_await askConfirm(over, std::move(question));
  // If the history was closed while the question stood, nothing is deleted even after a yes.
  if (!guard || !confirmed || !history->dialog) co_return;
  std::exception_ptr failure;
  try {
    co_await removeFeePayment(repository, paymentId);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!guard) co_return;
  // Told only in an open history; with the dialog closed the failure passes without a message.
  if (failure) {
    if (history->dialog)
      tx::SnackBar::show(history->dialog, QStringLiteral("تعذر حذف الدفعة: ") + AppErrorMessage::safeMessage(failure));
    co_return;
  }
  // Passes a success text, unlike an edit, so the history confirms the delete once the page has
  // reloaded.
  co_await afterHistoryChange(history, QStringLiteral("تعذر حذف الدفعة: "), QStringLiteral("تم حذف الدفعة بنجاح"));
}
