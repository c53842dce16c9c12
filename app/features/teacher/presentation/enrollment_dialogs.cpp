/*
 * Builds and runs the modal dialogs for adding a student to a course, viewing or editing an
 * enrollment and changing a student's password. Each dialog coroutine checks its input, builds the
 * dialog under the page, then suspends in tx::openDialog until it is answered. Signal handlers and
 * detached requests share the fields through a small state struct whose QPointers turn null once
 * the dialog is destroyed. A save validates first and then starts a write that owns copies of the
 * values, so it does not depend on the widgets. Texts for the user and the busy state leave as
 * signals.
 */
#include "app/features/teacher/presentation/enrollment_dialogs.h"
#include "platform/ui/plain_text.h"

#include "app/core/data/course_rows.h"
#include "app/core/errors/app_error_message.h"
#include "app/core/format/value_text.h"
#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/column_box.h"
#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/list_model.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/write_action.h"
#include "app/features/teacher/data/enrollment_repository.h"
#include "app/features/teacher/data/teacher_rows.h"
#include "app/features/teacher/presentation/enrollment_page_parts.h"
#include "app/features/teacher/presentation/roster_values.h"
#include "platform/failures/failures.h"
#include "platform/ui/dialogs.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {
using P = PageKit;

// Shared by adding and editing, so a refused fee gives the same words in both dialogs.
const QString kFeeRefused = QStringLiteral("قيمة الرسوم غير صحيحة.");

// Puts a line icon before the dialog's title.
void rosterTitleIcon(QDialog* dialog, AppIcon icon) {
  // The title is looked up by object name. If it is missing, or the dialog's layout is not a box
  // layout, the dialog simply stays without an icon.
  auto* title = dialog->findChild<QLabel*>(QStringLiteral("dialogTitle"));
  auto* outer = qobject_cast<QBoxLayout*>(dialog->layout());
  if (!title || !outer) return;
  // The index is -1 when the title sits in a nested layout rather than directly in the outer one;
  // there is then no place to put the row.
  const int at = outer->indexOf(title);
  if (at < 0) return;
  // The title leaves the outer layout before it joins the new row, and the row goes in at the old
  // index, so whatever follows the title keeps its order.
  outer->removeWidget(title);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  row->addWidget(P::icon(dialog, QStringLiteral("title"), icon, P::blue, 24));
  row->addWidget(title, 1);
  outer->insertLayout(at, row);
}

// Enter in a field of these dialogs never presses a button by itself.
void rosterNoDefaultButtons(QDialog* dialog) {
  // Push buttons inside a QDialog are auto-default unless told otherwise, which is how Enter would
  // reach them. The loop covers the buttons that exist at the time of the call, so call this after
  // the dialog's buttons are made.
  for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }
}

// A password field whose text shows as dots until its eye is pressed.
QLineEdit* rosterPasswordField(FormDialog* dialog, const QString& label, const QString& name, const QString& eyeName) {
  enrollmentparts::fieldLabel(dialog, label);
  auto* edit = new QLineEdit(dialog);
  edit->setObjectName(name);
  edit->setEchoMode(QLineEdit::Password);
  const QColor sign = edit->palette().color(QPalette::PlaceholderText);
  QAction* eye = edit->addAction(appIcon(AppIcon::Eye, sign, 20), QLineEdit::TrailingPosition);
  eye->setObjectName(eyeName);
  eye->setToolTip(QStringLiteral("إظهار كلمة المرور"));
  // The field is the connection's context, so the handler ends with it. The flag holds the state
  // before the press: a hidden text becomes readable and the eye turns into the crossed one, and
  // the next press reverses both.
  QObject::connect(eye, &QAction::triggered, edit, [edit, eye, sign] {
    const bool hidden = edit->echoMode() == QLineEdit::Password;
    edit->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
    eye->setIcon(appIcon(hidden ? AppIcon::EyeOff : AppIcon::Eye, sign, 20));
    eye->setToolTip(hidden ? QStringLiteral("إخفاء كلمة المرور") : QStringLiteral("إظهار كلمة المرور"));
  });
  dialog->column()->addWidget(edit);
  dialog->addInput(edit);
  return edit;
}

// Adding passes an empty text and a hint about the course's price; editing passes the present fee
// and no hint. The text is still parsed on save, where a refused value stops the write.
QLineEdit* rosterFeeField(FormDialog* dialog, const QString& text, const QString& hint) {
  enrollmentparts::fieldLabel(dialog, QStringLiteral("الرسوم"));
  auto* edit = new QLineEdit(text, dialog);
  edit->setObjectName(QStringLiteral("feeField"));
  edit->setPlaceholderText(hint);
  PageKit::numberField(edit);
  dialog->column()->addWidget(edit);
  dialog->addInput(edit);
  return edit;
}

}  // namespace

// What the add dialog holds while it is open.
struct EnrollmentDialogs::AddState {
  // The widgets belong to the dialog, while this state may outlive it in a running search.
  // Checking the dialog pointer is enough before using the others, as they are its descendants.
  QPointer<FormDialog> dialog;
  QPointer<QComboBox> course;
  QPointer<QLineEdit> search;
  QPointer<IconButton> searchButton;
  QPointer<QWidget> searching;
  QPointer<QFrame> noResults;
  QPointer<QScrollArea> resultsArea;
  QPointer<QWidget> results;
  QPointer<QFrame> chosen;
  QPointer<QLineEdit> fee;
  QPointer<QPlainTextEdit> notes;
  // The course that the next search and the add are sent for; it follows the user's choice in the
  // course field.
  QString courseId;
  // Empty until a result is tapped, and emptied again by a new search or another course. An add is
  // refused while it is empty.
  QString studentId;
  // The last search answer. It stays in the list while a new search runs and also when that search
  // fails.
  HeldRows<StudentSearchRow> rows;
  // Set before the request starts and cleared on its answer or failure; while set, another search
  // is not started.
  bool isSearching = false;
};

// Shared by the edit dialog's handlers. The chosen status is kept as its code, apart from the
// combo box, because the box may have no entry for the stored one.
struct EnrollmentDialogs::EditFields {
  QPointer<QLineEdit> fee;
  QPointer<QComboBox> status;
  QPointer<QPlainTextEdit> notes;
  QString chosenStatus;
};

// The two entries of the new password, compared on save before anything is sent.
struct EnrollmentDialogs::PasswordFields {
  QPointer<QLineEdit> password;
  QPointer<QLineEdit> confirmation;
};

// The page is the parent of this object as well as of the dialogs, so all of them go with it. The
// repository is shared, which lets a running request keep its own reference.
EnrollmentDialogs::EnrollmentDialogs(QWidget* page, std::shared_ptr<EnrollmentRepository> repository)
    : QObject(page), page(page), repository(std::move(repository)) {}

EnrollmentDialogs::~EnrollmentDialogs() = default;

void EnrollmentDialogs::showMessage(const QString& text) { emit message(text); }

// ---- add ---------------------------------------------------------------------------------------

QCoro::Task<bool> EnrollmentDialogs::addStudent(HeldRows<CourseRow> courses, std::optional<QString> courseFilter) {
  // Besides telling the user, this makes sure that the first course, taken below when no filter is
  // given, exists.
  if (courses.isEmpty()) {
    showMessage(QStringLiteral("لا توجد مقررات مرتبطة بحسابك."));
    co_return false;
  }
  // The object can be destroyed while the dialog is open, so after the wait it is looked at only
  // through this pointer.
  QPointer<EnrollmentDialogs> self(this);
  // The handlers own the state together, while the state points back at the widgets weakly, so the
  // two do not keep each other alive.
  auto state = std::make_shared<AddState>();
  state->courseId = courseFilter ? *courseFilter : courses.at(0).id();
  // Closed by a click outside it, it is gone: an add still running then completes unseen.
  auto* dialog = new FormDialog(page, QStringLiteral("addStudentDialog"), QStringLiteral("إضافة طالب إلى مقرر"),
                                QStringLiteral("إضافة الطالب"), AppIcon::Add, true, 540);
  state->dialog = dialog;
  rosterTitleIcon(dialog, AppIcon::PersonAdd);

  state->course = enrollmentparts::choiceField(dialog, QStringLiteral("المقرر"), QStringLiteral("courseField"));
  for (const CourseRow course : courses) {
    const QString title = course.title();
    const QString grade = course.grade().trimmed();
    // A title "Algebra" with grade "7" reads "Algebra - 7"; with a blank grade the dash is left
    // out too. The course id travels as item data and is what the handler reads back.
    state->course->addItem((title.isEmpty() ? QStringLiteral("مقرر") : title) +
                               (grade.isEmpty() ? QString() : QStringLiteral(" - ") + grade),
                           course.id());
  }
  state->course->setCurrentIndex(state->course->findData(state->courseId));
  // The activated signal comes from the user's choice and not from setCurrentIndex, so
  // preselecting the course does not run this handler. The search was made for the earlier course,
  // so its rows and the chosen student are dropped.
  connect(state->course, &QComboBox::activated, dialog, [this, state](int index) {
    state->courseId = state->course->itemData(index).toString();
    state->rows = {};
    state->studentId.clear();
    refreshAddDialog(state);
  });

  dialog->column()->addWidget(
      P::label(dialog, QStringLiteral("البحث عن الطالب"), QStringLiteral("searchHeading"), 15, true));
  enrollmentparts::fieldLabel(dialog, QStringLiteral("اسم الطالب أو رقم الطالب"));
  auto* searchRow = new QHBoxLayout;
  state->search = new QLineEdit(dialog);
  state->search->setObjectName(QStringLiteral("studentSearchField"));
  state->search->setPlaceholderText(QStringLiteral("يمكن البحث بالاسم أو الرقم أو الهاتف أو الصف"));
  // Enter in the field and the search button share one method, which does the checks for both.
  connect(state->search, &QLineEdit::returnPressed, dialog, [this, state] { searchStudents(state); });
  searchRow->addWidget(state->search, 1);
  state->searchButton = new IconButton(QStringLiteral("بحث"), AppIcon::Search, QStringLiteral("searchButton"), dialog);
  connect(state->searchButton, &QPushButton::clicked, dialog, [this, state] { searchStudents(state); });
  searchRow->addWidget(state->searchButton);
  dialog->column()->addLayout(searchRow);

  state->searching = P::spinner(dialog);
  state->searching->setObjectName(QStringLiteral("searchingIndicator"));
  dialog->column()->addWidget(state->searching, 0, Qt::AlignHCenter);
  state->noResults = P::notice(dialog, QStringLiteral("لم يتم العثور على طالب مطابق."), P::grey,
                               QStringLiteral("noResultsNotice"), AppIcon::SearchOff);
  dialog->column()->addWidget(state->noResults);
  state->resultsArea = new QScrollArea(dialog);
  state->resultsArea->setObjectName(QStringLiteral("searchResults"));
  state->resultsArea->setWidgetResizable(true);
  state->resultsArea->setMaximumHeight(280);
  state->resultsArea->setProperty("outlined", true);
  dialog->column()->addWidget(state->resultsArea);
  state->chosen = P::notice(dialog, QStringLiteral("تم اختيار الطالب. يمكنك الآن تحديد الرسوم وإتمام الإضافة."),
                            P::green, QStringLiteral("chosenNotice"), AppIcon::CheckCircle);
  dialog->column()->addWidget(state->chosen);
  state->fee = rosterFeeField(dialog, QString(), QStringLiteral("اتركها فارغة لاستخدام سعر المقرر"));
  state->notes = enrollmentparts::notesField(dialog, QStringLiteral("ملاحظات"), 3, QString());
  connect(dialog, &FormDialog::saveRequested, this, [this, state] { submitAdd(state); });
  rosterNoDefaultButtons(dialog);
  // The refresh uses the widgets in the state without checking each one, so it has to come after
  // all of them are built. This first run hides the spinner, the notices and the empty result list
  // before the dialog opens.
  refreshAddDialog(state);

  const int answer = co_await tx::openDialog(dialog);
  co_return self&& answer == QDialog::Accepted;
}

// Brings the dialog in line with the state. Code that changes the rows, the chosen student or the
// searching flag calls this afterwards, since nothing watches those members.
void EnrollmentDialogs::refreshAddDialog(std::shared_ptr<AddState> state) {
  FormDialog* dialog = state->dialog;
  if (!dialog) return;
  const bool saving = dialog->isSaving();
  state->search->setEnabled(!state->isSearching && !saving);
  state->searchButton->setEnabled(!saving);
  state->searchButton->setBusy(state->isSearching, QStringLiteral("بحث..."));
  state->searching->setVisible(state->isSearching);
  state->noResults->setVisible(!state->isSearching && !state->search->text().trimmed().isEmpty() &&
                               state->rows.isEmpty());
  state->chosen->setVisible(!state->studentId.isEmpty());

  // The entries, made again: a search gives a few dozen at most.
  QVBoxLayout* column = nullptr;
  // columnBox hands back the list's layout through its third argument. The list has no parent
  // until the scroll area takes it over below.
  QWidget* list = columnBox(nullptr, QStringLiteral("searchResultsList"), column, 0);
  for (int i = 0; i < state->rows.size(); ++i) {
    const StudentSearchRow row = state->rows.at(i);
    const QString id = row.studentId();
    if (i > 0) column->addWidget(P::divider(list));
    auto* entry = new TapCard(list, QStringLiteral("result_") + id);
    // A result without a student id is still listed but cannot be tapped, as there would be
    // nothing to send.
    entry->setTappable(!id.isEmpty());
    // The check for an empty id matters: before any choice the chosen id is empty as well, and a
    // row without an id would otherwise look chosen.
    const bool isChosen = !id.isEmpty() && id == state->studentId;
    entry->setProperty("chosen", isChosen);
    // Lets a style sheet paint the card's background, which a plain widget subclass does not get
    // by default.
    entry->setAttribute(Qt::WA_StyledBackground);
    auto* line = new QHBoxLayout(entry);
    line->setContentsMargins(10, 8, 10, 8);
    const QString trimmed = row.fullName().trimmed();
    const QString name = trimmed.isEmpty() ? QStringLiteral("بدون اسم") : trimmed;
    line->addWidget(CardParts::letterBadge(entry, CardDelegate::firstGrapheme(name), P::blue, 36, 15,
                                           QStringLiteral("resultAvatar")));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(P::label(entry, name, QStringLiteral("resultName"), 14, true));
    // Only the parts that have text are joined, so a student with a number and a phone but no
    // grade gets two parts and one bullet, with no gap for the grade.
    QStringList parts;
    const QString number = row.studentNumber().trimmed();
    const QString grade = row.grade().trimmed();
    const QString phone = row.phone().trimmed();
    if (!number.isEmpty()) parts << QStringLiteral("رقم: ") + number;
    if (!grade.isEmpty()) parts << QStringLiteral("الصف: ") + grade;
    if (!phone.isEmpty()) parts << phone;
    if (!parts.isEmpty())
      texts->addWidget(
          P::label(entry, parts.join(QStringLiteral("  •  ")), QStringLiteral("resultInfo"), 12, false, P::grey));
    line->addLayout(texts, 1);
    const QString status = row.enrollmentStatus();
    if (!status.isEmpty())
      line->addWidget(P::chip(entry, RosterValues::statusLabel(status), RosterValues::statusColor(status),
                              QStringLiteral("resultStatus")));
    if (isChosen) {
      line->addWidget(P::icon(entry, QStringLiteral("chosen"), AppIcon::CheckCircle, P::green, 22));
    } else {
      // An empty label of fixed size that gives the unchosen rows a mark where the chosen one has
      // its check icon.
      auto* ring = tx::plainLabel({}, entry);
      ring->setObjectName(QStringLiteral("notChosen"));
      ring->setFixedSize(20, 20);
      ring->setProperty("role", QStringLiteral("choiceRing"));
      line->addWidget(ring);
    }
    // The id is captured by value because the refresh replaces the whole list, this card included.
    // Taps during a save are ignored, so the choice on screen stays the one being sent.
    connect(entry, &TapCard::tapped, this, [this, state, id] {
      if (!state->dialog || state->dialog->isSaving() || id.isEmpty()) return;
      state->studentId = id;
      refreshAddDialog(state);
    });
    column->addWidget(entry);
  }
  column->addStretch();
  // The earlier list may be the one whose entry was just tapped: it goes once that tap is over.
  if (QWidget* earlier = state->resultsArea->takeWidget()) {
    // takeWidget passes ownership to this code. Left in place, the old list would be deleted by
    // setWidget at once, possibly inside the signal of one of its own cards; deleteLater waits for
    // the event loop.
    earlier->hide();
    earlier->setParent(nullptr);
    earlier->deleteLater();
  }
  state->resultsArea->setWidget(list);
  state->resultsArea->setVisible(!state->rows.isEmpty());
  const int entries = int(state->rows.size());
  // Each entry is allotted 60 pixels, plus 4 for the whole list, up to 280. Two entries give 124
  // and four give 244, while five would need 304, so they get 280 and scroll.
  state->resultsArea->setFixedHeight(std::min(280, entries * 60 + 4));
  // The list and the notices have just changed height, so the dialog is fitted to them again.
  dialog->adjustSize();
}

void EnrollmentDialogs::searchStudents(std::shared_ptr<AddState> state) {
  // Enter and the button can both arrive while a search or save is running; those calls do
  // nothing.
  if (!state->dialog || state->isSearching || state->dialog->isSaving()) return;
  if (state->courseId.isEmpty()) return showMessage(QStringLiteral("يرجى اختيار المقرر أولًا."));
  const QString text = state->search->text().trimmed();
  // Searching for blank text sends no request: it clears the results and the choice.
  if (text.isEmpty()) {
    state->rows = {};
    state->studentId.clear();
    return refreshAddDialog(state);
  }
  state->isSearching = true;
  // The new results may not contain the student chosen before, so the choice is dropped before the
  // request starts.
  state->studentId.clear();
  refreshAddDialog(state);
  // The course and text are passed as values, so later changes in the dialog do not alter the
  // request under way.
  tx::detach(runSearch(state, state->courseId, text), "student search");
}

QCoro::Task<> EnrollmentDialogs::runSearch(std::shared_ptr<AddState> state, QString courseId, QString text) {
  // Both this object and the dialog may be gone when the answer arrives. The guard and the state's
  // pointer are therefore checked after the wait, before any member is used.
  QPointer<EnrollmentDialogs> guard(this);
  const auto repo = repository;
  try {
    HeldRows<StudentSearchRow> rows = co_await keepAlive(repo, repo->searchStudentsForCourse(courseId, text));
    if (!guard || !state->dialog) co_return;
    state->rows = std::move(rows);
    // The flag is cleared before the refresh, which reads it to enable the field and hide the
    // spinner.
    state->isSearching = false;
    refreshAddDialog(state);
  } catch (const std::exception& e) {
    // A failure that arrives after the dialog was closed is dropped without a message. Otherwise
    // the search ends as on success, but the earlier rows remain.
    if (!guard || !state->dialog) co_return;
    state->isSearching = false;
    refreshAddDialog(state);
    showMessage(AppErrorMessage::safeMessage(e));
  }
}

// Checks the course, the student and the fee in that order and stops at the first one that fails,
// leaving the dialog open with its fields as they were.
void EnrollmentDialogs::submitAdd(std::shared_ptr<AddState> state) {
  if (!state->dialog || state->dialog->isSaving()) return;
  if (state->courseId.isEmpty()) return showMessage(QStringLiteral("يرجى اختيار المقرر."));
  if (state->studentId.isEmpty()) return showMessage(QStringLiteral("يرجى البحث عن الطالب واختياره أولًا."));
  // Trimmed first, so a field holding only spaces counts as blank and takes the zero below instead
  // of being parsed.
  const QString feeText = state->fee->text().trimmed();
  // A blank fee is sent as 0; the procedure decides whether the course's price applies then.
  const std::optional<double> fee =
      feeText.isEmpty() ? std::optional<double>(0.0) : ValueText::typedNumberOf(feeText, ValueText::TypedFloor::zero);
  if (!fee) return showMessage(kFeeRefused);
  const auto repo = repository;
  const QString courseId = state->courseId;
  const QString studentId = state->studentId;
  const QString notes = state->notes->toPlainText().trimmed();
  // The write captures plain copies and the repository, not this object or the state, so it can
  // finish after the dialog has closed. It starts when saveWithin calls it.
  const auto write = [repo, courseId, studentId, fee = *fee, notes] {
    return keepAlive(repo, repo->addStudentToCourse(courseId, studentId, fee, notes));
  };
  tx::detach(saveWithin(state->dialog, write, QStringLiteral("جاري الإضافة..."), QString()), "add student save");
}

// ---- details -----------------------------------------------------------------------------------

QCoro::Task<std::optional<Held<RosterRow>>> EnrollmentDialogs::showDetails(Held<RosterRow> row) {
  // Only the id is used from the row passed in; what is shown and returned is read anew from the
  // repository. A returned row means that the user asked to edit it, and none covers closing,
  // failure and a missing enrollment alike.
  const QString id = row.id();
  if (id.isEmpty()) co_return std::nullopt;
  QPointer<EnrollmentDialogs> guard(this);
  const auto repo = repository;
  // Each way out of the request below sends the matching false, except when this object is gone
  // and can no longer emit.
  emit busyChanged(true);
  std::optional<Held<RosterRow>> fresh;
  try {
    fresh = co_await keepAlive(repo, repo->getEnrollmentById(id));
  } catch (const std::exception& e) {
    if (!guard) co_return std::nullopt;
    emit busyChanged(false);
    showMessage(AppErrorMessage::safeMessage(e));
    co_return std::nullopt;
  }
  if (!guard) co_return std::nullopt;
  emit busyChanged(false);
  // The request itself succeeded but found no enrollment, so this gets its own message rather than
  // an error text.
  if (!fresh) {
    showMessage(QStringLiteral("لم يتم العثور على بيانات الاشتراك."));
    co_return std::nullopt;
  }
  // This copy lives in the coroutine's frame while the dialog is open, which keeps the reference
  // taken from it below valid.
  const Held<RosterRow> details = *fresh;

  auto* dialog = new QDialog(page);
  dialog->setObjectName(QStringLiteral("enrollmentDetailsDialog"));
  dialog->setModal(true);
  dialog->setMinimumWidth(480);
  auto* outer = new QVBoxLayout(dialog);
  outer->setSpacing(12);
  const RosterRow& enrollment = details;
  const StudentRow student = enrollment.student();
  const ProfileRow profile = student.profile();
  auto* head = new QHBoxLayout;
  head->addWidget(P::icon(dialog, QStringLiteral("person"), AppIcon::Person, P::blue, 26));
  const QString name = profile.hasFullName() ? profile.fullName() : QStringLiteral("بدون اسم");
  QLabel* title = P::label(dialog, name, QStringLiteral("detailsTitle"), 18, true);
  title->setMaximumWidth(420);
  // The name is shortened with an ellipsis to the same 420 pixels as the label's maximum width, so
  // a long name is not cut off mid-letter.
  title->setText(title->fontMetrics().elidedText(name, Qt::ElideRight, 420));
  head->addWidget(title, 1);
  outer->addLayout(head);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(8);
  int line = 0;
  // Adds a label and its value at the current grid line and moves the line on, so the order of the
  // calls is the order on screen. The divider helper advances the same counter.
  const auto infoRow = [&](const QString& label, const QString& value, const QString& name, const QColor& color = {}) {
    QLabel* key = P::label(dialog, label, {}, 0, true);
    key->setFixedWidth(110);
    grid->addWidget(key, line, 0);
    QLabel* v = P::label(dialog, value, name, 0, false, color);
    v->setWordWrap(true);
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(v, line, 1);
    ++line;
  };
  const auto orDash = [](const QString& text) { return text.isEmpty() ? QStringLiteral("-") : text; };
  const auto dividerRow = [&] {
    grid->addWidget(P::divider(dialog), line, 0, 1, 2);
    ++line;
  };
  infoRow(QStringLiteral("رقم الطالب"), orDash(student.studentNumber()), QStringLiteral("detailNumber"));
  infoRow(QStringLiteral("الصف"), orDash(student.grade()), QStringLiteral("detailGrade"));
  infoRow(QStringLiteral("المدرسة"), orDash(student.schoolName()), QStringLiteral("detailSchool"));
  infoRow(QStringLiteral("الهاتف"), orDash(profile.phone()), QStringLiteral("detailPhone"));
  infoRow(QStringLiteral("المقرر"), enrollment.course().title(), QStringLiteral("detailCourse"));
  infoRow(QStringLiteral("الحالة"), RosterValues::statusLabel(enrollment.status()), QStringLiteral("detailStatus"));
  dividerRow();
  const double fee = enrollment.feeAmount();
  const double paid = enrollment.paidAmount();
  infoRow(QStringLiteral("الرسوم"), RosterValues::moneyShown(fee), QStringLiteral("detailFee"));
  infoRow(QStringLiteral("المدفوع"), RosterValues::moneyShown(paid), QStringLiteral("detailPaid"));
  // The remainder is the fee less what was paid. A fee of 300 with 120 paid leaves 180 in red; 300
  // paid leaves 0 in green, and an overpayment gives a negative amount, also in green.
  infoRow(QStringLiteral("المتبقي"), RosterValues::moneyShown(fee - paid), QStringLiteral("detailRemaining"),
          fee - paid > 0 ? P::red : P::green);
  // Notes made of spaces alone count as none and leave out both the divider and the row; otherwise
  // they are shown untrimmed.
  if (!enrollment.notes().trimmed().isEmpty()) {
    dividerRow();
    infoRow(QStringLiteral("الملاحظات"), enrollment.notes(), QStringLiteral("detailNotes"));
  }
  grid->setColumnStretch(1, 1);
  outer->addLayout(grid);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  QPushButton* close = P::button(dialog, QStringLiteral("إغلاق"), QStringLiteral("closeButton"), false);
  auto* edit =
      new IconButton(QStringLiteral("تعديل الاشتراك"), AppIcon::Edit, QStringLiteral("editEnrollmentButton"), dialog);
  buttons->addWidget(close);
  buttons->addWidget(edit);
  outer->addLayout(buttons);
  // The dialog writes nothing itself: rejecting means closed, and accepting means that the user
  // wants to edit.
  connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
  connect(edit, &QPushButton::clicked, dialog, &QDialog::accept);
  rosterNoDefaultButtons(dialog);
  const int answer = co_await tx::openDialog(dialog);
  if (!guard || answer != QDialog::Accepted) co_return std::nullopt;
  // Hands on the freshly read row, so an edit can start from the values just shown rather than
  // from the table's older copy.
  co_return details;
}

// ---- edit --------------------------------------------------------------------------------------

QCoro::Task<bool> EnrollmentDialogs::editEnrollment(Held<RosterRow> row) {
  // The reference points into the coroutine's own parameter, which lives as long as the coroutine
  // does.
  const RosterRow& enrollment = row;
  const QString id = enrollment.id();
  if (id.isEmpty()) co_return false;
  QPointer<EnrollmentDialogs> guard(this);
  auto fields = std::make_shared<EditFields>();
  fields->chosenStatus = enrollment.statusOr(QStringLiteral("active"));
  // Closed by a click outside it, it is gone: a save still running then completes unseen.
  auto* dialog = new FormDialog(page, QStringLiteral("editEnrollmentDialog"), QStringLiteral("تعديل اشتراك الطالب"),
                                QStringLiteral("حفظ التعديل"), AppIcon::Save, true, 460);
  fields->fee =
      rosterFeeField(dialog, RosterValues::feeFieldText(enrollment.feeAmount()), QString());
  fields->status = enrollmentparts::choiceField(dialog, QStringLiteral("حالة الاشتراك"), QStringLiteral("statusField"));
  // The label is what the user reads; the code is kept as item data and is what gets saved.
  for (const char* status : {"pending", "active", "expired", "cancelled"})
    fields->status->addItem(RosterValues::statusLabel(QLatin1String(status)), QString::fromLatin1(status));
  // A stored status outside these four is not found, which gives index -1 and an empty selection.
  // The stored code still stands in chosenStatus and is sent back unchanged unless the user picks
  // another.
  fields->status->setCurrentIndex(fields->status->findData(fields->chosenStatus));
  connect(fields->status, &QComboBox::activated, dialog,
          [fields](int index) { fields->chosenStatus = fields->status->itemData(index).toString(); });
  fields->notes = enrollmentparts::notesField(dialog, QStringLiteral("الملاحظات"), 4, enrollment.notes());
  QPointer<FormDialog> keep(dialog);
  // The handler holds the dialog weakly, so submitEdit can tell whether it still exists.
  connect(dialog, &FormDialog::saveRequested, this, [this, keep, fields, id] { submitEdit(keep, fields, id); });
  rosterNoDefaultButtons(dialog);

  const int answer = co_await tx::openDialog(dialog);
  co_return guard&& answer == QDialog::Accepted;
}

void EnrollmentDialogs::submitEdit(QPointer<FormDialog> dialog, std::shared_ptr<EditFields> fields,
                                   QString enrollmentId) {
  if (!dialog || dialog->isSaving()) return;
  // Blank text has no branch of its own here, unlike when adding: whatever is in the field goes to
  // typedNumberOf. The field starts out with the present fee, so an untouched one sends that
  // amount again.
  const std::optional<double> fee = ValueText::typedNumberOf(fields->fee->text(), ValueText::TypedFloor::zero);
  if (!fee) return showMessage(kFeeRefused);
  const auto repo = repository;
  const QString status = fields->chosenStatus;
  // Sent exactly as they stand in the box, whereas adding trims them.
  const QString notes = fields->notes->toPlainText();
  const auto write = [repo, enrollmentId, status, fee = *fee, notes] {
    return keepAlive(repo, repo->updateStudentEnrollment(enrollmentId, status, fee, notes));
  };
  // The button keeps its words; its indicator stands in its icon's place.
  tx::detach(saveWithin(dialog, write, QStringLiteral("حفظ التعديل"), QString()), "save enrollment");
}

// ---- password ----------------------------------------------------------------------------------

QCoro::Task<> EnrollmentDialogs::changePassword(Held<RosterRow> row) {
  // The password belongs to the student's account and not to the enrollment, so the student's id
  // is used. Without one the dialog does not open.
  const StudentRow student = row.student();
  const QString userId = student.id();
  if (userId.isEmpty()) {
    showMessage(QStringLiteral("تعذر تحديد حساب الطالب."));
    co_return;
  }
  const QString trimmed = student.profile().fullName().trimmed();
  const QString name = trimmed.isEmpty() ? QStringLiteral("الطالب") : trimmed;
  auto* dialog = new FormDialog(page, QStringLiteral("changePasswordDialog"), QStringLiteral("تغيير كلمة مرور الطالب"),
                                QStringLiteral("تغيير كلمة المرور"), AppIcon::Save, false, 460);
  rosterTitleIcon(dialog, AppIcon::LockReset);
  dialog->column()->addWidget(
      P::label(dialog, QStringLiteral("الطالب: ") + name, QStringLiteral("passwordStudent"), 14, true));
  auto fields = std::make_shared<PasswordFields>();
  fields->password = rosterPasswordField(dialog, QStringLiteral("كلمة المرور الجديدة"),
                                         QStringLiteral("newPasswordField"), QStringLiteral("toggleNewPassword"));
  fields->confirmation =
      rosterPasswordField(dialog, QStringLiteral("تأكيد كلمة المرور"), QStringLiteral("confirmPasswordField"),
                          QStringLiteral("toggleConfirmPassword"));
  QLabel* note = P::label(dialog, QStringLiteral("استخدم كلمة مرور قوية، ولا تشاركها إلا مع الطالب المعني."),
                          QStringLiteral("passwordNote"), 12, false, P::grey);
  note->setWordWrap(true);
  dialog->column()->addWidget(note);
  // Goes into the handler in place of the raw pointer and is checked both there and in
  // submitPassword.
  QPointer<FormDialog> keep(dialog);
  connect(dialog, &FormDialog::saveRequested, this, [this, keep, fields, userId] {
    if (keep) tx::detach(submitPassword(keep, fields, userId), "student password save");
  });
  rosterNoDefaultButtons(dialog);
  // Focus is set from the event loop, once openDialog below has had its turn to show the dialog.
  // The field is both the timer's context and held weakly, so closing before then is harmless.
  QTimer::singleShot(0, fields->password, [field = fields->password] {
    if (field) field->setFocus();
  });
  // Nothing is returned to the caller; the outcome reaches the user through messages.
  co_await tx::openDialog(dialog);
}

QCoro::Task<> EnrollmentDialogs::submitPassword(QPointer<FormDialog> dialog, std::shared_ptr<PasswordFields> fields,
                                                QString userId) {
  // A QCoro task starts running at once, so these checks and the reading of both fields happen
  // within the press of the save button, before the first wait.
  if (!dialog || dialog->isSaving()) co_return;
  // Exactly as typed: spaces count.
  const QString password = fields->password->text();
  // The size counts UTF-16 units: five letters are refused and six accepted, while a character
  // outside the basic plane, such as many emoji, counts as two.
  if (password.size() < 6) {
    showMessage(QStringLiteral("يجب ألا تقل كلمة المرور عن 6 أحرف."));
    co_return;
  }
  // Compared as typed, without trimming, so a trailing space in just one of the fields makes them
  // differ.
  if (fields->confirmation->text() != password) {
    showMessage(QStringLiteral("كلمتا المرور غير متطابقتين."));
    co_return;
  }
  QPointer<EnrollmentDialogs> guard(this);
  const auto repo = repository;
  WriteSpec spec;
  spec.dialog = dialog;
  spec.busyText = QStringLiteral("جارٍ التغيير...");
  // The callbacks hold the guard instead of this object, because the write may end after it is
  // gone. A refusal by the operation itself is shown in its own words, other errors through
  // safeMessage.
  spec.failureText = [guard](const std::exception& e) {
    // The function answered that it did not change it, and said why.
    const auto* refused = dynamic_cast<const tx::OperationFailure*>(&e);
    if (guard)
      guard->showMessage(QStringLiteral("تعذر تغيير كلمة المرور: ") +
                         (refused ? refused->message() : AppErrorMessage::safeMessage(e)));
    return QString();
  };
  // No rows are read again here; this step just reports the success.
  spec.reload = [guard] {
    if (guard) guard->showMessage(QStringLiteral("تم إرسال طلب تغيير كلمة المرور بنجاح."));
  };
  // Holds copies of the repository, the id and the password, so the request needs neither the
  // dialog's fields nor this object.
  std::function<QCoro::Task<>()> change = [repo, userId, password] {
    return keepAlive(repo, repo->changeStudentPassword(userId, password));
  };
  co_await runWrite(page, std::move(change), std::move(spec));
}
