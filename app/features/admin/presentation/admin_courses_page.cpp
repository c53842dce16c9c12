/*
 * Shows the course catalog as a list of cards that can be searched and filtered, and runs the
 * changes a card offers. load() passes the repository's read to load_, whose callback render()
 * derives the counters, the banner and the cards from the value load_ holds. The search text and
 * filter_ narrow only what is drawn, so changing them renders again without another read. Card
 * buttons keep a course id, look the row up on the click and start a detached coroutine; a
 * successful save reloads the list, and the other changes hand load() to runWrite. The list is not
 * edited in place.
 */
#include "app/features/admin/presentation/admin_courses_page.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/format/value_text.h"
#include "app/core/services/app_services.h"
#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/confirm_dialog.h"
#include "app/core/widgets/flow_layout.h"
#include "app/core/widgets/held_cards.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/keyed_column.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/plain_cards.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/rows_load.h"
#include "app/core/widgets/search_field.h"
#include "app/core/widgets/summary_tiles.h"
#include "app/core/widgets/text_line.h"
#include "app/core/widgets/write_action.h"
#include "app/features/admin/data/admin_course_rows.h"
#include "app/features/admin/data/admin_courses_repository.h"
#include "app/features/admin/presentation/admin_course_form.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/snack_bar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using P = PageKit;

namespace {

// Used by the counter tile and by the chip on the card, so a publication state has one colour on
// the whole page. QColor ignores the top byte of such a number: 0xFF16866B is the opaque colour
// 16866B.
const QColor kCoursePublished(0xFF16866B);
const QColor kCourseHidden(0xFFB67B24);

// Words a failed load for render(), which shows it alone on an empty page or after the banner's
// lead; trimming keeps blank ends out of that sentence.
QString courseCleanError(const std::exception& e) { return AppErrorMessage::safeMessage(e).trimmed(); }

}  // namespace

// Builds the widgets from top to bottom, then load_, and starts the first load last. render() and
// the accessors read load_, so nothing may call them while the widgets are still being made.
AdminCoursesPage::AdminCoursesPage(AppServices& services, QWidget* parent)
    : QWidget(parent), services_(&services), repository_(services.get<AdminCoursesRepository>()) {
  const PageFrame frame = framePage(this, {.name = QStringLiteral("AdminCoursesPage"),
                                           .title = QStringLiteral("إدارة المقررات"),
                                           .reload = [this] { load(); }});
  refreshButton_ = frame.refresh;
  QVBoxLayout* host = frame.host;

  body_ = new PageBody(host);
  host->setStretchFactor(body_, 1);
  const auto [list, column, content] = scrollColumn(body_->contentParent(), QStringLiteral("coursesList"));
  body_->setContent(list);
  column->setContentsMargins(16, 12, 16, 80);
  // The first string of a tile is the key render() passes to setValue, so a key changed here must
  // change there too. The tiles start without a value because nothing has been counted yet.
  tiles_ =
      new SummaryTiles({{QStringLiteral("coursesTotal"), QStringLiteral("الإجمالي"), P::blue, std::nullopt},
                        {QStringLiteral("coursesPublished"), QStringLiteral("منشورة"), kCoursePublished, std::nullopt},
                        {QStringLiteral("coursesHidden"), QStringLiteral("غير منشورة"), kCourseHidden, std::nullopt}},
                       content);
  tiles_->showAsCards();
  column->addWidget(tiles_);
  search_ =
      new SearchField(QStringLiteral("courseSearch"), QStringLiteral("ابحث باسم المقرر أو المعلم أو الصف..."), content);
  // Typing only draws the rows already held again; the repository is not asked.
  connect(search_, &SearchField::searchChanged, this, [this] { render(); });
  column->addWidget(search_);
  column->addWidget(
      wrappedLine(content, QStringLiteral("تصفية حسب حالة النشر"), QStringLiteral("courseFilterLabel"), 13));
  filterBox_ = new QComboBox(content);
  filterBox_->setObjectName(QStringLiteral("courseFilter"));
  // The second argument is the key that filteredCourses() compares and setFilter() looks up; the
  // label can change freely, the key cannot.
  filterBox_->addItem(QStringLiteral("جميع المقررات"), QStringLiteral("all"));
  filterBox_->addItem(QStringLiteral("المنشورة فقط"), QStringLiteral("published"));
  filterBox_->addItem(QStringLiteral("غير المنشورة فقط"), QStringLiteral("hidden"));
  // activated comes only from the user's choice, not from setCurrentIndex. That lets setFilter()
  // move the box itself without being called a second time.
  connect(filterBox_, &QComboBox::activated, this, [this](int i) { setFilter(filterBox_->itemData(i).toString()); });
  column->addWidget(filterBox_);
  // Serves a failed reload while older courses are still on screen. A failure with no courses to
  // show takes the whole body instead, in render().
  banner_ = P::card(content, QStringLiteral("courseErrorBanner"));
  auto* bannerRow = new QHBoxLayout(banner_);
  bannerText_ = wrappedLine(banner_, {}, QStringLiteral("courseErrorBannerText"), 13, false, P::red);
  bannerRow->addWidget(bannerText_, 1);
  bannerRow->addWidget(P::refreshButton(banner_, [this] { load(); }));
  banner_->hide();
  column->addWidget(banner_);
  cards_ = new KeyedColumn(
      plainCards(QStringLiteral("courseCard")),
      HeldCards<AdminCourseRow>::rebuildWhenChanged(
          [this](QWidget* card, const AdminCourseRow& course) { fillCard(card, course); }),
      content);
  cards_->setSpacing(12);
  column->addWidget(cards_);
  // Stands for an empty catalog as well as for a search or filter that matches nothing, which is
  // why its text suggests both a new course and another search.
  empty_ = P::emptyView(content, AppIcon::SearchOff, QStringLiteral("لا توجد مقررات مطابقة"),
                        QStringLiteral("جرّب تغيير البحث أو حالة النشر، أو أضف مقررًا جديدًا."),
                        QStringLiteral("coursesEmpty"));
  column->addWidget(empty_);
  column->addStretch();

  addButton_ = P::iconButton(this, QStringLiteral("إضافة مقرر"), AppIcon::Add, QStringLiteral("addCourseButton"));
  // A null course makes the form start a new one, with an empty id.
  connect(addButton_, &QPushButton::clicked, this, [this] { openCourseForm(Held<AdminCourseRow>()); });
  auto* foot = new QHBoxLayout;
  foot->setContentsMargins(16, 8, 16, 16);
  foot->addStretch();
  foot->addWidget(addButton_);
  host->addLayout(foot);

  // Made after the widgets because its callback, render(), touches the tiles, the banner, the
  // cards and the body.
  load_ = new KeptLoad<AdminCoursesRepository::Catalog>(
      this, [this] { render(); }, courseCleanError);
  connect(load_, &PageLoad::busyChanged, this, [this](bool busy) {
    refreshButton_->setEnabled(!busy);
    // Adding waits for the load because the form is filled with the catalog's teachers and
    // subjects. Without any teachers, openCourseForm() would only answer that none is available.
    addButton_->setEnabled(!busy);
  });
  load();
}

AdminCoursesPage::~AdminCoursesPage() = default;

bool AdminCoursesPage::isLoading() const { return load_->isBusy(); }

int AdminCoursesPage::loadCount() const { return load_->finishedCount(); }

const HeldRows<AdminCourseRow>& AdminCoursesPage::courses() const { return load_->value().courses; }

const HeldRows<AdminCourseTeacherRow>& AdminCoursesPage::teachers() const { return load_->value().teachers; }

// Searches the list as last loaded, not the row a card was filled from, so an action sees the
// present title, teacher and publication. When a reload has dropped the course there is no result,
// and the card's button then does nothing.
std::optional<Held<AdminCourseRow>> AdminCoursesPage::courseOf(const QString& id) const {
  return firstHeld(courses(), [&id](const AdminCourseRow& course) { return course.id() == id; });
}

// Returns without waiting for the rows; the outcome, good or bad, is drawn later by the callback
// given to load_.
void AdminCoursesPage::load() { load_->fetch(repository_->loadCatalog()); }

// Also serves callers other than the box, so it moves the box to match. The key must be one of the
// three added in the constructor: for another one findData gives -1, which leaves the box without
// a choice, and filteredCourses() lets no course through.
void AdminCoursesPage::setFilter(const QString& filter) {
  filter_ = filter;
  filterBox_->setCurrentIndex(filterBox_->findData(filter));
  render();
}

// Tells two cases apart: a listed teacher without a name, and an id that is empty or not among the
// loaded teachers. The result is also what the search compares, so a course can be found by the
// fallback text on its card.
QString AdminCoursesPage::teacherName(const QString& id) const {
  if (!id.isEmpty())
    for (const AdminCourseTeacherRow& t : teachers())
      if (t.id() == id) return t.name().value_or(QStringLiteral("معلم بدون اسم"));
  return QStringLiteral("معلم غير متاح");
}

// Unlike teacherName(), gives the same text for a subject without a name and for one that is not
// in the catalog.
QString AdminCoursesPage::subjectName(const QString& id) const {
  if (!id.isEmpty())
    for (const AdminSubjectRow& s : load_->value().subjects)
      if (s.id() == id) return s.name().value_or(QStringLiteral("غير محددة"));
  return QStringLiteral("غير محددة");
}

// A course must pass both the text and the filter. The query is trimmed and lowercased and may sit
// anywhere in the title, the grade or the teacher's name: " Phy " becomes "phy" and finds "Physics
// 2". An empty query matches every course, and the order of the catalog is kept.
HeldRows<AdminCourseRow> AdminCoursesPage::filteredCourses() const {
  const QString query = search_->text().trimmed().toLower();
  return courses().filtered([&](const AdminCourseRow& course) {
    const bool matches = query.isEmpty() || course.titleText().toLower().contains(query) ||
                         course.grade().toLower().contains(query) ||
                         teacherName(course.teacherId()).toLower().contains(query);
    const bool published = course.isPublished();
    const bool passes = filter_ == QLatin1String("all") || (filter_ == QLatin1String("published") && published) ||
                        (filter_ == QLatin1String("hidden") && !published);
    return matches && passes;
  });
}

// Picks one of three views, and the order of the tests matters. Loading and the full-page error
// appear only while there are no courses; once there are some, they stay visible during a reload
// and after a failed one, with the banner telling of the failure.
void AdminCoursesPage::render() {
  if (load_->isBusy() && courses().isEmpty()) return body_->showLoading();
  const std::optional<QString>& error = load_->error();
  if (error && courses().isEmpty())
    return body_->showError(QStringLiteral("تعذر تحميل المقررات"), *error, [this] { load(); });
  // Counts the whole catalog, not the filtered rows: with 12 courses of which 9 are published the
  // tiles read 12, 9 and 3, whatever is typed in the search.
  int published = 0;
  for (const AdminCourseRow& c : courses()) published += c.isPublished() ? 1 : 0;
  tiles_->setValue(QStringLiteral("coursesTotal"), QString::number(courses().size()));
  tiles_->setValue(QStringLiteral("coursesPublished"), QString::number(published));
  tiles_->setValue(QStringLiteral("coursesHidden"), QString::number(courses().size() - published));
  banner_->setVisible(error.has_value());
  if (error) bannerText_->setText(QStringLiteral("تعذر تحديث بعض البيانات: ") + *error);
  const HeldRows<AdminCourseRow> shown = filteredCourses();
  showHeldRows(cards_, shown, search_->text().trimmed().toLower());
  empty_->setVisible(shown.isEmpty());
  body_->showContent();
}

void AdminCoursesPage::showMessage(const QString& text, bool error) {
  tx::SnackBar::show(this, text, tx::SnackBar::defaultDuration, error ? P::red : QColor());
}

// ---- cards ----------------------------------------------------------------------------------------

void AdminCoursesPage::fillCard(QWidget* card, const AdminCourseRow& course) {
  // Relies on plainCards() giving its cards a QVBoxLayout; another kind of layout there would
  // break this cast.
  auto* column = static_cast<QVBoxLayout*>(card->layout());
  card->setProperty("courseId", course.id());
  const bool published = course.isPublished();
  auto* head = new QHBoxLayout;
  auto* texts = new QVBoxLayout;
  texts->addWidget(wrappedLine(card, course.title().value_or(QStringLiteral("مقرر بلا اسم")),
                               QStringLiteral("courseTitle"), 16, true));
  texts->addWidget(wrappedLine(card, QStringLiteral("المعلم: ") + teacherName(course.teacherId()),
                               QStringLiteral("courseTeacher"), 13));
  // A blank grade drops its bullet too, so the line never ends in a dangling separator.
  const QString grade = course.grade();
  texts->addWidget(
      wrappedLine(card,
                  QStringLiteral("المادة: ") + subjectName(course.subjectId()) +
                      (grade.trimmed().isEmpty() ? QString() : QStringLiteral(" • ") + ValueText::gradeText(grade)),
                  QStringLiteral("courseSubject"), 13));
  head->addLayout(texts, 1);
  head->addWidget(P::chip(card, published ? QStringLiteral("منشور") : QStringLiteral("مخفي"),
                          published ? kCoursePublished : kCourseHidden, QStringLiteral("coursePublicationChip")),
                  0, Qt::AlignTop);
  column->addLayout(head);
  // Trimming only decides whether there is anything to show: a description of spaces adds no
  // label, while a real one is shown as stored, cut to three lines.
  const QString description = course.description().trimmed();
  if (!description.isEmpty()) {
    QLabel* d = wrappedLine(card, course.description(), QStringLiteral("courseDescription"), 13, false, P::grey);
    P::limitLines(d, 3);
    column->addWidget(d);
  }
  auto* chips = new QWidget(card);
  auto* flow = new FlowLayout(chips);
  const QString currency = course.currency();
  // A missing price reads as 0 and an empty currency as ILS, so a course with neither shows "0
  // ILS".
  flow->addWidget(P::chip(chips,
                          course.price().value_or(QStringLiteral("0")) + QLatin1Char(' ') +
                              (currency.isEmpty() ? QStringLiteral("ILS") : currency),
                          P::blue, QStringLiteral("coursePriceChip")));
  if (const std::optional<QString> days = course.durationDays())
    flow->addWidget(P::chip(chips, *days + QStringLiteral(" يوم"), P::teal, QStringLiteral("courseDurationChip")));
  // The handlers below capture this copy, because course is a reference that may be gone when a
  // button is clicked. The chip shows at most eight characters, but the handlers use the whole id.
  const QString id = course.id();
  // An id reads left to right, isolated: a cut one ending in "-" keeps the dash at its end.
  flow->addWidget(P::chip(chips, QChar(0x2066) + (id.size() > 8 ? id.left(8) : id) + QChar(0x2069), P::grey,
                          QStringLiteral("courseIdChip")));
  column->addWidget(chips);
  column->addWidget(P::divider(card));
  auto* actions = new QHBoxLayout;
  QPushButton* edit =
      P::iconButton(card, QStringLiteral("تعديل"), AppIcon::Edit, QStringLiteral("courseEditButton"), false);
  connect(edit, &QPushButton::clicked, this, [this, id] {
    if (const auto shown = courseOf(id)) openCourseForm(*shown);
  });
  QPushButton* toggle =
      P::iconButton(card, published ? QStringLiteral("إخفاء") : QStringLiteral("نشر"),
                    published ? AppIcon::EyeOff : AppIcon::Eye, QStringLiteral("courseToggleButton"), false);
  // The direction of the change comes from the row found at the click, not from the published
  // value that chose this button's label.
  connect(toggle, &QPushButton::clicked, this, [this, id] {
    if (const auto shown = courseOf(id)) togglePublication(*shown);
  });
  QPushButton* move =
      P::iconButton(card, QStringLiteral("نقل لمعلم"), AppIcon::Move, QStringLiteral("courseTransferButton"), false);
  connect(move, &QPushButton::clicked, this, [this, id] {
    if (const auto shown = courseOf(id)) transferCourse(*shown);
  });
  QPushButton* remove =
      P::iconButton(card, QStringLiteral("حذف"), AppIcon::Delete, QStringLiteral("courseDeleteButton"), false);
  P::setColor(remove, P::red);
  connect(remove, &QPushButton::clicked, this, [this, id] {
    if (const auto shown = courseOf(id)) deleteCourse(*shown);
  });
  for (QPushButton* b : {edit, toggle, move, remove}) actions->addWidget(b);
  actions->addStretch();
  column->addLayout(actions);
}

// ---- the course form ------------------------------------------------------------------------------

void AdminCoursesPage::openCourseForm(Held<AdminCourseRow> course) {
  // Holds for editing as well as adding: the form has to name a teacher, and an empty list would
  // leave nothing to choose.
  if (teachers().isEmpty()) {
    showMessage(QStringLiteral("لا يوجد معلمون نشطون متاحون لإسناد المقرر إليهم."), true);
    return;
  }
  // The dialog deletes itself on closing, so the save handler holds a QPointer, which turns null
  // then, rather than a bare pointer.
  QPointer<AdminCourseForm> form =
      new AdminCourseForm(this, course, teachers(), load_->value().subjects, services_->clock());
  form->setAttribute(Qt::WA_DeleteOnClose);
  connect(form, &FormDialog::saveRequested, this, [this, form] { submitForm(form); });
  // The dialog's result is not used here; saving is driven by saveRequested while the form is
  // still open.
  tx::detach(tx::openDialog(QPointer<QDialog>(form.data())), "course form");
}

// The tests run in this order for a reason: the form may be gone, a second press during a running
// save must not write twice, and validate() shows its messages before payload() is read. The id
// and the payload are then passed by value, so the save does not depend on the form's fields any
// more.
void AdminCoursesPage::submitForm(QPointer<AdminCourseForm> form) {
  if (!form || form->isSaving() || !form->validate()) return;
  tx::detach(saveForm(form, form->courseId(), form->payload()), "course save");
}

QCoro::Task<> AdminCoursesPage::saveForm(QPointer<AdminCourseForm> form, QString courseId,
                                         AdminCoursesRepository::CourseDraft draft) {
  QPointer<AdminCoursesPage> self(this);
  // The write captures this shared pointer and not the page, so it can finish even if the page is
  // closed meanwhile.
  const std::shared_ptr<AdminCoursesRepository> repository = repository_;
  // Passing a function instead of a task leaves it to saveWithin() to start the write.
  std::function<QCoro::Task<>()> write = [repository, courseId, draft]() {
    return keepAlive(repository, repository->saveCourse(courseId, draft));
  };
  const bool saved = co_await saveWithin(QPointer<FormDialog>(form.data()), std::move(write),
                                         QStringLiteral("جارٍ الحفظ..."), QStringLiteral("تعذر حفظ المقرر: "));
  // The page is tested before anything of it is used again. A save that did not succeed ends here,
  // without a success message or a reload.
  if (!self || !saved) co_return;
  showMessage(courseId.isEmpty() ? QStringLiteral("تمت إضافة المقرر بنجاح.")
                                 : QStringLiteral("تم تحديث المقرر بنجاح."));
  load();
}

// ---- card actions ---------------------------------------------------------------------------------

void AdminCoursesPage::togglePublication(Held<AdminCourseRow> course) { tx::detach(runToggle(std::move(course)), "course toggle"); }

// Takes the row by value because the coroutine outlives the call that started it.
QCoro::Task<> AdminCoursesPage::runToggle(Held<AdminCourseRow> course) {
  const QString id = course.id();
  if (id.isEmpty()) co_return;
  // Fixed once, so the write and its message agree: a published course gives false, is written as
  // hidden and is reported as hidden.
  const bool publish = !course.isPublished();
  co_await runCourseWrite(keepAlive(repository_, repository_->setPublished(id, publish)),
                          publish ? QStringLiteral("تم نشر المقرر.") : QStringLiteral("تم إخفاء المقرر."),
                          QStringLiteral("تعذر تغيير حالة النشر: "));
}

// A change of a course says its failure in red and shows the list again.
QCoro::Task<> AdminCoursesPage::runCourseWrite(QCoro::Task<> change, QString successText, QString failureLead) {
  // Toggle, deletion and transfer share this; they differ only in the task and the two texts.
  WriteSpec spec;
  spec.successText = std::move(successText);
  spec.failureLead = std::move(failureLead);
  spec.failureLead.color = P::red;
  spec.reload = [this] { load(); };
  co_await runWrite(this, std::move(change), std::move(spec));
}

void AdminCoursesPage::deleteCourse(Held<AdminCourseRow> course) { tx::detach(runDelete(std::move(course)), "course delete"); }

// Asks before deleting and writes only after a yes. The question can stay open for long, so the id
// is taken beforehand and the page is tested again after the answer.
QCoro::Task<> AdminCoursesPage::runDelete(Held<AdminCourseRow> course) {
  // Refers to the coroutine's own copy of the row, which lives as long as the coroutine does,
  // across both waits.
  const AdminCourseRow& shown = course;
  const QString id = shown.id();
  if (id.isEmpty()) co_return;
  QPointer<AdminCoursesPage> self(this);
  ConfirmSpec question;
  question.name = QStringLiteral("deleteCourseDialog");
  question.title = QStringLiteral("تأكيد حذف المقرر");
  question.text = QStringLiteral("هل تريد حذف \"") + shown.title().value_or(QStringLiteral("هذا المقرر")) +
                  QStringLiteral("\"؟ قد تمنع العلاقات المرتبطة حذف المقرر إذا كانت له بيانات تابعة.");
  question.confirmText = QStringLiteral("حذف");
  question.confirmIcon = AppIcon::Delete;
  question.destructive = true;
  const bool yes = co_await askConfirm(this, std::move(question));
  if (!self || !yes) co_return;
  co_await runCourseWrite(keepAlive(repository_, repository_->deleteCourse(id)), QStringLiteral("تم حذف المقرر."),
                          QStringLiteral("تعذر حذف المقرر. قد توجد بيانات مرتبطة به.\n"));
}

void AdminCoursesPage::transferCourse(Held<AdminCourseRow> course) { tx::detach(runTransfer(std::move(course)), "course transfer"); }

// Asks for the new teacher in a small dialog built here, then writes the transfer. An empty id, no
// other teacher, a cancelled dialog or an empty choice each end it without a write.
QCoro::Task<> AdminCoursesPage::runTransfer(Held<AdminCourseRow> course) {
  const QString id = course.id();
  if (id.isEmpty()) co_return;
  QPointer<AdminCoursesPage> self(this);
  const QString current = course.teacherId();
  // Leaves out the present teacher, so a transfer always names another one: with teachers a, b and
  // c and a course of b, the box offers a and c. If the course's teacher is not listed, all of
  // them are offered.
  const HeldRows<AdminCourseTeacherRow> candidates =
      teachers().filtered([&current](const AdminCourseTeacherRow& t) { return t.id() != current; });
  if (candidates.isEmpty()) {
    showMessage(QStringLiteral("لا يوجد معلم آخر نشط لنقل المقرر إليه."), true);
    co_return;
  }
  QPointer<FormDialog> dialog =
      new FormDialog(this, QStringLiteral("transferCourseDialog"), QStringLiteral("نقل المقرر إلى معلم آخر"),
                     QStringLiteral("نقل المقرر"), AppIcon::Move, true, 420);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Asked from a long list, the question names the course it moves and whom it leaves.
  QLabel* courseLine = P::label(
      dialog, QStringLiteral("المقرر: ") + course.title().value_or(QStringLiteral("مقرر بلا اسم")),
      QStringLiteral("transferCourseName"), 0, true);
  courseLine->setWordWrap(true);
  dialog->column()->addWidget(CardParts::startAligned(courseLine));
  QLabel* teacherLine = P::label(dialog, QStringLiteral("المعلم الحالي: ") + teacherName(current),
                                 QStringLiteral("transferCurrentTeacher"));
  teacherLine->setWordWrap(true);
  dialog->column()->addWidget(CardParts::startAligned(teacherLine));
  dialog->column()->addSpacing(6);
  dialog->column()->addWidget(
      P::label(dialog, QStringLiteral("المعلم الجديد"), QStringLiteral("transferTeacherLabel")));
  auto* box = new QComboBox(dialog);
  box->setObjectName(QStringLiteral("transferTeacher"));
  // The id travels as item data because two teachers may share a name.
  for (const AdminCourseTeacherRow& t : candidates) box->addItem(t.nameText(), t.id());
  dialog->column()->addWidget(box);
  // Lives in the coroutine, which waits below while the dialog is open, so the handler can write
  // to it by reference.
  QString chosen;
  connect(dialog, &FormDialog::saveRequested, dialog, [dialog, box, &chosen] {
    // Copied out before accept(): the dialog deletes itself on closing and takes the box with it,
    // so the box cannot be read after the wait.
    chosen = box->currentData().toString();
    dialog->accept();
  });
  const int result = co_await tx::openDialog(QPointer<QDialog>(dialog.data()));
  if (!self || result != QDialog::Accepted || chosen.isEmpty()) co_return;
  co_await runCourseWrite(keepAlive(repository_, repository_->transferCourse(id, chosen)),
                          QStringLiteral("تم نقل المقرر بنجاح."), QStringLiteral("تعذر نقل المقرر: "));
}
