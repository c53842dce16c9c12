/*
 * The dialogs for recording a payment, editing one, and looking through a fee's payments. The two
 * forms check what was typed, copy the values out of the inputs and hand a write to saveWithin,
 * which runs it through FeesRepository. The history is loaded before its dialog is built, shows
 * one entry per payment, and starts edits and deletes from the entries' buttons. After a stored
 * change it first tells its owner through changed_ and then reads the payments again. Much of the
 * work waits on the backend or on another dialog, so widgets are held by QPointer and checked
 * after a wait, and what must outlive a dialog is copied beforehand.
 */
#include "app/features/fees/presentation/fee_payment_dialogs.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/format/value_text.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/confirm_dialog.h"
#include "app/core/widgets/date_picker_dialog.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/viewed_rows.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/shekel_field.h"
#include "app/core/widgets/write_action.h"
#include "app/features/fees/data/fee_rows.h"
#include "app/features/fees/data/fees_repository.h"
#include "platform/async/async.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/snack_bar.h"

#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

// The form's inputs the save reads.
struct FeePaymentFields {
  // Guarded pointers, because this struct is shared with the date picking, which can still be
  // waiting when the dialog and its inputs are destroyed.
  QPointer<QLineEdit> amount;
  QPointer<QComboBox> method;
  QPointer<QLineEdit> reference;
  QPointer<QPlainTextEdit> notes;
  // Set by the edit dialog only. Recording a payment offers no date, since the repository dates a
  // new payment with the current local day.
  QPointer<QPushButton> dateButton;
  // The chosen day itself. The button only shows it as text, and the save reads this field.
  QDate date;
};

namespace {
using P = PageKit;

const QString kPaymentBusyText = QStringLiteral("جارٍ الحفظ...");

// A value inside an Arabic line, kept in its own direction: a date or a receipt number would
// otherwise be laid out backwards ("03-04-2024" for 2024-04-03).
QString isolatedValue(const QString& value) { return QChar(0x2068) + value + QChar(0x2069); }

// A blank optional input counts as not given, so the repository stores null for it instead of an
// empty text.
std::optional<QString> blankAsNone(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

QLineEdit* paymentAmountField(FormDialog* dialog, const QString& text) {
  return shekelField(dialog, QStringLiteral("مبلغ الدفعة"), text, QStringLiteral("paymentAmountField"),
                     QStringLiteral("amountSuffix"));
}

QComboBox* paymentMethodField(FormDialog* dialog, const QString& method) {
  dialog->column()->addWidget(P::label(dialog, QStringLiteral("طريقة الدفع"), {}, 13, true));
  auto* combo = new QComboBox(dialog);
  combo->setObjectName(QStringLiteral("paymentMethodField"));
  // The second value of each item is the code that is stored, and the save reads it through
  // currentData. The visible texts can change freely; the codes must stay as the stored payments
  // have them.
  combo->addItem(QStringLiteral("نقدًا"), QStringLiteral("cash"));
  combo->addItem(QStringLiteral("تحويل بنكي"), QStringLiteral("bank_transfer"));
  combo->addItem(QStringLiteral("دفع إلكتروني"), QStringLiteral("electronic"));
  combo->addItem(QStringLiteral("أخرى"), QStringLiteral("other"));
  // findData gives -1 for a code that isn't in the list, which would leave the box without a
  // choice; the max turns it into 0, the first entry, cash.
  combo->setCurrentIndex(std::max(0, combo->findData(method)));
  dialog->column()->addWidget(combo);
  dialog->addInput(combo);
  return combo;
}

QString paymentDateText(const QDate& date) {
  return QStringLiteral("تاريخ الدفعة: ") + date.toString(QStringLiteral("yyyy-MM-dd"));
}

// The edit dialog's date button: the calendar from 1 January 2000 to today, starting at the chosen
// date (today when that lies ahead); a picked day becomes the payment's date, a cancelled pick
// changes nothing.
QCoro::Task<> choosePaymentDate(QPointer<FormDialog> dialog, std::shared_ptr<FeePaymentFields> fields, QDate today) {
  // No picking during a save: the save has already copied the date, so a new one would show on the
  // button without being stored.
  if (!dialog || dialog->isSaving()) co_return;
  DatePickSpec spec;
  spec.name = QStringLiteral("paymentDatePicker");
  spec.title = QStringLiteral("اختر تاريخ الدفعة");
  spec.initial = fields->date > today ? today : fields->date;
  spec.minimum = QDate(2000, 1, 1);
  spec.maximum = today;
  spec.cancelText = QStringLiteral("إلغاء");
  spec.confirmText = QStringLiteral("اختيار");
  const std::optional<QDate> picked = co_await pickDate(dialog, std::move(spec));
  // The form may have been closed while the calendar was open, so the dialog and the button are
  // checked again before either is touched.
  if (!dialog || !picked || !fields->dateButton) co_return;
  // The field is set along with the button's text, so that what is shown and what will be saved
  // stay the same.
  fields->date = *picked;
  fields->dateButton->setText(paymentDateText(*picked));
}

void paymentOptionalFields(FormDialog* dialog, FeePaymentFields& fields, const QString& reference,
                           const QString& notes) {
  fields.reference = dialog->addLine(QStringLiteral("رقم المرجع - اختياري"), QStringLiteral("referenceField"));
  fields.reference->setText(reference);
  fields.notes = dialog->addArea(QStringLiteral("ملاحظات - اختياري"), QStringLiteral("notesField"), 3);
  fields.notes->setPlainText(notes);
}

// Records the payment; a failed recalculation of the fee's totals afterwards is kept in `totals`
// rather than thrown, since the payment is stored by then.
QCoro::Task<> recordFeePayment(std::shared_ptr<FeesRepository> repository, std::shared_ptr<std::exception_ptr> totals,
                               QString feeId, double amount, QString method, std::optional<QString> reference,
                               std::optional<QString> notes) {
  // A payment that is refused or fails to be stored throws out of this await, so totals is written
  // only for a stored payment. It becomes null when the recalculation went well.
  const FeesRepository::RecordedPayment recorded =
      co_await repository->addPaymentReportingTotals(feeId, amount, method, reference, notes);
  *totals = recorded.totalsFailure;
}

QCoro::Task<> changeFeePayment(std::shared_ptr<FeesRepository> repository, QString paymentId, double amount, QDate date,
                               QString method, std::optional<QString> reference, std::optional<QString> notes) {
  // updatePayment stores only the calendar date, so midnight is just a filler. As that date is
  // taken without a zone conversion, the chosen day can't slip to the one before.
  co_await repository->updatePayment(paymentId, amount, QDateTime(date, QTime(0, 0)), method, reference, notes);
}

// The shared pointer is taken by value, so the repository lives until the read has ended even if
// the dialog that began it is gone.
QCoro::Task<HeldRows<FeePaymentRow>> fetchFeePayments(std::shared_ptr<FeesRepository> repository, QString feeId) {
  co_return co_await repository->getPaymentsForMonthlyFee(feeId);
}

// Holds the repository by value for the same reason: a delete under way must be able to finish
// without the history dialog.
QCoro::Task<> removeFeePayment(std::shared_ptr<FeesRepository> repository, QString paymentId) {
  co_await repository->deletePayment(paymentId);
}

}  // namespace

// ---- recording a payment -------------------------------------------------------------------------

AddPaymentDialog::AddPaymentDialog(std::shared_ptr<FeesRepository> repository, const FeeRow& fee, QWidget* parent)
    : FormDialog(parent, QStringLiteral("addPaymentDialog"), QStringLiteral("تسجيل دفعة جديدة"),
                 QStringLiteral("حفظ الدفعة"), AppIcon::Save, false, 500),
      repository_(std::move(repository)),
      feeId_(fee.id()),
      remaining_(fee.remaining()),
      fields_(std::make_shared<FeePaymentFields>()),
      totals_(std::make_shared<std::exception_ptr>()) {
  column()->addWidget(
      P::label(this, QStringLiteral("الطالب: ") + fee.studentName(), QStringLiteral("paymentStudent")));
  const QString course = fee.courseName();
  column()->addWidget(P::label(this, QStringLiteral("المقرر: ") + course, QStringLiteral("paymentCourse")));
  column()->addWidget(
      P::label(this, QStringLiteral("الشهر: ") + fee.monthText(), QStringLiteral("paymentMonth")));
  // The remaining amount as it was when the dialog opened. It serves the display and the quick
  // check in save; the repository checks again against the fee as stored at that moment.
  column()->addWidget(P::label(this, QStringLiteral("المتبقي: ") + ValueText::shekelText(remaining_),
                               QStringLiteral("paymentRemaining"), 0, true));
  fields_->amount = paymentAmountField(this, {});
  fields_->method = paymentMethodField(this, QStringLiteral("cash"));
  paymentOptionalFields(this, *fields_, {}, {});
  // The amount is the one thing that must be typed, as the method already starts on cash and the
  // rest is optional.
  fields_->amount->setFocus();
  connect(this, &FormDialog::saveRequested, this, &AddPaymentDialog::save);
}

void AddPaymentDialog::save() {
  // A second request during a running save would record the payment twice.
  if (isSaving()) return;
  // Text that isn't a number, and a number not above zero, both come back without a value and get
  // the same message.
  const std::optional<double> amount =
      ValueText::typedNumberOf(fields_->amount->text(), ValueText::TypedFloor::aboveZero);
  if (!amount) {
    focusField(fields_->amount);
    return tell(QStringLiteral("أدخل مبلغ دفعة صحيحًا."));
  }
  // Compared in whole agorot, so that an amount equal to the remaining one always passes.
  if (std::llround(*amount * 100) > std::llround(remaining_ * 100)) {
    // Puts the user back at the field to correct; nothing has been sent yet and the other inputs
    // keep their contents.
    focusField(fields_->amount);
    return tell(QStringLiteral("المبلغ أكبر من المتبقي (") + ValueText::moneyText(remaining_) + QStringLiteral(" ₪)."));
  }
  const QString method = fields_->method->currentData().toString();
  const std::optional<QString> reference = blankAsNone(fields_->reference->text());
  const std::optional<QString> notes = blankAsNone(fields_->notes->toPlainText());
  const double value = *amount;
  // The values are captured as copies, so the write stores what stood in the form when save was
  // pressed and doesn't reach into the dialog while it runs. The pointer to totals_ is shared with
  // it: a failed recalculation arrives there and not as an exception, so it doesn't look like a
  // payment that still has to be saved.
  const auto write = [repo = repository_, totals = totals_, feeId = feeId_, value, method, reference, notes] {
    return recordFeePayment(repo, totals, feeId, value, method, reference, notes);
  };
  // The slot returns at once and the save carries on by itself; saveWithin gets the texts for the
  // busy state and for a failure.
  tx::detach(saveWithin(this, write, kPaymentBusyText, QStringLiteral("تعذر تسجيل الدفعة: ")), "save payment");
}

// ---- editing ---------------------------------------------------------------------------------------

EditPaymentDialog::EditPaymentDialog(AppServices& services, std::shared_ptr<FeesRepository> repository,
                                     const FeePaymentRow& payment, QWidget* parent)
    : FormDialog(parent, QStringLiteral("editPaymentDialog"), QStringLiteral("تعديل الدفعة"),
                 QStringLiteral("حفظ التعديل"), AppIcon::Save, false, 500),
      repository_(std::move(repository)),
      paymentId_(payment.id()),
      fields_(std::make_shared<FeePaymentFields>()) {
  // The local day, by the same clock as the rest of the app. It is the latest day the calendar
  // offers and the date of a payment that has none.
  const QDate today = services.clock().nowUtc().toLocalTime().date();
  // The receipt number is shown for reference only; there is no input for it and the save doesn't
  // send it.
  if (payment.hasReceiptNumber())
    column()->addWidget(
        P::label(this, QStringLiteral("رقم الإيصال: ") + isolatedValue(payment.receiptNumber()),
                 QStringLiteral("paymentReceipt")));
  fields_->amount = paymentAmountField(this, ValueText::moneyText(payment.amount()));
  // A payment without a method starts on cash. A code the list doesn't have becomes "other" first,
  // because paymentMethodField would otherwise fall back to cash. Saving then stores "other", even
  // if the user changed only the amount.
  QString method = payment.method().value_or(QStringLiteral("cash"));
  if (!QStringList{"cash", "bank_transfer", "electronic", "other"}.contains(method)) method = QStringLiteral("other");
  fields_->method = paymentMethodField(this, method);
  // Filled before the button is made, since the button's text is built from it.
  fields_->date = payment.paymentDay().value_or(today);
  fields_->dateButton = P::iconButton(this, paymentDateText(fields_->date), AppIcon::Calendar,
                                      QStringLiteral("paymentDateButton"), false);
  column()->addWidget(fields_->dateButton);
  addInput(fields_->dateButton);
  paymentOptionalFields(this, *fields_, payment.referenceNumber(), payment.notes());

  QPointer<FormDialog> keep(this);
  // The picking gets the guarded dialog and a share of the fields, not this: the calendar is
  // waited for, and the form may be destroyed before the answer comes.
  connect(fields_->dateButton, &QPushButton::clicked, this, [keep, fields = fields_, today] {
    tx::detach(choosePaymentDate(keep, fields, today), "choose payment date");
  });
  connect(this, &FormDialog::saveRequested, this, &EditPaymentDialog::save);
}

void EditPaymentDialog::save() {
  if (isSaving()) return;
  // Without an id the update would have no row to aim at, so it stops before the inputs are read.
  if (paymentId_.isEmpty()) return tell(QStringLiteral("تعذر تحديد الدفعة المراد تعديلها."));
  // Only the form of the number is checked here. The upper limit depends on the fee's current
  // totals, which this dialog doesn't hold, so updatePayment works it out and a refusal comes back
  // as the save's failure.
  const std::optional<double> amount =
      ValueText::typedNumberOf(fields_->amount->text(), ValueText::TypedFloor::aboveZero);
  if (!amount) {
    focusField(fields_->amount);
    return tell(QStringLiteral("أدخل مبلغ دفعة صحيحًا."));
  }
  const QString method = fields_->method->currentData().toString();
  // Copied now, so a later change of the field can't alter a save already begun.
  const QDate date = fields_->date;
  const std::optional<QString> reference = blankAsNone(fields_->reference->text());
  const std::optional<QString> notes = blankAsNone(fields_->notes->toPlainText());
  const double value = *amount;
  const auto write = [repo = repository_, paymentId = paymentId_, value, date, method, reference, notes] {
    return changeFeePayment(repo, paymentId, value, date, method, reference, notes);
  };
  tx::detach(saveWithin(this, write, kPaymentBusyText, QStringLiteral("تعذر تعديل الدفعة: ")), "save payment edit");
}

// ---- the history -----------------------------------------------------------------------------------

QCoro::Task<PaymentHistoryDialog*> PaymentHistoryDialog::load(AppServices& services,
                                                              std::shared_ptr<FeesRepository> repository, QWidget* page,
                                                              QString feeId) {
  // A null result means that there is no dialog to open: the fee id was empty, the page was gone,
  // or the read below brought nothing.
  if (feeId.isEmpty() || !page) co_return nullptr;
  // The page may be closed during the read. The guarded pointer serves both the failure message
  // and the check before the dialog is built.
  QPointer<QWidget> owner(page);
  // The repository is passed as a copy here, because it is still needed for the dialog further
  // down, where it is moved.
  QCoro::Task<HeldRows<FeePaymentRow>> read = fetchFeePayments(repository, feeId);
  QCoro::Task<std::optional<HeldRows<FeePaymentRow>>> reading =
      readBeforeDialog(page, std::move(read), QStringLiteral("paymentsWaitDialog"), [owner](const std::exception& e) {
        tx::SnackBar::show(owner, QStringLiteral("تعذر تحميل سجل الدفعات: ") + AppErrorMessage::safeMessage(e));
      });
  std::optional<HeldRows<FeePaymentRow>> payments = co_await std::move(reading);
  // Two separate cases end here: a read without a result, and a page that went away while the read
  // was running.
  if (!payments || !owner) co_return nullptr;
  // The page becomes the dialog's parent. editPayment relies on that when it opens the edit form
  // over parentWidget().
  co_return new PaymentHistoryDialog(services, std::move(repository), feeId, std::move(*payments), owner);
}

PaymentHistoryDialog::PaymentHistoryDialog(AppServices& services, std::shared_ptr<FeesRepository> repository,
                                           QString feeId, HeldRows<FeePaymentRow> payments, QWidget* parent)
    : QDialog(parent),
      services_(services),
      repository_(std::move(repository)),
      feeId_(std::move(feeId)),
      payments_(std::move(payments)),
      paymentsLoad_(new PageLoad(this)) {
  setObjectName(QStringLiteral("paymentsHistoryDialog"));
  setWindowTitle(QStringLiteral("سجل دفعات الطالب"));
  setModal(true);
  setFixedWidth(680);
  auto* column = new QVBoxLayout(this);
  column->addWidget(P::label(this, QStringLiteral("سجل دفعات الطالب"), QStringLiteral("dialogTitle"), 18, true));
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("paymentsScroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // The list grows with its entries up to this height and scrolls beyond it, so a long history
  // doesn't push the close button away.
  scroll->setMaximumHeight(520);
  P::makeTransparent(scroll);
  // Made without a parent; the scroll area takes ownership in setWidget below.
  auto* list = new QWidget;
  list->setObjectName(QStringLiteral("paymentsList"));
  auto* listColumn = new QVBoxLayout(list);
  listColumn->setContentsMargins(0, 0, 0, 0);
  none_ = new LabelSlot(list, [](QWidget* parent) {
    QLabel* none = P::label(parent, {}, QStringLiteral("noPayments"), 14, false, P::grey);
    none->setAlignment(Qt::AlignCenter);
    return none;
  });
  listColumn->addWidget(none_);
  // The entries are known by the payment's id: a change made from the history refills the entries
  // in place, so the list stays where it was scrolled and a focused button keeps the focus.
  entries_ = new KeyedColumn(
      makeViewed<FeePaymentRow>([this](const FeePaymentRow& payment, QWidget* parent) { return makeEntry(payment, parent); }),
      fillViewed<FeePaymentRow>([](QWidget* entry, const FeePaymentRow& payment) { fillEntry(entry, payment); }), list);
  entries_->setSpacing(6);
  listColumn->addWidget(entries_);
  // Takes up the spare height, so that a few entries stay together at the top instead of spreading
  // out.
  listColumn->addStretch();
  scroll->setWidget(list);
  column->addWidget(scroll, 1);
  P::addCloseButton(this, column, QStringLiteral("closeHistoryButton"))->setText(QStringLiteral("إغلاق"));
  // Last, because fill writes into none_ and entries_, and both must exist by then.
  fill();
}

// Shows payments_ as it stands now. It runs once from the constructor and again after each
// successful reload, so it has to set everything in both directions, such as clearing the
// empty-list text once there are payments.
void PaymentHistoryDialog::fill() {
  none_->setText(payments_.isEmpty() ? QStringLiteral("لا توجد دفعات مسجلة لهذا الشهر.") : QString());
  // Must come before the keys are read, since it brings the entries in line with the payments.
  showHeldRows(entries_, payments_);
  // A line stands between two entries, none above the first.
  const QStringList& keys = entries_->keys();
  // Set anew for every entry at each fill: when the first payment is deleted, the next one moves
  // to the top and must lose its line, and an entry that moves down must get one.
  for (int i = 0; i < keys.size(); ++i)
    if (QWidget* entry = entries_->cardOf(keys[i]))
      entry->findChild<QWidget*>(QStringLiteral("paymentDivider"))->setVisible(i > 0);
}

// Builds the parts of an entry without their values, which fillEntry adds later and replaces at
// each reload. The two find each other through the object names, so a name changed here has to be
// changed in fillEntry and fill as well.
QWidget* PaymentHistoryDialog::makeEntry(const FeePaymentRow& payment, QWidget* parent) {
  auto* entry = new QFrame(parent);
  entry->setObjectName(QStringLiteral("paymentEntry"));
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
  // Starts empty; the amount can change through an edit, so it is written by fillEntry only.
  texts->addWidget(P::label(entry, {}, QStringLiteral("paymentAmount"), 15, true));
  QLabel* details = P::label(entry, {}, QStringLiteral("paymentLines"), 13, false, P::grey);
  details->setWordWrap(true);
  texts->addWidget(details);
  row->addLayout(texts, 1);
  // An entry is known by its payment's id, so one without an id never gains one.
  const QString paymentId = payment.id();
  // Without an id neither an edit nor a delete could name its row, so such an entry is shown
  // without buttons.
  if (!paymentId.isEmpty()) {
    auto* edit = new QToolButton(entry);
    edit->setObjectName(QStringLiteral("editPaymentButton"));
    edit->setToolTip(QStringLiteral("تعديل الدفعة"));
    edit->setIcon(appIcon(AppIcon::Edit, P::blue));
    // The buttons act on the payment the entry shows now (an entry is known by its payment's id).
    connect(edit, &QToolButton::clicked, this,
            [this, paymentId] { tx::detach(editPayment(paymentId), "edit payment"); });
    auto* remove = new QToolButton(entry);
    remove->setObjectName(QStringLiteral("deletePaymentButton"));
    remove->setToolTip(QStringLiteral("حذف الدفعة"));
    remove->setIcon(appIcon(AppIcon::Delete, P::red));
    // Only the id is captured. The payment's current values are looked up when the button is
    // pressed, so an entry refilled since then doesn't act on old ones.
    connect(remove, &QToolButton::clicked, this,
            [this, paymentId] { tx::detach(deletePayment(paymentId), "delete payment"); });
    row->addWidget(edit, 0, Qt::AlignTop);
    row->addWidget(remove, 0, Qt::AlignTop);
  }
  column->addLayout(row);
  return entry;
}

// Writes all values of an entry afresh, so nothing of an earlier fill is left behind. The values
// are set apart in their own direction because they stand inside Arabic lines.
void PaymentHistoryDialog::fillEntry(QWidget* entry, const FeePaymentRow& paid) {
  entry->findChild<QLabel*>(QStringLiteral("paymentAmount"))->setText(ValueText::shekelText(paid.amount()));
  QStringList lines{QStringLiteral("التاريخ: ") + isolatedValue(paid.dateText()),
                    QStringLiteral("طريقة الدفع: ") + paid.methodText()};
  const QString receipt = paid.receiptNumber();
  // Lines for receipt, reference and notes appear only when there is something to show; date and
  // method are always there.
  if (!receipt.trimmed().isEmpty()) lines << QStringLiteral("رقم الإيصال: ") + isolatedValue(receipt);
  const QString reference = paid.referenceNumber();
  if (!reference.isEmpty()) lines << QStringLiteral("المرجع: ") + isolatedValue(reference);
  const QString notes = paid.notes();
  if (!notes.isEmpty()) lines << QStringLiteral("ملاحظات: ") + isolatedValue(notes);
  // All details share one label, one per line, so an entry needs no widgets added or removed when
  // a note or a reference comes or goes.
  entry->findChild<QLabel*>(QStringLiteral("paymentLines"))->setText(lines.join(QLatin1Char('\n')));
}

// Called after a stored edit or delete. The owner hears of it first, then the history reads its
// own payments again; failureLead introduces the message if that read fails.
void PaymentHistoryDialog::afterChange(const QString& failureLead, const QString& successText) {
  QPointer<PaymentHistoryDialog> self(this);
  if (changed_) changed_(self, failureLead, successText);
  // The callback runs code outside this dialog, which may close and destroy it. Past that point
  // members may be used only if the dialog still exists.
  if (!self) return;
  paymentsLoad_->start<HeldRows<FeePaymentRow>>(
      fetchFeePayments(repository_, feeId_),
      [this](HeldRows<FeePaymentRow> payments) {
        // Replaced only when the read succeeded. After a failure the previous payments stay on
        // screen and a message tells of it.
        payments_ = std::move(payments);
        fill();
      },
      [this, failureLead](const std::exception& e) {
        tx::SnackBar::show(this, failureLead + AppErrorMessage::safeMessage(e));
      });
}

// Looks the payment up in the list held at this moment and gives the caller a Held of its own,
// because a reload can replace payments_ while the caller is still waiting for an answer. No value
// means that the payment is no longer shown.
std::optional<Held<FeePaymentRow>> PaymentHistoryDialog::shownPayment(const QString& paymentId) const {
  for (qsizetype i = 0; i < payments_.size(); ++i)
    if (payments_[i].id() == paymentId) return payments_.held(i);
  return std::nullopt;
}

QCoro::Task<> PaymentHistoryDialog::editPayment(QString paymentId) {
  const std::optional<Held<FeePaymentRow>> payment = shownPayment(paymentId);
  // A reload may have dropped the payment between the click and now; then there is nothing left to
  // edit.
  if (!payment) co_return;
  QPointer<PaymentHistoryDialog> self(this);
  // Over the page, not the history: an edit begun stays open and saves when the history is closed
  // meanwhile, and the page still hears of it.
  auto* dialog = new EditPaymentDialog(services_, repository_, *payment, parentWidget());
  // Copied into the coroutine, as changed_ is a member and can't be read once the history is
  // destroyed.
  const Changed changed = changed_;
  const int answer = co_await tx::openDialog(dialog);
  // A cancelled form changed nothing, so neither the page is told nor the list read again.
  if (answer != QDialog::Accepted) co_return;
  if (!self) {
    // The null tells the page that there is no history dialog any more. With the history open, the
    // same callback gets it through afterChange instead.
    if (changed) changed(nullptr, QStringLiteral("تعذر تحديث الدفعات: "), {});
    co_return;
  }
  afterChange(QStringLiteral("تعذر تحديث الدفعات: "), {});
}

QCoro::Task<> PaymentHistoryDialog::deletePayment(QString paymentId) {
  const std::optional<Held<FeePaymentRow>> payment = shownPayment(paymentId);
  // Unlike an edit, a delete also refuses an empty id: such a payment could be found in the list,
  // but the id is all the delete has to choose its row by.
  if (paymentId.isEmpty() || !payment) co_return;
  QPointer<PaymentHistoryDialog> self(this);
  // The amount is put into the question so the user can see which payment is about to go.
  ConfirmSpec question{.name = QStringLiteral("deletePaymentDialog"),
                       .title = QStringLiteral("تأكيد حذف الدفعة"),
                       .text = QStringLiteral("هل تريد حذف دفعة بقيمة ") +
                               ValueText::moneyText(payment->amount()) +
                               QStringLiteral(" ₪؟\n\nستُحدّث المجاميع وحالة الرسوم بواسطة قاعدة البيانات."),
                       .confirmText = QStringLiteral("حذف"),
                       .confirmIcon = AppIcon::Delete,
                       .destructive = true};
  // The delete goes on if the history is closed meanwhile; only what it shows is skipped, and the
  // page still hears of a stored one.
  const auto repository = repository_;
  // Taken before the wait for the same reason as in editPayment: afterwards this may no longer
  // exist.
  const Changed changed = changed_;
  WriteSpec spec;
  spec.confirm = std::move(question);
  spec.failureLead = QStringLiteral("تعذر حذف الدفعة: ");
  // Captures the repository and the id but not this, so the delete needs nothing from the dialog
  // once it has begun.
  std::function<QCoro::Task<>()> change = [repository, paymentId] { return removeFeePayment(repository, paymentId); };
  const bool deleted = co_await runWrite(this, std::move(change), std::move(spec));
  // Without a completed delete the list is still right, so nothing is read again.
  if (!deleted) co_return;
  // From here on the history may be gone. In that case the page is called directly with both
  // texts; otherwise afterChange calls it and reloads the entries.
  if (!self) {
    if (changed) changed(nullptr, QStringLiteral("تعذر حذف الدفعة: "), QStringLiteral("تم حذف الدفعة بنجاح"));
    co_return;
  }
  afterChange(QStringLiteral("تعذر حذف الدفعة: "), QStringLiteral("تم حذف الدفعة بنجاح"));
}
