// The home's two course sections: the courses open for a join request, and the student's own.
#include "app/core/widgets/card_grid.h"
#include "platform/ui/plain_text.h"
#include "app/core/data/course_rows.h"
#include "app/core/widgets/column_box.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/search_field.h"
#include "app/features/students/presentation/student_dashboard_internal.h"
#include "app/features/students/presentation/student_dashboard_sections.h"
#include "app/features/students/presentation/student_dashboard_state.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <tuple>
#include <utility>

using namespace studenthome;

namespace {

// The column of a course card and its top row, which starts with the book icon.
QHBoxLayout* courseCardTop(QFrame* frame, QVBoxLayout*& layout) {
  // Sets the caller's layout pointer through the reference and returns the top row separately. The
  // row is not yet part of the column: both buildCard methods first add their titles to it and
  // then call addLayout(top), and without that call the icon and titles would belong to no column.
  layout = new QVBoxLayout(frame);
  layout->setContentsMargins(16, 14, 16, 14);
  layout->setSpacing(8);
  auto* top = new QHBoxLayout;
  top->setSpacing(10);
  top->addWidget(PageKit::icon(frame, QStringLiteral("course"), AppIcon::Book, primary(), 28), 0, Qt::AlignTop);
  return top;
}

// A grid shows new rows: the same number keeps the measured heights (so nothing below moves while
// the cards are built again), another number starts the grid over.
void showRowsIn(CardGrid* grid, int count) {
  if (grid->count() == count) grid->rebuild();
  else grid->setCount(count);
}

// Every card of the grid that has a widget now.
template <typename Visit>
void forBuiltCards(CardGrid* grid, Visit visit) {
  // cardAt may give null for an index without a widget, and such an index is skipped. Nothing is
  // lost by that, because a card built later takes its button look from the state in buildCard.
  // The visitor gets the index too, so that it can find the row behind the card.
  for (int i = 0; i < grid->count(); ++i)
    if (QWidget* card = grid->cardAt(i)) visit(i, card);
}

// Used both when a card is built and when the joining state changes, so the two ways to reach a
// look cannot drift apart.
void showJoinLook(WideButton* join, bool joining) {
  if (joining) join->setSending(QStringLiteral("جاري إرسال الطلب..."), outline(), "filled");
  else join->setLook(AppIcon::Add, Qt::white, QStringLiteral("الانضمام إلى المقرر"), true, "filled");
}

// The order of the cases matters: a request being sent comes before the stored status. An
// enrollment whose status is "pending" while its request is still in flight shows the sending
// look, and the hourglass once sending has ended. A withdrawal status other than "pending", an
// empty one included, offers the request.
void showWithdrawLook(WideButton* withdraw, const EnrollmentRow& enrollment, bool sending) {
  if (sending) withdraw->setSending(QStringLiteral("جارٍ إرسال الطلب..."), amber, "warn");
  else if (enrollment.withdrawalStatus() == QLatin1String("pending"))
    withdraw->setLook(AppIcon::Hourglass, amber, QStringLiteral("طلب الانسحاب قيد المراجعة"), false, "warn");
  else withdraw->setLook(AppIcon::PersonMinus, red, QStringLiteral("طلب الانسحاب من المقرر"), true, "danger");
}

// A centred line, and a hint under it, of a grid's empty view, named `<prefix>EmptyText` and
// `<prefix>EmptyHint`.
std::pair<QLabel*, QLabel*> addEmptyTexts(QWidget* box, QVBoxLayout* column, const QString& prefix, const QString& text,
                                          const QString& hint) {
  // Both labels are returned because the section of available courses changes them later: it
  // passes an empty text here and fills it in showContent, where it also hides the hint when
  // nothing is being searched. The student's own courses have fixed texts and drop the result.
  QLabel* line = textLabel(text, box, prefix + QStringLiteral("EmptyText"), 15, true, onSurface());
  line->setAlignment(Qt::AlignCenter);
  column->addWidget(line);
  QLabel* under = textLabel(hint, box, prefix + QStringLiteral("EmptyHint"), 13, false, onSurfaceVariant());
  under->setAlignment(Qt::AlignCenter);
  column->addWidget(under);
  return {line, under};
}

}  // namespace

// ---- available courses --------------------------------------------------------------------------

HomeAvailableCourses::HomeAvailableCourses(StudentDashboardState& state, QWidget* parent)
    : QFrame(parent), state_(state) {
  // Builds every widget once, then connects the state's signals and finally runs the show methods
  // by hand. The signals report only later changes, so without those last calls the section would
  // stay blank until the next one. Taps and typing go to the catalogue or the requests, and the
  // widgets follow when the state signals back.
  lookLikeSectionCard(this, QStringLiteral("availableCoursesSection"));
  QVBoxLayout* layout = sectionLayout(this);

  auto* header = new TapCard(this, QStringLiteral("availableCoursesHeader"));
  // TapCard is used here for its tapped signal; its card look and frame are switched off, as the
  // heading already sits inside the section's own card.
  header->setProperty("card", false);
  header->setFrameShape(QFrame::NoFrame);
  // The tap changes only the state. The arrow, the subtitle and the body follow through
  // expandedChanged and showFold, so a fold set from elsewhere in the state is drawn the same way.
  connect(header, &TapCard::tapped, this, [this] { state_.catalogue().toggleAvailableCoursesExpanded(); });
  auto* h = new QHBoxLayout(header);
  h->setContentsMargins(0, 0, 0, 0);
  subtitle_ =
      sectionHeading(h, header, AppIcon::Explore, QStringLiteral("المقررات المتاحة"),
                     QStringLiteral("availableCoursesTitle"), QString(), QStringLiteral("availableCoursesSubtitle"));
  // Starts without text; showContent writes the number and hides the chip while a load runs.
  count_ = chip(QString(), header, QStringLiteral("availableCoursesCount"));
  h->addWidget(count_, 0, Qt::AlignVCenter);
  arrow_ = tx::plainLabel({}, header);
  arrow_->setObjectName(QStringLiteral("availableCoursesArrow"));
  h->addWidget(arrow_);
  layout->addWidget(header);

  QVBoxLayout* body = nullptr;
  // columnBox returns the box and sets body to the column inside it. Widgets of the foldable part
  // take body_ as parent, so hiding that one box folds them together.
  body_ = columnBox(this, QStringLiteral("availableCoursesBody"), body, 12);
  body->addWidget(textLabel(QStringLiteral("البحث في المقررات والمعلمين"), body_,
                            QStringLiteral("availableCoursesSearchLabel"), 13, false, onSurfaceVariant()));
  auto* searchRow = new QHBoxLayout;
  searchRow->setSpacing(6);
  auto* search = new SearchField(QStringLiteral("availableCoursesSearch"),
                                 QStringLiteral("اسم المقرر أو رقمه أو المعلم أو المدينة أو التخصص"), body_);
  // The button beside the field clears it or searches, so the field shows no clear sign of its own.
  search->setClearable(false);
  search_ = search;
  search_->setProperty("outlined", true);
  // Typing reports the text to the catalogue, while Enter asks for the search outright. The first
  // connection uses the SearchField pointer, since searchChanged belongs to that class and not to
  // QLineEdit.
  connect(search, &SearchField::searchChanged, &state_.catalogue(), &StudentHomeCatalogue::setSearchText);
  connect(search_, &QLineEdit::returnPressed, &state_.catalogue(), &StudentHomeCatalogue::searchAvailableCourses);
  searchRow->addWidget(search_, 1);
  searchAction_ = new QToolButton(body_);
  searchAction_->setObjectName(QStringLiteral("availableCoursesSearchAction"));
  searchAction_->setIconSize(QSize(22, 22));
  searchAction_->setCursor(Qt::PointingHandCursor);
  // One button with two uses: with text in the field it empties the field before asking for the
  // search, with an empty field it goes straight to the search. showSearchAction gives it the
  // matching icon and tooltip.
  connect(searchAction_, &QToolButton::clicked, this, [this] {
    if (!search_->text().isEmpty()) search_->clear();
    state_.catalogue().searchAvailableCourses();
  });
  searchRow->addWidget(searchAction_);
  body->addLayout(searchRow);

  // One place for whichever view applies; while a load runs it keeps the height the cards had, so
  // that the sections below do not move under the reader.
  QVBoxLayout* content = nullptr;
  content_ = columnBox(body_, QStringLiteral("availableCoursesContent"), content, 0);

  // The spinner, the error box, the empty view and the grid are siblings in content_. They are
  // built together here, and showContent keeps exactly one of them shown.
  loading_ = new QWidget(content_);
  loading_->setObjectName(QStringLiteral("availableCoursesLoading"));
  auto* loading = new QVBoxLayout(loading_);
  loading->addWidget(new BusyIndicator(32, 3, loading_), 0, Qt::AlignHCenter);
  content->addWidget(loading_);

  auto* errorFrame = new QFrame(content_);
  errorFrame->setObjectName(QStringLiteral("availableCoursesError"));
  errorFrame->setAttribute(Qt::WA_StyledBackground);
  errorBox_ = errorFrame;
  auto* errorLayout = new QHBoxLayout(errorFrame);
  errorLayout->setContentsMargins(14, 10, 14, 10);
  errorLayout->addWidget(PageKit::icon(errorFrame, QStringLiteral("error"), AppIcon::Error, errorColor(), 24));
  errorText_ = textLabel(QString(), errorFrame, QStringLiteral("availableCoursesErrorText"), 14, false);
  errorLayout->addWidget(errorText_, 1);
  auto* retry = PageKit::iconButton(errorFrame, QStringLiteral("إعادة المحاولة"), AppIcon::Refresh,
                                    QStringLiteral("availableCoursesRetry"), false);
  retry->setProperty("compact", true);
  connect(retry, &QPushButton::clicked, &state_.catalogue(), &StudentHomeCatalogue::loadAvailableCourses);
  errorLayout->addWidget(retry);
  content->addWidget(errorFrame);

  empty_ = new QWidget(content_);
  empty_->setObjectName(QStringLiteral("availableCoursesEmpty"));
  auto* empty = new QVBoxLayout(empty_);
  empty->setSpacing(6);
  emptyIcon_ = tx::plainLabel({}, empty_);
  emptyIcon_->setObjectName(QStringLiteral("availableCoursesEmptyIcon"));
  empty->addWidget(emptyIcon_, 0, Qt::AlignHCenter);
  // The text is left empty because it depends on whether a search is on; showContent sets it each
  // time the empty view applies.
  std::tie(emptyText_, emptyHint_) = addEmptyTexts(empty_, empty, QStringLiteral("availableCourses"), QString(),
                                                   QStringLiteral("جرّب كتابة جزء آخر من اسم المقرر."));
  content->addWidget(empty_);

  grid_ = new CardGrid(650, 1100, content_);
  grid_->setObjectName(QStringLiteral("availableCoursesGrid"));
  grid_->setSpacing(16, 16);
  grid_->setWidthSource(this);
  // The factory gets only an index, so buildCard reads the catalogue's rows at the moment a card
  // is made. The grid's count therefore has to follow the rows, which is the task of showRows.
  grid_->setFactory([this](int index, QWidget* parent) { return buildCard(index, parent); });
  content->addWidget(grid_);
  body->addWidget(content_);
  layout->addWidget(body_);

  connect(&state_.catalogue(), &StudentHomeCatalogue::expandedChanged, this, &HomeAvailableCourses::showFold);
  // Two signals with separate work: this one switches between spinner, error, empty view and
  // cards, while availableRowsChanged has the cards built again. A change of the loading state
  // alone thus does not rebuild cards.
  connect(&state_.catalogue(), &StudentHomeCatalogue::availableCoursesChanged, this,
          &HomeAvailableCourses::showContent);
  connect(&state_.catalogue(), &StudentHomeCatalogue::availableRowsChanged, this, &HomeAvailableCourses::showRows);
  // The cards show whether the student already follows their course.
  connect(&state_.home(), &StudentHomeLoad::myCoursesChanged, grid_, &CardGrid::rebuild);
  // The text decides the button's icon and also the wording of the empty view, so both are
  // refreshed; the cards themselves are left alone.
  connect(&state_.catalogue(), &StudentHomeCatalogue::searchTextChanged, this, [this] {
    showSearchAction();
    showContent();
  });
  connect(&state_.requests(), &StudentHomeRequests::joiningChanged, this, &HomeAvailableCourses::showJoining);
  showFold();
  showSearchAction();
  showRows();
  showContent();
}

// The body is hidden, not destroyed, so the text in the search field and the widgets inside are
// still there when the section is unfolded.
void HomeAvailableCourses::showFold() {
  const bool open = state_.catalogue().availableCoursesExpanded();
  subtitle_->setText(open ? QStringLiteral("استكشف المقررات وابحث عن معلمك")
                          : QStringLiteral("اضغط لعرض المقررات والبحث فيها"));
  arrow_->setPixmap(appIconPixmap(open ? AppIcon::ArrowUp : AppIcon::ArrowDown, 24, onSurfaceVariant()));
  body_->setVisible(open);
}

void HomeAvailableCourses::showSearchAction() {
  // Tested without trimming, unlike in showContent: a text of two spaces still leaves something to
  // clear, so the button offers to clear it.
  const bool hasText = !state_.catalogue().searchText().isEmpty();
  searchAction_->setIcon(appIcon(hasText ? AppIcon::Clear : AppIcon::Search, onSurfaceVariant()));
  searchAction_->setToolTip(hasText ? QStringLiteral("مسح البحث") : QStringLiteral("بحث"));
}

// Runs the grid even when the number of rows is the same, because the courses behind the indexes
// may be different ones.
void HomeAvailableCourses::showRows() { showRowsIn(grid_, int(state_.catalogue().availableCourses().rows.size())); }

// The four flags exclude each other, in the order loading, failed, empty, cards. With a load
// running over 5 old rows and an old error, only loading is true and the spinner shows. When it
// ends with no error and 0 rows, only empty is true; with 3 rows, only cards.
void HomeAvailableCourses::showContent() {
  const bool loading = state_.catalogue().isLoadingAvailableCourses();
  const bool failed = !loading && state_.catalogue().availableCoursesError().has_value();
  const bool empty = !loading && !failed && state_.catalogue().availableCourses().rows.isEmpty();
  const bool cards = !loading && !failed && !empty;
  count_->setVisible(!loading);
  // Counts the rows the catalogue holds now, whether or not they are on show: after a failed load
  // the chip is visible again and gives the number of rows still held.
  count_->setText(QString::number(state_.catalogue().availableCourses().rows.size()) + QStringLiteral(" مقرر"));
  // Has to run before the visibility changes below: it needs the grid still on show and the height
  // the cards gave the box. If the section is folded or no cards were shown, isVisible() is false
  // and no height is held. With cards 900 pixels high, the box stays at least 900 while the
  // spinner shows, and the next line lets go once loading ends.
  if (loading && grid_->isVisible()) content_->setMinimumHeight(content_->height());
  if (!loading) content_->setMinimumHeight(0);
  loading_->setVisible(loading);
  errorBox_->setVisible(failed);
  errorText_->setText(state_.catalogue().availableCoursesError().value_or(QString()));
  empty_->setVisible(empty);
  if (empty) {
    // Trimmed, so a search text made only of spaces counts as no search: the view then says that
    // no courses are available, with the book icon and without the hint to try another part of the
    // name.
    const bool searching = !state_.catalogue().searchText().trimmed().isEmpty();
    emptyIcon_->setPixmap(appIconPixmap(searching ? AppIcon::SearchOff : AppIcon::Book, 44, outline()));
    emptyText_->setText(searching ? QStringLiteral("لا توجد مقررات مطابقة للبحث")
                                  : QStringLiteral("لا توجد مقررات متاحة حاليًا"));
    emptyHint_->setVisible(searching);
  }
  grid_->setVisible(cards);
}

// Joining is one flag for the whole section, so a request for one course puts every built join
// button into its sending look. The buttons are changed in place and no card is rebuilt. Cards of
// courses already followed have an open button instead; findChild gives null there and they are
// passed over.
void HomeAvailableCourses::showJoining() {
  const bool joining = state_.requests().isJoining();
  forBuiltCards(grid_, [joining](int, QWidget* card) {
    if (auto* join = card->findChild<WideButton*>(QStringLiteral("availableCourseJoinButton")))
      showJoinLook(join, joining);
  });
}

// Makes one card from the row at this index, as the state stands now. An index outside the rows
// falls back to an empty Held, so the list is never read past its end; the card then has the
// placeholder title. Whatever can change while the card lives has to reach it by a rebuild of the
// grid or, for the joining state, through showJoining.
QWidget* HomeAvailableCourses::buildCard(int index, QWidget* parent) {
  const AvailableCourses& available = state_.catalogue().availableCourses();
  const Held<CourseRow> offer =
      index >= 0 && index < available.rows.size() ? available.rows.held(index) : Held<CourseRow>();
  const QString id = offer.id();
  qCDebug(lcStudentHome).noquote() << QStringLiteral("COURSE: ") + offer.title() + QStringLiteral(" | teacher_id: ") +
                                          offer.teacherId() + QStringLiteral(" | teacher_name: ") +
                                          offer.teacherName() + QStringLiteral(" | governorate: ") +
                                          offer.teacherGovernorate().trimmed() + QStringLiteral(" | city: ") +
                                          offer.teacherCity().trimmed() + QStringLiteral(" | address: ") +
                                          offer.teacherAddress().trimmed();
  auto* frame = new QFrame(parent);
  frame->setObjectName(QStringLiteral("availableCourseCard_") + id);
  frame->setProperty("courseCard", true);
  frame->setAttribute(Qt::WA_StyledBackground);
  QVBoxLayout* layout = nullptr;
  QHBoxLayout* top = courseCardTop(frame, layout);
  auto* titleColumn = new QVBoxLayout;
  titleColumn->setSpacing(4);
  // Trimmed before the test, so a title of blanks gets the placeholder name and not an empty line.
  const QString title = offer.title().trimmed();
  QLabel* titleLabel = textLabel(title.isEmpty() ? unnamedCourse : title, frame, QStringLiteral("availableCourseTitle"),
                                 16, true, onSurface());
  PageKit::limitLines(titleLabel, 3);
  titleColumn->addWidget(titleLabel);
  if (state_.catalogue().isNewCourse(offer)) {
    auto* badge = new QFrame(frame);
    badge->setObjectName(QStringLiteral("newCourseBadge"));
    badge->setAttribute(Qt::WA_StyledBackground);
    auto* badgeLayout = new QHBoxLayout(badge);
    badgeLayout->setContentsMargins(6, 0, 6, 0);
    badgeLayout->setSpacing(4);
    badgeLayout->addWidget(PageKit::icon(badge, QStringLiteral("new"), AppIcon::Sparkle, QColor(0x8A, 0x52, 0x00), 12));
    auto* badgeText = tx::plainLabel(QStringLiteral("جديد NEW"), badge);
    badgeText->setObjectName(QStringLiteral("newCourseBadgeText"));
    badgeLayout->addWidget(badgeText);
    titleColumn->addWidget(badge, 0, Qt::AlignLeading);
  }
  top->addLayout(titleColumn, 1);
  layout->addLayout(top);

  // From here on, optional fields add a line only when something is left after trimming, so a
  // course with few details gives a shorter card without empty icon rows.
  const QString subject = offer.subjectName().trimmed();
  if (!subject.isEmpty())
    layout->addWidget(iconLine(AppIcon::Category, primary(), subject, frame, QStringLiteral("availableCourseSubject")));
  const QString teacher = offer.teacherName().trimmed();
  if (!teacher.isEmpty())
    layout->addWidget(iconLine(AppIcon::Person, primary(), QStringLiteral("المعلم: ") + teacher, frame,
                               QStringLiteral("availableCourseTeacher"), 2));
  // Joins only the parts that have text, so no separator stands alone. With a governorate "A", a
  // city of blanks and an address "C" the line reads "A • C"; with all three blank the tile is
  // left out altogether.
  QStringList place;
  for (const QString& text : {offer.teacherGovernorate(), offer.teacherCity(), offer.teacherAddress()}) {
    const QString part = text.trimmed();
    if (!part.isEmpty()) place << part;
  }
  if (!place.isEmpty()) {
    auto* box = new QFrame(frame);
    box->setProperty("tile", true);
    box->setAttribute(Qt::WA_StyledBackground);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(10, 6, 10, 6);
    boxLayout->addWidget(iconLine(AppIcon::Place, primary(), place.join(QStringLiteral(" • ")), box,
                                  QStringLiteral("availableCourseLocation"), 2));
    layout->addWidget(box);
  }
  const QString grade = offer.grade().trimmed();
  if (!grade.isEmpty())
    layout->addWidget(iconLine(AppIcon::School, primary(), QStringLiteral("الصف: ") + grade, frame,
                               QStringLiteral("availableCourseGrade")));
  // Without a currency of its own the price is shown in ILS: a price of 50 reads "50 ILS". A
  // course without a price gets no fee line, which keeps a missing price apart from a price of
  // zero.
  if (offer.hasPrice()) {
    const QString currency = offer.hasCurrency() ? offer.currency().trimmed() : QStringLiteral("ILS");
    layout->addWidget(iconLine(AppIcon::Payments, primary(),
                               QStringLiteral("الرسوم: ") + offer.price() + QLatin1Char(' ') + currency, frame,
                               QStringLiteral("availableCourseFee")));
  }
  const QString description = offer.description().trimmed();
  if (!description.isEmpty()) {
    QLabel* d =
        textLabel(description, frame, QStringLiteral("availableCourseDescription"), 13, false, onSurfaceVariant());
    PageKit::limitLines(d, 2);
    layout->addWidget(d);
  }
  QPushButton* share = PageKit::iconButton(frame, QStringLiteral("مشاركة المقرر"), AppIcon::Share,
                                           QStringLiteral("availableCourseShareButton"), false);
  share->setIcon(appIcon(AppIcon::Share, primary(), 18));
  share->setProperty("variant", "text");
  // Captures the course itself and not the index. The rows may have changed by the time of the
  // click, and the same index could then mean another course.
  connect(share, &QPushButton::clicked, this, [this, offer] { state_.requests().shareCourse(offer); });
  layout->addWidget(share, 0, Qt::AlignLeading);

  // Read once, while the card is built. That is why the grid is rebuilt on myCoursesChanged:
  // otherwise a course just joined would keep its join button.
  if (state_.home().isAlreadyEnrolled(id)) {
    auto* open = new WideButton(frame, QStringLiteral("availableCourseOpenButton"));
    open->setLook(AppIcon::Check, primary(), QStringLiteral("مشترك بالفعل - فتح المقرر"), true, "");
    connect(open, &QPushButton::clicked, this, [this, id] { emit openCourseRequested(id); });
    layout->addWidget(open);
  } else {
    // Also for a course the student has asked to join already: the repository's refusal says so.
    auto* join = new WideButton(frame, QStringLiteral("availableCourseJoinButton"));
    // A card may be built while a request is under way, for example by a rebuild. It has to start
    // with the current look, as joiningChanged reaches only the cards that exist when it is sent.
    showJoinLook(join, state_.requests().isJoining());
    connect(join, &QPushButton::clicked, this, [this, offer] { state_.requests().joinCourse(offer); });
    layout->addWidget(join);
  }
  return frame;
}

// ---- the student's own courses ------------------------------------------------------------------

HomeMyCourses::HomeMyCourses(StudentDashboardState& state, QWidget* parent) : QFrame(parent), state_(state) {
  // Works like the section above but without folding, loading or error views: showRows picks
  // between the empty view and the grid. Leaving the section, by a course, a code or a withdrawal,
  // is passed on as a signal, while sharing goes straight to the requests.
  lookLikeSectionCard(this, QStringLiteral("myCoursesSection"));
  QVBoxLayout* layout = sectionLayout(this);
  auto* header = new QHBoxLayout;
  sectionHeading(header, this, AppIcon::Course, QStringLiteral("مقرراتي"), QStringLiteral("myCoursesTitle"),
                 QStringLiteral("تابع تعلمك وتقدمك في مقرراتك"), QStringLiteral("myCoursesLine"));
  count_ = chip(QString(), this, QStringLiteral("myCoursesCount"));
  header->addWidget(count_, 0, Qt::AlignVCenter);
  layout->addLayout(header);

  empty_ = new QWidget(this);
  empty_->setObjectName(QStringLiteral("myCoursesEmpty"));
  auto* empty = new QVBoxLayout(empty_);
  empty->setSpacing(6);
  empty->addWidget(PageKit::icon(empty_, QStringLiteral("empty"), AppIcon::Book, outline(), 44), 0, Qt::AlignHCenter);
  addEmptyTexts(empty_, empty, QStringLiteral("myCourses"), QStringLiteral("لا توجد مقررات مسجل بها حاليًا"),
                QStringLiteral("يمكنك اختيار مقرر من قائمة المقررات المتاحة أعلاه والانضمام إليه مباشرة."));
  layout->addWidget(empty_);

  grid_ = new CardGrid(650, 1100, this);
  grid_->setObjectName(QStringLiteral("myCoursesGrid"));
  grid_->setSpacing(16, 12);
  grid_->setWidthSource(this);
  grid_->setMultiColumnCardHeight(350);
  grid_->setFactory([this](int index, QWidget* parent) { return buildCard(index, parent); });
  layout->addWidget(grid_);

  auto* join = new WideButton(this, QStringLiteral("joinByCodeButton"));
  // An invalid QVariant removes a dynamic property altogether, which differs from setting it to
  // false: a style rule that asks for compact finds nothing to match.
  join->setProperty("compact", QVariant());
  join->setLook(AppIcon::Qr, primary(), QStringLiteral("لدي كود مقرر؟ الانضمام بالكود"), true, "");
  connect(join, &QPushButton::clicked, this, &HomeMyCourses::joinByCodeRequested);
  layout->addWidget(join);

  connect(&state_.home(), &StudentHomeLoad::myCoursesChanged, this, &HomeMyCourses::showRows);
  connect(&state_.requests(), &StudentHomeRequests::withdrawingChanged, this, &HomeMyCourses::showWithdrawing);
  showRows();
}

// The empty view and the grid are opposites of the same count, so one of them is always the one to
// show. The cards are refreshed even when the count stays, say 3 before and 3 after, because a
// status or a title may have changed.
void HomeMyCourses::showRows() {
  const int count = int(state_.home().myCourses().size());
  count_->setText(QString::number(count) + QStringLiteral(" مقرر"));
  empty_->setVisible(count == 0);
  grid_->setVisible(count > 0);
  showRowsIn(grid_, count);
}

// Updates the withdrawal button of one enrollment in place. The card's index is turned back into a
// row of the current list and compared by id, and the row is read afresh so that, once sending
// ends, its present withdrawal status picks the look. An enrollment that is not active has no such
// button, and nothing happens for it.
void HomeMyCourses::showWithdrawing(const QString& enrollmentId) {
  forBuiltCards(grid_, [&](int index, QWidget* card) {
    const HeldRows<EnrollmentRow>& mine = state_.home().myCourses();
    // The list can be shorter than the grid if the rows were replaced before the grid took the new
    // count; at() needs an index within the list.
    if (index >= mine.size()) return;
    const EnrollmentRow enrollment = mine.at(index);
    if (enrollment.id() != enrollmentId) return;
    if (auto* withdraw = card->findChild<WideButton*>(QStringLiteral("withdrawButton")))
      showWithdrawLook(withdraw, enrollment, state_.requests().isWithdrawing(enrollmentId));
  });
}

// Builds one card of the student's own courses. The enrollment gives the id, the status and the
// withdrawal; the course inside it gives the texts and decides whether the card opens. As in the
// other section, an index out of range yields an empty row and not a read past the end.
QWidget* HomeMyCourses::buildCard(int index, QWidget* parent) {
  const HeldRows<EnrollmentRow>& mine = state_.home().myCourses();
  const Held<EnrollmentRow> enrollment = index >= 0 && index < mine.size() ? mine.held(index) : Held<EnrollmentRow>();
  const bool hasCourse = enrollment.hasCourse();
  const CourseRow enrolled = enrollment.course();
  const QString enrollmentId = enrollment.id();
  const QString courseId = enrolled.id();
  const bool published = enrolled.isPublished();

  auto* frame = new TapCard(parent);
  // Starts as not tappable; the end of the method turns tapping on when there is a published
  // course to open.
  frame->setTappable(false);
  frame->setProperty("card", false);
  frame->setProperty("courseCard", true);
  frame->setObjectName(QStringLiteral("myCourseCard_") + enrollmentId);
  QVBoxLayout* layout = nullptr;
  QHBoxLayout* top = courseCardTop(frame, layout);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  const QString title = enrolled.title().trimmed();
  QLabel* titleLabel =
      textLabel(title.isEmpty() ? unnamedCourse : title, frame, QStringLiteral("courseTitle"), 16, true, onSurface());
  PageKit::limitLines(titleLabel, 2);
  titles->addWidget(titleLabel);
  const QString subject = enrolled.subjectName().trimmed();
  if (!subject.isEmpty()) {
    QLabel* subjectLabel = textLabel(subject, frame, QStringLiteral("courseSubject"), 12, false, onSurfaceVariant());
    // One line without wrapping, and a horizontal policy that ignores the label's own width. A
    // long subject is cut off by the space there is and cannot force the card wider.
    subjectLabel->setWordWrap(false);
    subjectLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titles->addWidget(subjectLabel);
  }
  top->addLayout(titles, 1);
  if (hasCourse) {
    QToolButton* share =
        toolButton(AppIcon::Share, QStringLiteral("مشاركة المقرر"), QStringLiteral("courseShareButton"), frame);
    // Holds the whole enrollment and takes the course from it at the click, so the handler does
    // not depend on the card's place in the list.
    connect(share, &QToolButton::clicked, this,
            [this, enrollment] { state_.requests().shareCourse(enrollment.course()); });
    top->addWidget(share, 0, Qt::AlignTop);
  }
  layout->addLayout(top);

  const QString grade = enrolled.grade().trimmed();
  if (!grade.isEmpty())
    layout->addWidget(
        iconLine(AppIcon::School, primary(), QStringLiteral("الصف: ") + grade, frame, QStringLiteral("courseGrade")));
  const QString teacher = enrolled.teacherName().trimmed();
  if (!teacher.isEmpty())
    layout->addWidget(iconLine(AppIcon::Person, primary(), QStringLiteral("المعلم: ") + teacher, frame,
                               QStringLiteral("courseTeacher")));
  const QString description = enrolled.description().trimmed();
  if (!description.isEmpty()) {
    QLabel* d = textLabel(description, frame, QStringLiteral("courseDescription"), 13, false, onSurfaceVariant());
    PageKit::limitLines(d, 2);
    layout->addWidget(d);
  }
  // Takes up spare height, so the availability row and the button below it sit at the bottom of
  // the card. Cards of equal height in one row of the grid thus line up there, however many detail
  // lines they have.
  layout->addStretch(1);

  auto* availability = new QHBoxLayout;
  availability->setSpacing(6);
  // The hint to open and the chevron appear only for a published course. An unpublished one stays
  // in the list with its amber note, so the student still sees the enrollment, but its card does
  // not respond to taps.
  if (published) {
    availability->addWidget(PageKit::icon(frame, QStringLiteral("available"), AppIcon::CheckCircle, green, 18));
    availability->addWidget(
        textLabel(QStringLiteral("المقرر متاح"), frame, QStringLiteral("courseAvailability"), 13, true, green));
    availability->addStretch();
    availability->addWidget(
        textLabel(QStringLiteral("فتح المقرر"), frame, QStringLiteral("courseOpenHint"), 13, true, primary()));
    availability->addWidget(PageKit::icon(frame, QStringLiteral("forward"), AppIcon::Chevron, primary(), 16));
  } else {
    availability->addWidget(PageKit::icon(frame, QStringLiteral("unpublished"), AppIcon::EyeOff, amber, 18));
    availability->addWidget(
        textLabel(QStringLiteral("المقرر غير منشور"), frame, QStringLiteral("courseAvailability"), 13, true, amber));
    availability->addStretch();
  }
  layout->addLayout(availability);

  // Withdrawal is offered for an active enrollment only. The button starts from the current
  // sending state, as a rebuild may fall in the middle of a request.
  if (enrollment.status() == QLatin1String("active")) {
    auto* withdraw = new WideButton(frame, QStringLiteral("withdrawButton"));
    showWithdrawLook(withdraw, enrollment, state_.requests().isWithdrawing(enrollmentId));
    // Unlike joining, the click does not start the request here: it emits the enrollment and
    // leaves the next step to whoever listens.
    connect(withdraw, &QPushButton::clicked, this, [this, enrollment] { emit withdrawalRequested(enrollment); });
    layout->addWidget(withdraw);
  }
  // Both conditions are needed: the id is what openCourseRequested carries, and an unpublished
  // course is not to be opened from here. The id is captured by value, so the tap opens the course
  // this card was built for.
  if (!courseId.isEmpty() && published) {
    frame->setTappable(true);
    connect(frame, &TapCard::tapped, this, [this, courseId] { emit openCourseRequested(courseId); });
  }
  return frame;
}
