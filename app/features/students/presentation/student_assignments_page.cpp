/*
 * Lists the assignments of a student's courses as cards, with the nearest due date first and a
 * coloured chip for the state of each submission. A load reads the merged rows and sorts them,
 * after which render() either shows the loading or error view or fits the cards to the rows. Cards
 * are reused between loads and filled again, so their handlers look up the assignment at the time
 * of the tap. Opening one pushes its page, and the list is loaded again once that push completes.
 */
#include "app/features/students/presentation/student_assignments_page.h"

#include "app/core/errors/app_error_message.h"
#include "app/core/services/app_services.h"
#include "app/core/theme/app_theme.h"
#include "app/core/widgets/icon_chip.h"
#include "app/core/widgets/icons.h"
#include "app/core/widgets/card_parts.h"
#include "app/core/widgets/page_frame.h"
#include "app/core/widgets/page_kit.h"
#include "app/core/widgets/page_load.h"
#include "app/core/widgets/page_parts.h"
#include "app/core/widgets/surface_style.h"
#include "app/features/students/data/assignment_repository.h"
#include "app/features/students/data/course_repository.h"
#include "platform/ui/router.h"

#include <QHBoxLayout>
#include <QHash>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace {
using P = PageKit;

// Shared by submissionStatus(), which returns it, and statusColor(), which compares against it, so
// the two can't drift apart in wording.
const QString kGraded = QStringLiteral("تم التصحيح");
}  // namespace

// One assignment: avatar and title, the detail rows, the status chip and the open button. Kept
// from load to load and filled again.
class StudentAssignmentsPage::AssignmentCard : public TapCard {
 public:
  // Lays out the widgets without any assignment data; the card has nothing to show until fill()
  // runs.
  explicit AssignmentCard(QWidget* parent) : TapCard(parent) {
    auto* col = new QVBoxLayout(this);
    col->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    QLabel* avatar = CardParts::roundIcon(this, QStringLiteral("assignment"), AppIcon::Assignment, P::deepPurple);
    top->addWidget(avatar);
    title = CardParts::startAligned(P::label(this, {}, QStringLiteral("assignmentTitle"), 17, true));
    top->addWidget(title, 1);
    col->addLayout(top);
    course = detailRow(col, AppIcon::Course, QStringLiteral("المقرر"), QStringLiteral("assignmentCourse"));
    lesson = detailRow(col, AppIcon::Book, QStringLiteral("الدرس"), QStringLiteral("assignmentLesson"));
    due = detailRow(col, AppIcon::Calendar, QStringLiteral("الموعد النهائي"), QStringLiteral("assignmentDue"));

    auto* bottom = new QHBoxLayout;
    // The chip's frame, icon and text are kept as separate pointers, because fill() recolours each
    // of them on its own.
    auto* statusChip = new IconChip(this, QStringLiteral("statusChip"), QStringLiteral("assignmentStatus"), 16, 4);
    chip = statusChip;
    chipIcon = statusChip->icon();
    status = statusChip->text();
    bottom->addWidget(chip);
    bottom->addStretch();
    open = P::iconButton(this, QStringLiteral("فتح الواجب"), AppIcon::ArrowForward,
                         QStringLiteral("openAssignmentButton"), false);
    bottom->addWidget(open);
    col->addLayout(bottom);
  }

  // The card may have shown another assignment before, so every value that varies is set on each
  // call, including the ones that are empty this time.
  void fill(const ListedAssignment& row, const QDateTime& now) {
    const StudentAssignmentRow& assignment = row.assignment;
    assignmentId = assignment.id();
    setObjectName(QStringLiteral("assignmentCard_") + assignmentId);
    const QString text = assignment.title();
    title->setText(text.isEmpty() ? QStringLiteral("واجب بدون عنوان") : text);
    course->setText(row.courseTitle);
    const QString lessonTitle = row.lessonTitle.value_or(QString());
    lesson->setText(lessonTitle);
    // The value label's parent is the whole detail row, so the icon and the caption disappear with
    // it. Passing the condition both ways brings the row back when the card is reused for an
    // assignment with a lesson.
    lesson->parentWidget()->setVisible(!lessonTitle.isEmpty());
    due->setText(formatDate(assignment.dueTime()));
    // The colour is derived from the status text, so the text has to be settled first.
    const QString statusText = submissionStatus(row, now);
    const QColor color = statusColor(statusText);
    SurfaceStyle::apply(chip, {.ground = P::tint(color, 26), .radius = 12});
    status->setText(statusText);
    P::setColor(status, color);
    SurfaceStyle::paintText(status, color);
    status->setProperty("color", color.name());
    chipIcon->setPixmap(appIconPixmap(AppIcon::Info, 16, color));
  }

  // Public because the page's click handler reads it. It changes with each fill(), so it names the
  // assignment shown at the moment.
  QString assignmentId;
  QPushButton* open;

 private:
  // An icon, the label followed by ": " and the value; gives the value's label, whose parent is the row.
  QLabel* detailRow(QVBoxLayout* col, AppIcon glyph, const QString& label, const QString& name) {
    // A widget of its own rather than a nested layout, so that fill() can hide the row through the
    // value's parent.
    auto* line = new QWidget(this);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(P::icon(line, QStringLiteral("detail"), glyph, P::grey, 16));
    auto* lead = P::label(line, label + QStringLiteral(": "), {}, 0, true, P::grey);
    // The caption stays on one line, and the value, which has the stretch, takes the remaining
    // width and wraps if needed.
    lead->setWordWrap(false);
    row->addWidget(lead);
    QLabel* value = CardParts::startAligned(P::label(line, {}, name));
    row->addWidget(value, 1);
    col->addWidget(line);
    return value;
  }

  QLabel* title;
  QLabel* course;
  QLabel* lesson;
  QLabel* due;
  QFrame* chip;
  QLabel* chipIcon;
  QLabel* status;
};

StudentAssignmentsPage::StudentAssignmentsPage(AppServices& services, QWidget* parent)
    : QWidget(parent),
      services_(services),
      courseRepository(services.get<CourseRepository>()),
      assignmentRepository(services.get<AssignmentRepository>()) {
  // A refresh asked for during a running load is ignored, so two reads of the same list don't
  // overlap.
  const auto reload = [this] {
    if (!assignments->isBusy()) loadAssignments();
  };
  const PageFrame frame = framePage(this, {.name = QStringLiteral("StudentAssignmentsPage"),
                                           .title = QStringLiteral("واجباتي"),
                                           .reload = reload,
                                           .refreshTip = QStringLiteral("تحديث الواجبات")});
  QToolButton* refresh = frame.refresh;
  refresh->setAutoRaise(true);

  body = new PageBody(frame.host);
  const ScrollColumn list = scrollColumn(body->contentParent(), QStringLiteral("assignmentsList"));
  body->setContent(list.scroll);
  QVBoxLayout* col = list.column;
  QWidget* content = list.content;

  emptyBox = P::emptyView(content, AppIcon::Assignment, QStringLiteral("لا توجد واجبات في مقرراتك النشطة حالياً."),
                          QStringLiteral("اسحب الشاشة إلى الأسفل للتحديث."), QStringLiteral("assignmentsEmpty"));
  col->addWidget(emptyBox);

  summary = P::card(content, QStringLiteral("assignmentsSummary"));
  auto* summaryRow = new QHBoxLayout(summary);
  summaryRow->setSpacing(12);
  summaryRow->addWidget(P::icon(summary, QStringLiteral("assignment"), AppIcon::Assignment, P::blue, 28));
  auto* summaryTexts = new QVBoxLayout;
  summaryTexts->addWidget(CardParts::startAligned(
      P::label(summary, QStringLiteral("واجبات مقرراتك"), QStringLiteral("summaryTitle"), 18, true)));
  countLabel = CardParts::startAligned(P::label(summary, {}, QStringLiteral("assignmentsCount"), 0, false, P::grey));
  summaryTexts->addWidget(countLabel);
  summaryRow->addLayout(summaryTexts, 1);
  col->addWidget(summary);

  // A column of its own inside the content, placed before the stretch: cards added later still
  // land below the summary and above the empty space.
  cardColumn = new QVBoxLayout;
  cardColumn->setSpacing(12);
  col->addLayout(cardColumn);
  col->addStretch();

  // Connected before the first load starts, so that load disables the refresh button as well.
  connect(assignments, &PageLoad::busyChanged, refresh, [refresh](bool busy) { refresh->setEnabled(!busy); });
  loadAssignments();
}

QString StudentAssignmentsPage::submissionStatus(const ListedAssignment& row, const QDateTime& now) {
  // Tested first, because after a failed lookup an absent submission means unknown, not missing;
  // the student must not be told that nothing was handed in.
  if (row.submissionLoadFailed) return QStringLiteral("تعذر التحقق من حالة التسليم");
  if (!row.submission) {
    const std::optional<QDateTime> due = row.assignment.dueTime();
    // The comparison is strict, so an assignment due at 12:00:00 isn't overdue at exactly
    // 12:00:00. Without a due time it never becomes overdue.
    if (due && *due < now) return QStringLiteral("لم يُسلّم — انتهى الموعد");
    return QStringLiteral("لم يُسلّم بعد");
  }
  const StudentSubmissionRow& submission = *row.submission;
  // The same rule as on the assignment's own page: a grading time or a score, either one, counts
  // as graded.
  if (!submission.hasGradedAt() && !submission.hasScore()) return QStringLiteral("تم التسليم — بانتظار التصحيح");
  return kGraded;
}

QColor StudentAssignmentsPage::statusColor(const QString& status) {
  // The colour is found by matching the wording of submissionStatus(), so a text changed there
  // must be changed here too. What matches none of the tests, such as "not handed in yet", ends up
  // orange.
  if (status == kGraded) return P::green;
  if (status.startsWith(QStringLiteral("تم التسليم"))) return P::blue;
  if (status.contains(QStringLiteral("انتهى الموعد"))) return P::red;
  if (status.contains(QStringLiteral("تعذر"))) {
    // The theme's error colour is looked up once and kept for later calls.
    static const QColor themeError = AppTheme::light().scheme.error;
    return themeError;
  }
  return P::orange;
}

QString StudentAssignmentsPage::formatDate(const std::optional<QDateTime>& at) {
  if (!at) return QStringLiteral("غير محدد");
  // The day is taken after converting to local time: 22:30 UTC on 5 March is shown as 2024-03-06
  // at UTC+3. Month and day are padded to two digits.
  const QDate d = at->toLocalTime().date();
  return QStringLiteral("%1-%2-%3")
      .arg(d.year())
      .arg(d.month(), 2, 10, QLatin1Char('0'))
      .arg(d.day(), 2, 10, QLatin1Char('0'));
}

void StudentAssignmentsPage::sortRows(QList<ListedAssignment>& rows) {
  // A stable sort: rows that count as equal keep the order of the merged table.
  std::stable_sort(rows.begin(), rows.end(), [](const ListedAssignment& a, const ListedAssignment& b) {
    // Due dates decide first, the earlier one ahead. With 10 May, none and 3 May, the order
    // becomes 3 May, 10 May, none.
    const std::optional<QDateTime> dueA = a.assignment.dueTime();
    const std::optional<QDateTime> dueB = b.assignment.dueTime();
    if (dueA && dueB) return *dueA < *dueB;
    // Exactly one of the two has a due date here, and that one goes first.
    if (dueA || dueB) return dueA.has_value();
    // Neither has a due date, so the newer assignment goes first, the opposite direction to the
    // due dates above.
    const std::optional<QDateTime> createdA = a.assignment.createdTime();
    const std::optional<QDateTime> createdB = b.assignment.createdTime();
    if (!createdA || !createdB) return false;
    return *createdA > *createdB;
  });
}

QCoro::Task<QList<ListedAssignment>> StudentAssignmentsPage::readAssignments(
    std::shared_ptr<CourseRepository> courses, std::shared_ptr<AssignmentRepository> assignments) {
  // Sorting happens inside the task, so the rows reach the page already in display order.
  QList<ListedAssignment> rows = co_await readStudentAssignments(std::move(courses), std::move(assignments));
  sortRows(rows);
  co_return rows;
}

void StudentAssignmentsPage::loadAssignments() {
  assignments->fetch(readAssignments(courseRepository, assignmentRepository));
}

// The id is taken by value: the card it came from may be refilled or discarded while this
// coroutine is suspended.
QCoro::Task<> StudentAssignmentsPage::openAssignment(QString assignmentId) {
  auto guard = alive.guard();
  // Percent-encoding keeps the id a single path segment: "a/b" becomes "a%2Fb" instead of adding a
  // level to the route.
  co_await services_.router().push(QStringLiteral("/student/assignment/") +
                                   QString::fromLatin1(QUrl::toPercentEncoding(assignmentId)));
  if (!guard) co_return;
  // Picks up a hand-in made on the opened page, so that its chip doesn't keep the old status. The
  // guard above comes first, because the list may be gone by then.
  loadAssignments();
}

void StudentAssignmentsPage::render() {
  // Also returns early when the loading or error view was shown; the closure serves as the retry.
  if (assignments->showLoadOrError(body, QString(), [this] { loadAssignments(); })) return;
  renderRows();
  body->showContent();
}

void StudentAssignmentsPage::renderRows() {
  // The empty view and the summary exclude each other, so exactly one of them is visible.
  emptyBox->setVisible(rows().isEmpty());
  summary->setVisible(!rows().isEmpty());
  countLabel->setText(QStringLiteral("عدد الواجبات: ") + QString::number(rows().size()));
  while (cards.size() > rows().size()) PageKit::discard(cards.takeLast());
  // Only the difference is created or dropped: going from five rows to three discards the last two
  // cards, and going back to five adds two new ones.
  while (cards.size() < rows().size()) {
    auto* card = new AssignmentCard(cardColumn->parentWidget());
    // Captures the card and not its id, because a reused card may hold another assignment by the
    // time it is tapped. An empty id opens nothing.
    const auto open = [this, card] {
      if (!card->assignmentId.isEmpty()) tx::detach(openAssignment(card->assignmentId), "open assignment");
    };
    connect(card, &TapCard::tapped, this, open);
    connect(card->open, &QPushButton::clicked, this, open);
    cardColumn->addWidget(card);
    cards << card;
  }
  // Read once for the whole pass, so all cards judge their due dates against the same moment.
  const QDateTime now = services_.clock().nowUtc();
  // The loops above have made the two lists equally long, so one index serves both.
  for (int i = 0; i < rows().size(); ++i) cards[i]->fill(rows()[i], now);
}
