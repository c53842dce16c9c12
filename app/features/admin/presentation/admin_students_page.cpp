/*
 * Lists the student accounts in a table with a local search, and runs two forms: one creates an
 * account, the other sets a student's password. A load brings the rows, a search text for each row
 * and the indexes that match the search as it stood at the start. render() uses those indexes if
 * the search is still the same and otherwise has RowWork find new ones; both ways end in
 * showKept(). The indexes count into students_ and searchTexts_ alike, so the two must come from
 * the same load. Creating an account reloads the list, while changing a password does not ask for
 * that.
 */
#include "app/features/admin/presentation/admin_students_page.h"

#include "app/core/data/pool_work.h"
#include "app/core/data/row_places.h"
#include "app/core/errors/app_error_message.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/data_table.h"
#include "app/core/widgets/form_dialog.h"
#include "app/core/widgets/held_cards.h"
#include "app/core/widgets/viewed_card_delegate.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/list_model.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/row_work.h"
#include "app/core/widgets/search_field.h"
#include "app/core/widgets/write_action.h"
#include "app/features/admin/data/admin_accounts_repository.h"
#include "app/features/admin/data/admin_student_rows.h"
#include "app/features/admin/presentation/admin_teachers_page.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/snack_bar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <QToolButton>
#include <QVBoxLayout>

using P = PageKit;

namespace {

// How many graphemes the text holds, and where the first `count` of them end.
qsizetype studentGraphemeEnd(const QString& text, int count, int* total) {
  // Each pass of the loop is one grapheme, as toNextBoundary() gives -1 once the end is passed.
  // For "abc" with a count of 2 it runs three times: the returned end stops at 2 and the total
  // reaches 3. Counting goes on past `count` because the caller needs the total. Empty text gives
  // 0 for both.
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
  qsizetype end = 0;
  int seen = 0;
  while (graphemes.toNextBoundary() >= 0) {
    ++seen;
    if (seen <= count) end = graphemes.position();
  }
  if (total) *total = seen;
  return end;
}

// Stops a field at `max` characters as a reader counts them, so that a letter with its marks is one.
void limitStudentField(QLineEdit* edit, int max) {
  QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, max](const QString& text) {
    // size() counts UTF-16 units, of which there are never fewer than graphemes. Text this short
    // is surely within the limit, and the slower walk is skipped.
    if (text.size() <= max) return;
    int total = 0;
    const qsizetype end = studentGraphemeEnd(text, max, &total);
    // More units than `max` can still be few enough characters, for instance letters that carry
    // combining marks.
    if (total <= max) return;
    // Read before setText(), which moves the cursor to the end of the text.
    const int cursor = edit->cursorPosition();
    // This emits textChanged again and so re-enters the handler. The shortened text is within the
    // limit, so the second pass returns without changing anything.
    edit->setText(text.left(end));
    // A cursor inside the kept part stays where it was; one beyond the cut moves back to the new
    // end.
    edit->setCursorPosition(std::min<int>(cursor, int(end)));
  });
}

// An eye at the end of a hidden field that shows or hides its text.
QAction* studentRevealButton(QLineEdit* edit) {
  edit->setEchoMode(QLineEdit::Password);
  QAction* eye = edit->addAction(appIcon(AppIcon::Eye, P::grey, 18), QLineEdit::TrailingPosition);
  // The name is derived from the field's, so the field must have its object name before this
  // function is called.
  eye->setObjectName(edit->objectName() + QStringLiteral("Reveal"));
  eye->setToolTip(QStringLiteral("إظهار كلمة المرور"));
  QObject::connect(eye, &QAction::triggered, edit, [edit, eye] {
    if (!edit->isEnabled()) return;
    // The state before the click, so the lines after it switch to the opposite: a hidden text
    // becomes readable and the eye then offers to hide it.
    const bool hidden = edit->echoMode() == QLineEdit::Password;
    edit->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
    eye->setIcon(appIcon(hidden ? AppIcon::EyeOff : AppIcon::Eye, P::grey, 18));
    eye->setToolTip(hidden ? QStringLiteral("إخفاء كلمة المرور") : QStringLiteral("إظهار كلمة المرور"));
  });
  return eye;
}

// The red panel under a form's fields; hidden while it has nothing to say.
QFrame* studentErrorPanel(QWidget* parent, const QString& name) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(name);
  P::tintPanel(panel, P::red, 28);
  auto* row = new QHBoxLayout(panel);
  row->addWidget(appIconLabel(AppIcon::Error, 18, P::red, panel), 0, Qt::AlignTop);
  // The label's name is the panel's name plus "Text". setStudentError() finds it by that same
  // rule, so the two must change together.
  QLabel* text = P::label(panel, {}, name + QStringLiteral("Text"), 13, false, P::red);
  text->setWordWrap(true);
  row->addWidget(CardParts::startAligned(text), 1);
  panel->hide();
  return panel;
}

// Takes only panels made by studentErrorPanel(), because the label found by name is used without a
// test. An empty text hides the panel, which is how an earlier message is cleared.
void setStudentError(QFrame* panel, const QString& text) {
  panel->findChild<QLabel*>(panel->objectName() + QStringLiteral("Text"))->setText(text);
  panel->setVisible(!text.isEmpty());
}

}  // namespace

// Plain pointers to widgets that belong to the create dialog. They are good only while the dialog
// exists, so a holder of this struct checks the dialog before reading them.
struct AdminStudentsPage::CreateFields {
  QLineEdit *name = nullptr, *email = nullptr, *password = nullptr, *confirmation = nullptr, *number = nullptr,
            *grade = nullptr, *school = nullptr;
  QFrame* error = nullptr;
};

// Builds the page from top to bottom and ends by starting the first load. The widgets stay for the
// page's life; render() only changes what they show.
AdminStudentsPage::AdminStudentsPage(AppServices& services, QWidget* parent)
    : QWidget(parent), repository_(services.get<AdminAccountsRepository>()) {
  QVBoxLayout* host = framePage(this, {.name = QStringLiteral("AdminStudentsPage"),
                                       .title = QStringLiteral("إدارة الطلاب"),
                                       .reload = [this] { refreshStudents(); },
                                       .refreshTip = QStringLiteral("تحديث القائمة")})
                          .host;
  // Each part is made under the widget it stays in: under the app's style sheet a filled widget
  // moved to another parent is styled again with everything in it.
  QWidget* const under = host->parentWidget();

  auto* top = new QWidget(under);
  auto* topColumn = new QVBoxLayout(top);
  topColumn->setContentsMargins(16, 12, 16, 4);
  topColumn->setSpacing(10);
  addButton_ =
      new IconButton(QStringLiteral("إضافة طالب جديد"), AppIcon::PersonAdd, QStringLiteral("addStudentButton"), top);
  addButton_->setMinimumHeight(44);
  connect(addButton_, &QPushButton::clicked, this, [this] { createStudent(); });
  topColumn->addWidget(addButton_);
  search_ = new SearchField(QStringLiteral("studentSearch"),
                            QStringLiteral("ابحث بالاسم أو رقم الطالب أو الهاتف أو المدرسة..."), top);
  search_->clearAction()->setToolTip(QStringLiteral("مسح البحث"));
  // Every change filters the loaded rows at once: nothing is asked of the backend.
  filterWork_ = new RowWork(this);
  // During a load or after a failed one, typing changes nothing on the page. When the load ends,
  // render() compares the field with the search the load used and catches up.
  connect(search_, &SearchField::searchChanged, this, [this] {
    if (!load_->isBusy() && !error_) render();
  });
  topColumn->addWidget(search_);
  host->addWidget(top);

  // The body takes its content into its own stack: given it while still empty.
  auto* content = new QWidget(under);
  body_ = new PageBody(content, under);
  host->addWidget(body_, 1);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 4, 16, 12);
  column->setSpacing(8);
  count_ = P::label(content, {}, QStringLiteral("studentsCount"), 14, true);
  column->addWidget(CardParts::startAligned(count_));
  // The table's one column list, with the name's avatar and the active status's colour.
  QList<DataColumn> columns;
  // The columns come from the shared list, and only two are dressed up here, picked by key. A key
  // other than "name" or "status" passes through as it is.
  for (const TableColumn& column : adminStudentColumns()) {
    DataColumn shown = dataColumn(column);
    if (column.key == QLatin1String("name")) {
      shown.bold = true;
      shown.avatar = viewedBy<AdminStudentRow>(
          [](const AdminStudentRow& row) { return AdminTeachersPage::avatarLetter(row.fullName().trimmed()); });
    } else if (column.key == QLatin1String("status")) {
      // The palette is read at each call, so the colour of an inactive status follows a change of
      // theme.
      shown.color = viewedBy<AdminStudentRow>([this](const AdminStudentRow& row) {
        return row.isActive() ? P::green : palette().color(QPalette::WindowText);
      });
    }
    columns << shown;
  }
  DataColumn actions{QString(), 0, 64};
  columns << actions;
  RowAction password{QStringLiteral("changePasswordAction"),
                     QStringLiteral("تغيير كلمة المرور"),
                     AppIcon::LockReset,
                     P::orange,
                     -1,
                     {},
                     viewedBy<AdminStudentRow>([this](const AdminStudentRow& row) { changeStudentPassword(row); })};
  table_ = new DataTable(QStringLiteral("studentsTable"), columns, {password}, content);
  column->addWidget(table_, 1);

  // Made last because its callback is render(), which needs table_, body_ and filterWork_. The
  // search handler above reads load_ as well, but nothing is typed before the constructor is done.
  load_ = new PageLoad(this, [this] { render(); });
  loadStudents();
}

AdminStudentsPage::~AdminStudentsPage() = default;

// ---- rules ----------------------------------------------------------------------------------------

QString AdminStudentsPage::checkNewStudent(const NewStudent& form) {
  static const QRegularExpression emailPattern(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
  const QString email = form.email.trimmed().toLower();
  if (form.fullName.trimmed().isEmpty()) return QStringLiteral("يرجى إدخال اسم الطالب الكامل.");
  if (email.isEmpty() || !emailPattern.match(email).hasMatch()) return QStringLiteral("يرجى إدخال بريد إلكتروني صحيح.");
  // The password stands in as its own confirmation, so only the length rules can fail here; a
  // mismatch is reported by the next check.
  const QString lengthCheck = checkPassword(form.password, form.password);
  if (!lengthCheck.isEmpty()) return lengthCheck;
  if (form.confirmation != form.password) return QStringLiteral("كلمتا المرور غير متطابقتين.");
  if (form.studentNumber.trimmed().isEmpty()) return QStringLiteral("يرجى إدخال رقم الطالب.");
  if (form.grade.trimmed().isEmpty()) return QStringLiteral("يرجى إدخال الصف الدراسي.");
  // The school is not checked, so it may be left blank.
  return {};
}

// Call it only with a form that fails checkNewStudent(); for a valid one no message ever changes
// and the grade field would come back. A new check needs its step here too, in the same place in
// the order.
QLineEdit* AdminStudentsPage::invalidNewStudentField(const NewStudent& form, const CreateFields& fields) {
  // The field of the first failed check: each field is made good in the checks' order until the
  // check says something else.
  const QString first = checkNewStudent(form);
  // A working copy that is mended field by field. With only the student number blank, mending the
  // name and the e-mail leaves the message as it was, both password tests pass, and setting the
  // number to "1" changes it, so the number field is returned.
  NewStudent next = form;
  const auto moved = [&] { return checkNewStudent(next) != first; };
  next.fullName = QStringLiteral("x");
  if (moved()) return fields.name;
  next.email = QStringLiteral("a@b.cd");
  if (moved()) return fields.email;
  // The two password fields are tested directly, not mended, because each depends on the other.
  // Name and e-mail are already ruled out at this point.
  if (!checkPassword(form.password, form.password).isEmpty()) return fields.password;
  if (form.confirmation != form.password) return fields.confirmation;
  next.studentNumber = QStringLiteral("1");
  if (moved()) return fields.number;
  // All the other checked fields have been ruled out, so the grade is what is left.
  return fields.grade;
}

// Lengths are in UTF-16 units, and both 8 and 128 are accepted. The length is judged before the
// confirmation, so a short password that also differs from its confirmation is reported as short.
QString AdminStudentsPage::checkPassword(const QString& password, const QString& confirmation) {
  if (password.size() < 8) return QStringLiteral("يجب ألا تقل كلمة المرور عن 8 أحرف.");
  if (password.size() > 128) return QStringLiteral("يجب ألا تتجاوز كلمة المرور 128 حرفًا.");
  if (confirmation != password) return QStringLiteral("كلمتا المرور غير متطابقتين.");
  return {};
}

HeldRows<AdminStudentRow> AdminStudentsPage::filterStudents(const HeldRows<AdminStudentRow>& rows,
                                                          const QString& search) {
  // A blank search hands back the rows unfiltered. Otherwise a student stays if one of five values
  // holds the whole needle, whatever the case of the letters.
  const QString needle = search.trimmed().toLower();
  if (needle.isEmpty()) return rows;
  return rows.filtered([&needle](const AdminStudentRow& student) {
    // The searched values, in the order the search names them.
    for (const QString& value :
         {student.fullName(), student.studentNumber(), student.phone(), student.grade(), student.schoolName()})
      if (value.toLower().contains(needle)) return true;
    return false;
  });
}

// Names the same five values as filterStudents(). If one list changes the other must follow, or
// the two searches would keep different students.
QString AdminStudentsPage::searchTextOf(const AdminStudentRow& student) {
  return rowSearchText(
      {student.fullName(), student.studentNumber(), student.phone(), student.grade(), student.schoolName()});
}

QString AdminStudentsPage::statusLabel(const QString& status) { return AdminStudentRow::statusLabel(status); }

// ---- loading --------------------------------------------------------------------------------------

bool AdminStudentsPage::isLoading() const { return load_->isBusy(); }

bool AdminStudentsPage::isFiltering() const { return filterWork_->isRunning(); }

HeldRows<AdminStudentRow> AdminStudentsPage::shownRows() const {
  return table_->model()->shownHeld<AdminStudentRow>();
}

int AdminStudentsPage::loadCount() const { return load_->finishedCount(); }

void AdminStudentsPage::refreshStudents() { loadStudents(); }

// A load's answer: the rows, what the search reads of each, and the rows the search at the load's
// start keeps.
struct AdminStudentsPage::Loaded {
  // Rows and search texts run in parallel: the text at index i was read from row i. The indexes in
  // `kept` count into both.
  AdminStudentTexts rows;
  std::shared_ptr<const std::vector<QString>> searchTexts;
  // The text as it stood when the load began. render() compares it with the field to tell whether
  // `kept` still applies.
  QString search;
  QList<int> kept;
};

// Works from its own parameters and not from members of the page, so it can go on after a wait
// whatever has become of the page.
QCoro::Task<AdminStudentsPage::Loaded> AdminStudentsPage::readStudents(
    std::shared_ptr<AdminAccountsRepository> repository, QString search) {
  // What the search reads of a row is read while the row is decoded, on the pool: the row itself
  // is then let go, and only its text stays.
  auto texts = std::make_shared<std::vector<QString>>();
  auto read = co_await repository->getStudentTexts(readIntoPlaces(texts, viewedBy<AdminStudentRow>(&searchTextOf)));
  // Texts that do not match the rows one for one cannot share indexes with them, so they are
  // dropped as a whole.
  if (qsizetype(texts->size()) != read.size()) texts->clear();
  // Thousands of rows are searched on the pool too, so that the table shows them in one step; with
  // no search every row is kept, which costs less than the trip to the pool.
  const bool onPool = !search.trimmed().isEmpty() && qsizetype(texts->size()) >= RowWork::defaultInlineBelow;
  // One closure serves both routes, called right here or handed to the pool. It owns all it reads,
  // and the texts are no longer written to by then.
  std::function<Loaded()> keep = [rows = std::move(read), texts, search = std::move(search)] {
    Loaded loaded;
    loaded.kept = rowsHolding(*texts, search);
    // Copied, not moved: the lambda is not mutable, so what it captured is constant inside it.
    loaded.rows = rows;
    loaded.searchTexts = texts;
    loaded.search = search;
    return loaded;
  };
  if (!onPool) co_return keep();
  co_return co_await poolwork::run<Loaded>(std::move(keep));
}

void AdminStudentsPage::loadStudents() {
  load_->start<Loaded>(
      readStudents(repository_, search_->text()),
      [this](Loaded loaded) {
        // Rows, texts and kept indexes are all replaced within this one callback, so render() does
        // not see rows of one load beside texts of another.
        error_.reset();
        students_ = std::move(loaded.rows);
        // A hundred thousand texts take longer than a frame to free.
        if (searchTexts_) poolwork::release(std::exchange(searchTexts_, std::move(loaded.searchTexts)));
        else searchTexts_ = std::move(loaded.searchTexts);
        // Meant for a single use: once the load is past its busy and error states, render() either
        // takes these indexes or drops them.
        loadedKept_.emplace(std::move(loaded.search), std::move(loaded.kept));
      },
      [this](const std::exception& e) { error_ = AppErrorMessage::safeMessage(e).trimmed(); });
}

// Tries four outcomes in turn: loading or failed, no students at all, the result the load has
// already worked out, and last a new search.
void AdminStudentsPage::render() {
  if (showLoadOrError(body_, *load_, error_, QStringLiteral("تعذر تحميل الطلاب."), [this] { refreshStudents(); })) {
    if (auto* retry = body_->findChild<QPushButton*>(QStringLiteral("retryButton")))
      retry->setIcon(appIcon(AppIcon::Refresh, retry->palette().color(QPalette::ButtonText), 18));
    return;
  }
  // No student at all wins over the search: there is nothing to look for.
  if (students_.isEmpty() || !searchTexts_) {
    // A filter still running belongs to earlier rows. Left alone, it could finish later and put
    // its result over the empty view.
    filterWork_->cancel();
    loadedKept_.reset();
    // Empties the table behind the empty view too, so that shownRows() does not go on reporting
    // students who are gone.
    table_->model()->showRows(AdminStudentTexts(), {});
    body_->showEmpty(AppIcon::School, QStringLiteral("لا توجد حسابات طلاب لعرضها."));
    QWidget* view = body_->current();
    // The empty view is built by PageBody, so its layout is tested before use; with another kind
    // of layout the extra button is simply left out.
    if (auto* column = view ? qobject_cast<QVBoxLayout*>(view->layout()) : nullptr) {
      auto* first = new IconButton(QStringLiteral("إضافة أول طالب"), AppIcon::PersonAdd,
                                   QStringLiteral("addFirstStudentButton"), view);
      connect(first, &QPushButton::clicked, this, [this] { createStudent(); });
      // Goes in ahead of the layout's last item: with four items the button takes index 3 and the
      // old last one moves to 4.
      column->insertWidget(column->count() - 1, first, 0, Qt::AlignHCenter);
    }
    return;
  }
  // The load searched already; a search typed while it ran is worked out anew.
  if (loadedKept_ && loadedKept_->first.trimmed().toLower() == search_->text().trimmed().toLower()) {
    // A filter begun before this load would otherwise report indexes that count into the old rows.
    filterWork_->cancel();
    // Moved out before the reset below, which destroys the pair that holds the list.
    QList<int> kept = std::move(loadedKept_->second);
    loadedKept_.reset();
    return showKept(std::move(kept));
  }
  // The search has changed since the load began, so these indexes answer a question no longer
  // asked.
  loadedKept_.reset();
  // Thousands of students are searched off the UI thread; the newest search decides.
  std::function<QList<int>(const RowWork::Stop&)> work = [texts = searchTexts_,
                                                          search = search_->text()](const RowWork::Stop& stop) {
    // The closure shares ownership of the texts, so a later load can replace searchTexts_ while
    // this still reads the old ones. The stop test is passed down so that a long scan can end
    // early.
    return rowsHolding(*texts, search, [&stop] { return stop(); });
  };
  filterWork_->start<QList<int>>(students_.size(), std::move(work),
                                 [this](QList<int> kept) { showKept(std::move(kept)); });
}

void AdminStudentsPage::showKept(QList<int> kept) {
  // Counted first, because the list is moved away on the next line.
  const qsizetype count = kept.size();
  // The table is given the rows even when none match, so it does not keep an earlier selection
  // behind the "no results" view.
  table_->showRows(students_, std::move(kept), search_->text().trimmed().toLower());
  if (count == 0) return body_->showEmpty(AppIcon::SearchOff, QStringLiteral("لا توجد نتائج مطابقة للبحث."));
  QString text = QStringLiteral("عدد الطلاب: ") + QString::number(count);
  // With 12 matches among 300 students the line gives both numbers; with a blank search it gives
  // just the one, as all are shown.
  if (!search_->text().trimmed().isEmpty()) text += QStringLiteral(" من ") + QString::number(students_.size());
  count_->setText(text);
  body_->showContent();
}

void AdminStudentsPage::showMessage(const QString& text, bool isError) {
  // The message on show is taken down first, so the new one replaces it. A plain message passes an
  // invalid QColor, which leaves the colour to the snack bar.
  tx::SnackBar::hideCurrent(this);
  tx::SnackBar::show(this, text, tx::SnackBar::defaultDuration, isError ? P::red : QColor());
}

// ---- a new student --------------------------------------------------------------------------------

void AdminStudentsPage::createStudent() { tx::detach(runCreate(), "create student"); }

QCoro::Task<> AdminStudentsPage::runCreate() {
  // Taken before the first wait. It is tested after the dialog, since the page may be gone by
  // then.
  auto guard = alive_.guard();
  auto* dialog = new FormDialog(this, QStringLiteral("createStudentDialog"), QStringLiteral("إضافة طالب جديد"),
                                QStringLiteral("إنشاء الحساب"), AppIcon::PersonAdd, false, 440);
  QLabel* title = dialog->findChild<QLabel*>(QStringLiteral("dialogTitle"));
  title->setAlignment(Qt::AlignCenter);
  QLabel* badge = CardParts::roundIcon(dialog, QStringLiteral("personAdd"), AppIcon::PersonAdd, P::blue);
  // Index 0 puts the badge above the dialog's title. The cast is unchecked and relies on
  // FormDialog using a vertical box as its outer layout.
  static_cast<QVBoxLayout*>(dialog->layout())->insertWidget(0, badge, 0, Qt::AlignHCenter);
  QLabel* lead = P::label(dialog, QStringLiteral("أدخل بيانات الطالب لإنشاء حسابه على المنصة."),
                          QStringLiteral("createStudentLead"), 13, false, P::grey);
  lead->setAlignment(Qt::AlignCenter);
  lead->setWordWrap(true);
  dialog->column()->addWidget(lead);

  // Seven fields are taller than a small window: the form scrolls, its buttons stay in sight.
  QVBoxLayout* form = nullptr;
  QScrollArea* scroll = P::scrollList(dialog, QStringLiteral("createStudentForm"), form);
  P::makeTransparent(scroll);
  form->setContentsMargins(4, 0, 12, 0);
  form->setSpacing(6);
  // The window's height less 260, held between 300 and 560: a window 700 high gives 440, one of
  // 500 gives 300 and one of 1000 gives 560.
  scroll->setMinimumHeight(std::min(560, std::max(300, window()->height() - 260)));
  dialog->column()->addWidget(scroll, 1);
  // Makes a label and its field together. The object name is set before the field is returned,
  // which studentRevealButton() depends on.
  const auto field = [&](const QString& label, const QString& name, const QString& hint = {}) {
    form->addWidget(P::label(dialog, label, name + QStringLiteral("Label"), 13, true));
    auto* edit = new QLineEdit(dialog);
    edit->setObjectName(name);
    edit->setPlaceholderText(hint);
    form->addWidget(edit);
    dialog->addInput(edit);
    return edit;
  };
  // Shared by the two submit handlers and the save coroutine, so the struct lasts as long as one
  // of them still holds it.
  auto fields = std::make_shared<CreateFields>();
  fields->name = field(QStringLiteral("الاسم الكامل *"), QStringLiteral("studentNameField"));
  limitStudentField(fields->name, nameLimit);
  fields->email = field(QStringLiteral("البريد الإلكتروني *"), QStringLiteral("studentEmailField"));
  // Addresses are written left to right, though the form around the field is Arabic.
  fields->email->setLayoutDirection(Qt::LeftToRight);
  fields->email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText);
  fields->password = field(QStringLiteral("كلمة المرور *"), QStringLiteral("studentPasswordField"));
  studentRevealButton(fields->password);
  form->addWidget(
      P::label(dialog, QStringLiteral("8 أحرف على الأقل"), QStringLiteral("studentPasswordHelp"), 12, false, P::grey));
  fields->confirmation = field(QStringLiteral("تأكيد كلمة المرور *"), QStringLiteral("studentConfirmField"));
  studentRevealButton(fields->confirmation);
  fields->number = field(QStringLiteral("رقم الطالب *"), QStringLiteral("studentNumberField"));
  limitStudentField(fields->number, numberLimit);
  fields->grade =
      field(QStringLiteral("الصف الدراسي *"), QStringLiteral("studentGradeField"), QStringLiteral("مثال: الصف التاسع"));
  limitStudentField(fields->grade, gradeLimit);
  fields->school = field(QStringLiteral("المدرسة"), QStringLiteral("studentSchoolField"));
  limitStudentField(fields->school, schoolLimit);
  form->addStretch();
  // Under the fields but outside their scrolling, so that the failed check is always in sight.
  fields->error = studentErrorPanel(dialog, QStringLiteral("createStudentError"));
  dialog->column()->addWidget(fields->error);

  // The handlers are tied to the page, not to the dialog, so they hold a guarded pointer that
  // submitCreate() tests before it reads a field.
  QPointer<FormDialog> keep(dialog);
  connect(dialog, &FormDialog::saveRequested, this, [this, keep, fields] { submitCreate(keep, fields); });
  connect(fields->school, &QLineEdit::returnPressed, this, [this, keep, fields] { submitCreate(keep, fields); });
  fields->name->setFocus();
  // The dialog stays open during the write: saveCreate() hands it to runWrite(), and no handler
  // here accepts it. A refused account therefore leaves the typed values in place.
  const int answer = co_await tx::openDialog(dialog);
  if (!guard || answer != QDialog::Accepted) co_return;
  // The new account shows once the list has been read again.
  load_->afterNext([this] { showMessage(QStringLiteral("تم إنشاء حساب الطالب بنجاح.")); });
  // Started after the message has been registered with afterNext(), so the message belongs to this
  // reload.
  refreshStudents();
}

void AdminStudentsPage::submitCreate(QPointer<FormDialog> dialog, std::shared_ptr<CreateFields> fields) {
  // Both the save button and Enter in the school field lead here. The test keeps a second request
  // from starting another save while one is running.
  if (!dialog || dialog->isSaving() || !dialog->isVisible()) return;
  const NewStudent form{fields->name->text(),         fields->email->text(),  fields->password->text(),
                        fields->confirmation->text(), fields->number->text(), fields->grade->text(),
                        fields->school->text()};
  const QString check = checkNewStudent(form);
  // Runs for a passed check as well: the empty text then clears the message of the attempt before.
  setStudentError(fields->error, check);
  if (!check.isEmpty()) {
    dialog->focusField(invalidNewStudentField(form, *fields));
    return;
  }
  tx::detach(saveCreate(dialog, fields), "save student");
}

QCoro::Task<> AdminStudentsPage::saveCreate(QPointer<FormDialog> dialog, std::shared_ptr<CreateFields> fields) {
  const auto repository = repository_;
  // All the values are copied out before the first wait, because the fields go away with the
  // dialog. They are trimmed just as checkNewStudent() trims them, so what was checked is what is
  // sent.
  const QString name = fields->name->text().trimmed();
  const QString email = fields->email->text().trimmed().toLower();
  // Not trimmed: spaces at either end are part of the password, and its length was checked with
  // them.
  const QString password = fields->password->text();
  const QString number = fields->number->text().trimmed();
  const QString grade = fields->grade->text().trimmed();
  const QString school = fields->school->text().trimmed();
  WriteSpec spec;
  spec.dialog = dialog;
  spec.busyText = QStringLiteral("جارٍ إنشاء الحساب...");
  // The backend's own words and the repository's checks stay out of sight: only the safe text, on
  // the form's own error line.
  QPointer<QFrame> error = fields->error;
  spec.failureText = toldBy({}, [error](const QString& text) {
    if (error) setStudentError(error, text.trimmed());
  });
  // Captures the repository and plain values only, so the request needs neither the page nor the
  // dialog. The result of createStudent() is discarded, as the list is read again afterwards.
  std::function<QCoro::Task<>()> change = [repository, name, email, password, number, grade, school] {
    return keepAlive(repository,
                     discardResult(repository->createStudent(name, email, password, number, grade, school)));
  };
  co_await runWrite(this, std::move(change), std::move(spec));
}

// ---- a student's password -------------------------------------------------------------------------

void AdminStudentsPage::changeStudentPassword(const AdminStudentRow& row) {
  // The id and name are copied before the coroutine starts, so the row does not have to outlive
  // this call. A student with no name is shown under a general word.
  tx::detach(runPassword(row.id(), row.givenName().value_or(QStringLiteral("الطالب"))), "student password");
}

QCoro::Task<> AdminStudentsPage::runPassword(QString id, QString shownName) {
  // Without an id there is no account to change, so a message is shown and the dialog never opens.
  if (id.isEmpty()) {
    showMessage(QStringLiteral("تعذر تحديد حساب الطالب."), true);
    co_return;
  }
  auto guard = alive_.guard();
  auto* dialog = new FormDialog(this, QStringLiteral("studentPasswordDialog"), QStringLiteral("تغيير كلمة مرور الطالب"),
                                QStringLiteral("تغيير كلمة المرور"), AppIcon::LockReset, false, 440);
  dialog->column()->addWidget(CardParts::startAligned(
      P::label(dialog, QStringLiteral("الطالب: ") + shownName, QStringLiteral("passwordStudentName"))));
  QLineEdit* password = dialog->addLine(QStringLiteral("كلمة المرور الجديدة"), QStringLiteral("newPasswordField"));
  studentRevealButton(password);
  QLineEdit* confirmation =
      dialog->addLine(QStringLiteral("تأكيد كلمة المرور"), QStringLiteral("confirmPasswordField"));
  studentRevealButton(confirmation);
  QLabel* error = dialog->addErrorLine(QStringLiteral("passwordError"));
  // Carries the accepted password out of the handler, as it is read again only after the dialog
  // has closed.
  auto chosen = std::make_shared<QString>();
  // The password is set once the dialog has closed: the dialog only checks it.
  connect(dialog, &FormDialog::saveRequested, dialog, [dialog, password, confirmation, error, chosen] {
    const QString check = checkPassword(password->text(), confirmation->text());
    // Set on every attempt, so a passed check also empties and hides the line left by a failed
    // one.
    error->setText(check);
    error->setVisible(!check.isEmpty());
    if (!check.isEmpty()) {
      // A password of the wrong length is the first field's problem; a mismatch, the second's.
      const bool mismatch = checkPassword(password->text(), password->text()).isEmpty();
      dialog->focusField(mismatch ? confirmation : password);
      return;
    }
    *chosen = password->text();
    dialog->accept();
  });
  password->setFocus();
  const int answer = co_await tx::openDialog(dialog);
  // Past this point the password has gone through checkPassword(), since the handler accepts the
  // dialog only after that.
  if (!guard || answer != QDialog::Accepted) co_return;
  const auto repository = repository_;
  WriteSpec spec;
  spec.successText = QStringLiteral("تم تغيير كلمة مرور الطالب بنجاح.");
  spec.failureLead = {QStringLiteral("تعذر تغيير كلمة المرور: "), P::red};
  spec.failureText = [](const std::exception& e) { return AppErrorMessage::safeMessage(e).trimmed(); };
  // The password is copied into the closure, which then stands on its own. The spec gets no reload
  // and no dialog, so the outcome is told by the texts set above.
  std::function<QCoro::Task<>()> change = [repository, password = *chosen, id] {
    return keepAlive(repository, repository->changeUserPassword(password, id));
  };
  co_await runWrite(this, std::move(change), std::move(spec));
}
